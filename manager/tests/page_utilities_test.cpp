// The small operations the pages share: log lines, cut texts, button rows, environment
// lookups, lock reasons and gameplay sentences.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/base/utf8.h"
#include "core/tests/thread_time.h"
#include "manager/app/elide_middle.h"
#include "manager/app/manager_app.h"
#include "manager/app/page_texts.h"
#include "manager/app/page_widgets.h"
#include "manager/shell/env_var.h"
#include "ui/tests/imgui_harness.h"
#include "ui/log_view.h"
#include "ui/text_fit.h"

namespace trevn::manager {
namespace {

// The levels are 0 for debug, 1 for info, 2 for WARN and 3 for ERROR; -1 means that the line names
// none. Case counts, so "warn" gives -1.
TEST(LogLines, LinesWithoutTheirEndsAndTheirLevels) {
    struct Case {
        std::string_view text;
        std::vector<std::pair<std::string_view, int>> lines;
    };
    // A line feed ends a line and does not begin another: "a\r\nb\n" is two lines and a lone "\n"
    // is one empty line. The level is read from five characters, so "WARN " with its blank counts
    // and "WARN" at the end of a line does not.
    const Case cases[] = {
        {"a\r\nb\n", {{"a", -1}, {"b", -1}}},
        {"a\n\nb", {{"a", -1}, {"", -1}, {"b", -1}}},
        {"", {}},
        {"\n", {{"", -1}}},
        {"[12 ms] WARN x\r\n[12 ms] warn x", {{"[12 ms] WARN x", 2}, {"[12 ms] warn x", -1}}},
        {"[1 ms] debug a\n[1 ms] info  b\n[1 ms] ERROR",
         {{"[1 ms] debug a", 0}, {"[1 ms] info  b", 1}, {"[1 ms] ERROR", 3}}},
        // Fewer than five characters after the mark, no bracket first, no mark at all.
        {"[1 ms] WARN\n x [1 ms] WARN y\n[1 ms]WARN z",
         {{"[1 ms] WARN", -1}, {" x [1 ms] WARN y", -1}, {"[1 ms]WARN z", -1}}},
        // The first mark counts.
        {"[1 ms] note [2 ms] ERROR", {{"[1 ms] note [2 ms] ERROR", -1}}},
    };
    for (const Case& c : cases) {
        const std::vector<ui::LogLine> lines = ui::split_log_lines(c.text);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i].first) << c.text;
            EXPECT_EQ(lines[i].level, c.lines[i].second) << lines[i].text;
        }
    }
}

// The harness supplies the ImGui context that font() looks into, so both helpers work only while
// it lives. width() measures at 13 pixels, the size the tests pass on; with another size the
// widths would not compare.
class UiTest : public ::testing::Test {
protected:
    test::ImGuiHarness gui;
    const ImFont* font() const { return ImGui::GetIO().Fonts->Fonts[0]; }
    float width(std::string_view text) const {
        return font()
            ->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, text.data(), text.data() + text.size())
            .x;
    }
};

TEST_F(UiTest, TextCutWithAnEllipsisOnlyWhenItDoesNotFit) {
    const std::string ellipsis = "\xE2\x80\xA6";
    // Starts as true so that a call which leaves the flag alone is noticed.
    bool cut = true;
    EXPECT_EQ(ui::fit_with_ellipsis(font(), 13.0f, width("exactly"), "exactly", &cut), "exactly");
    EXPECT_FALSE(cut);

    // Cut inside a run of two-byte characters: never between a character's bytes.
    const std::string text = "ab\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    // Tries each whole pixel from no space at all up to just under the full width, so cuts fall at
    // every place in the text.
    for (float space = 0.0f; space < width(text); space += 1.0f) {
        const std::string shown = ui::fit_with_ellipsis(font(), 13.0f, space, text, &cut);
        EXPECT_TRUE(cut);
        ASSERT_TRUE(shown.ends_with(ellipsis)) << space;
        const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
        EXPECT_EQ(text.substr(0, kept.size()), kept) << space;
        // valid_utf8() gives the same text back only if no character was cut in half.
        EXPECT_EQ(valid_utf8(kept), kept) << space;
        // The ellipsis is shown even where it is wider than the space. Only a result that keeps
        // some of the text has to fit.
        if (!kept.empty()) {
            EXPECT_LE(width(shown), space) << space;
        }
    }
    // Blanks before the cut go.
    const std::string words = "word   wrapped";
    // The space would hold "word   w", but the ellipsis needs room as well. What is left ends in
    // blanks, and these go, so the ellipsis follows "word" directly.
    EXPECT_EQ(ui::fit_with_ellipsis(font(), 13.0f, width("word   w") + 1.0f, words),
              "word" + ellipsis);
}

TEST_F(UiTest, ButtonRowsEndAtTheRightEdgeWithoutTheirIdParts) {
    float with_ids = 0.0f;
    float plain = 0.0f;
    float available = 0.0f;
    float row = 0.0f;
    gui.frame([&] {
        EXPECT_EQ(ui::button_width("OK##first"), ui::button_width("OK"));
        EXPECT_GT(ui::button_width("OK"), width("OK"));
        // The expected width of the row: both buttons and the one gap between them.
        row = ui::button_width("Cancel") + ui::button_width("OK") + ImGui::GetStyle().ItemSpacing.x;
        ImGui::SetNextWindowSize(ImVec2(400.0f, 200.0f));
        ImGui::Begin("row");
        available = ImGui::GetContentRegionAvail().x;
        const char* ided[] = {"Cancel##a", "OK###b"};
        with_ids = align_buttons_right(ided);
        // Brings the cursor back to the left, so that the second call starts from the same place
        // as the first.
        ImGui::NewLine();
        const char* bare[] = {"Cancel", "OK"};
        plain = align_buttons_right(bare);
        ImGui::End();
    });
    EXPECT_EQ(with_ids, plain);
    // The row starts where its end meets the right edge of the content. In a window 400 wide with
    // a padding of 8, the content is 384 wide, its edge lies at 392 and the first button at 392
    // less the row's width.
    EXPECT_FLOAT_EQ(plain, ImGui::GetStyle().WindowPadding.x + available - row);
}

TEST(EnvVar, EmptyWhenMissingEmptyOrTooLong) {
    const wchar_t* name = L"TREVN_TEST_ENV_VAR";
    struct Case {
        std::wstring value;
        bool kept;
    };
    // The longest value kept has 511 characters, which makes 512 with the terminating null. A
    // longer one gives an empty string, not a shortened value.
    const Case cases[] = {
        {L"value", true},
        {std::wstring(511, L'x'), true},
        {std::wstring(512, L'x'), false},
        {std::wstring(4000, L'y'), false},
        {L"", false},
    };
    for (const Case& c : cases) {
        SetEnvironmentVariableW(name, c.value.c_str());
        EXPECT_EQ(env_var(name), c.kept ? c.value : L"") << c.value.size();
    }
    // A null value deletes the variable. That tests the missing case and leaves nothing behind in
    // the process.
    SetEnvironmentVariableW(name, nullptr);
    EXPECT_EQ(env_var(name), L"");
}

TEST(ElideMiddle, CutsTheMiddleToFit) {
    // One pixel per byte.
    const TextWidth bytes = [](std::string_view text) { return static_cast<float>(text.size()); };
    struct Case {
        std::string text;
        float max;
        std::string expected;
    };
    // The result is the longest copy that fits: at 19 the ends have 8 and 8 characters, with the
    // dots 19. If even the shortest copy, 12 wide here, is too wide, the text comes back whole, so
    // a caller cannot rely on the result fitting: 20 letters at a width of 11 stay 20.
    const Case cases[] = {
        {"short", 5, "short"},
        {"abcdefgh", 1, "abcdefgh"},                           // 8 units are never cut
        {"abcdefghijklmnopqrst", 12, "abcd...pqrst"},          // the shortest: 4 + ... + 5
        {"abcdefghijklmnopqrst", 11, "abcdefghijklmnopqrst"},  // nothing shorter is tried
        {"abcdefghijklmnopqrst", 19, "abcdefgh...mnopqrst"},
        {"abcdefghi", 8, "abcdefghi"},  // 9 units: the only copy is longer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elide_middle(c.text, c.max, bytes), c.expected) << c.text << " " << c.max;
    }
    // The units are UTF-16: a text of two-byte characters is cut between them.
    std::string accents;
    // Eleven units in 22 bytes, one more than the width of 21. The copy keeps 4 and 5 of them,
    // which is 8 + 3 + 10 = 21 bytes, and fits exactly.
    for (int i = 0; i < 11; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(elide_middle(accents, 21, bytes),
              "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9...\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
}

// A damaged crash file may hold a title of a megabyte: shortening it measures a few dozen
// copies, not one per character, and takes time in proportion to its length.
TEST(ElideMiddle, AMegabyteTitleIsCutInFewMeasures) {
    int measured = 0;
    const TextWidth bytes = [&](std::string_view text) {
        ++measured;
        return static_cast<float>(text.size());
    };
    std::string title;
    while (title.size() < (1u << 20)) title += "eu4.exe crashed in \xC3\xA9v\xC3\xA9nement ";
    std::string shown;
    const double seconds =
        test::cpu_seconds_of([&] { shown = elide_middle(title, 80, bytes); });
    EXPECT_LE(shown.size(), 80u);
    // Close to the limit but not always on it, as some characters here take two bytes and are kept
    // or dropped whole.
    EXPECT_GE(shown.size(), 78u);
    EXPECT_TRUE(shown.starts_with("eu4.exe crashed in ")) << shown;
    EXPECT_NE(shown.find("..."), std::string::npos);
    // Halving a range of about a million takes around 20 steps, so 25 leaves room for a search by
    // halves and none for trying lengths one by one.
    EXPECT_LE(measured, 25);
    EXPECT_LT(seconds, test::linear_limit(title, 1000));
}

// A list drawn every frame measures each text once per width and font size, not per frame.
TEST(ElideMiddle, TheCacheShortensOncePerTextWidthAndFont) {
    int measured = 0;
    const TextWidth bytes = [&](std::string_view text) {
        ++measured;
        return static_cast<float>(text.size());
    };
    ElideCache cache;
    const std::string title(2000, 'x');
    EXPECT_EQ(cache.get(title, 12, 17, bytes), "xxxx...xxxxx");
    // The count after the first call. It must not move while text, width and font size stay the
    // same.
    const int first = measured;
    EXPECT_GT(first, 0);
    for (int frame = 0; frame < 100; ++frame) cache.get(title, 12, 17, bytes);
    EXPECT_EQ(measured, first);
    // One more unit of width gives one more letter in front: 5 + 3 + 5 = 13.
    EXPECT_EQ(cache.get(title, 13, 17, bytes), "xxxxx...xxxxx");  // a new width
    EXPECT_GT(measured, first);
    const int second = measured;
    cache.get(title, 13, 20, bytes);  // a new font size
    EXPECT_GT(measured, second);
    // Three combinations of width and size were asked for, yet there is one entry: a text has a
    // single place in the cache, and a new width or size replaces what it held.
    EXPECT_EQ(cache.size(), 1u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

TEST(PageTexts, LockReasonsInTheirOrder) {
    // The benchmark series is named before the running game, and the game before the missing
    // installation, so the second argument makes no difference once the first is true.
    EXPECT_EQ(lock_reason(true, true), lock_reason(true, false));
    EXPECT_TRUE(lock_reason(true, true).starts_with("A start-up benchmark series is running"));
    EXPECT_EQ(lock_reason(false, true), "Close the game first.");
    EXPECT_EQ(lock_reason(false, false), "Install Trevn first, then its plugins.");
}

TEST(PageTexts, GameplaySentencePerModule) {
    Manifest plugin;
    plugin.id = "trevn-map";
    struct Case {
        bool affects;
        std::uint32_t ironman;
        std::uint32_t multiplayer;
        const char* expected;
    };
    // The two permissions matter only for a module that changes the game; the first case has both
    // set and its sentence mentions neither.
    const Case cases[] = {
        {false, 1, 1, "trevn-map.lens: does not change the game."},
        {true, 1, 1,
         "trevn-map.lens: changes the game; you can allow it in ironman and multiplayer."},
        {true, 1, 0,
         "trevn-map.lens: changes the game; you can allow it in ironman, not in multiplayer."},
        {true, 0, 1,
         "trevn-map.lens: changes the game; you can allow it in multiplayer, not in ironman."},
        {true, 0, 0, "trevn-map.lens: changes the game; suspended in ironman and multiplayer."},
    };
    for (const Case& c : cases) {
        ModuleDecl module;
        module.id = "lens";
        module.affects_gameplay = c.affects;
        module.allow_ironman = c.ironman;
        module.allow_multiplayer = c.multiplayer;
        EXPECT_EQ(module_gameplay_text(plugin, module, ""), c.expected);
    }
    // A module declared without further values counts as one that does not change the game. A
    // display name, if there is one, follows the id in brackets; an empty one leaves the brackets
    // out.
    ModuleDecl module;
    module.id = "lens";
    EXPECT_EQ(module_gameplay_text(plugin, module, "Trade lens"),
              "trevn-map.lens (Trade lens): does not change the game.");
}

TEST(PageTexts, CrashTitles) {
    // A summary without a level still gets a title, as a damaged or old report may lack one.
    CrashSummary summary;
    EXPECT_EQ(crash_title(summary), "a crash");
    summary.level = "in_plugin_code";
    summary.plugins_involved = {"trevn-map"};
    EXPECT_EQ(crash_title(summary), "in plugin trevn-map's code");
}

TEST(BuildNames, ShortNamesForTheSidebar) {
    struct Case {
        const char* id;
        const char* shown;
    };
    // The short name is what stands between "eu4-" and the next hyphen, or the end: "eu4-1.38"
    // gives "1.38". An id that does not start with "eu4-" in small letters is shown whole.
    const Case cases[] = {
        {"eu4-1.37.5-steam-win64", "1.37.5"}, {"eu4-1.37.5.2-gog-win64", "1.37.5.2"},
        {"eu4-double-win64", "double"},       {"eu4-1.38", "1.38"},
        {"custom-1.37", "custom-1.37"},       {"EU4-1.37.5-steam", "EU4-1.37.5-steam"},
    };
    for (const Case& c : cases) EXPECT_EQ(build_short_name(c.id), c.shown) << c.id;
}

TEST(CommandLineDialogs, UploadAnswersMadeUpFromTheirNames) {
    struct Case {
        const char* name;
        int status;
        const char* body;
    };
    // The digits at the start are the status, and what follows a hyphen after them becomes the
    // retry value. A name without leading digits, or with a number too large to hold, gives the
    // status 0 and an empty message.
    const Case cases[] = {
        {"429-tomorrow", 429, R"({"message":"","retry":"tomorrow"})"},
        {"201", 201, R"({"message":""})"},
        {"503later", 503, R"({"message":""})"},
        {"x", 0, R"({"message":""})"},
        {"99999999999", 0, R"({"message":""})"},
        {"-5", 0, R"({"message":""})"},
    };
    for (const Case& c : cases) {
        const SendOutcome outcome = made_up_send_outcome(c.name);
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(outcome.body, c.body) << c.name;
        EXPECT_EQ(outcome.error, "") << c.name;
    }
    // This one name stands for a failed exchange: no body and an error text, where the cases above
    // have a body and no error.
    const SendOutcome unreadable = made_up_send_outcome("unreadable");
    EXPECT_EQ(unreadable.status, 0);
    EXPECT_EQ(unreadable.body, "");
    EXPECT_EQ(unreadable.error, "no readable answer from reports.trevn.brinmoor.dev (error 12150)");
}

}  // namespace
}  // namespace trevn::manager
