// The Benchmark page's views drawn headless: the intro and its checklist, the running series,
// the result with its chart, the report view and the send panel.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <map>

#include "core/formats/limited_reads.h"
#include "manager/benchmark/series_result.h"
#include "manager/json/json_reader.h"
#include "manager/tests/benchmark_fixture.h"
#include "manager/tests/item_probe.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_tab.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/page_capture.h"

namespace trevn::manager {
namespace {

using test::captured_frame;
using test::has;

// Draws the Benchmark tab headless for the tests below. A test changes the state of the tab or the
// fixture, draws a frame and searches the text that frame returns, so a change shows nothing until
// the next frame() runs.
class BenchmarkPage : public test::BenchmarkTabTest {
protected:
    // The page in a window that fills the display, as the manager's own window holds it.
    void draw_page() {
        // ImGui applies both calls to the next Begin, so they must come before it and be repeated
        // in each frame.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        tab.draw(context);
        ImGui::End();
    }
    std::string frame() {
        // Returns the text the frame drew. Drawing also moves the tab on: a frame can check the
        // readiness, start the making of a report or take a finished answer, so an extra call is
        // not without effect.
        return captured_frame(gui, [&] { draw_page(); });
    }
    // The page's own scrolling region, drawn in the last frame.
    static ImGuiWindow* page_window() {
        // Looks among the windows ImGui knows, so it needs a frame drawn before it. It gives null
        // when the page has no such child; tests check for null before they use its position.
        const std::vector<ImGuiWindow*> found = test::ImGuiHarness::children("benchmark");
        return found.empty() ? nullptr : found.front();
    }

    // The report view's page drawn in full: tall enough that nothing scrolls.
    void show(JsonValue report) {
        // The report opens with an empty path, as one that no file on disk stands behind.
        // open_report shows the result view; a test that wants the report view sets tab.state
        // after this call.
        tab.game_folder = folder;
        tab.open_report(std::move(report), {});
    }

    // The height also matters to the tests that walk the mouse down the page: a row scrolled out
    // of view could not be hovered.
    test::ImGuiHarness gui{1040.0f, 3000.0f};
};

// A choice that is not among the comparable plugins gives way to the first entry. The readiness is
// then checked for the new choice and not for "gone", which is why checked_plugins holds exactly
// one name.
TEST_F(BenchmarkPage, TheIntroFollowsTheComparablePlugins) {
    tab.selected_plugin = "gone";
    std::string text = frame();
    EXPECT_EQ(tab.selected_plugin, "fast-map");
    EXPECT_EQ(checked_plugins, std::vector<std::string>{"fast-map"});
    EXPECT_TRUE(has(text, "Compare"));
    EXPECT_TRUE(has(text, "Before the series")) << text;
    EXPECT_TRUE(has(text, "Kept reports (0)"));

    // The same choice again, or another frame, checks nothing again; a new snapshot does.
    tab.selected_plugin = "fast-map";
    // The count stays at 1 because neither the plugin nor the snapshot generation differs from
    // those of the last check.
    frame();
    EXPECT_EQ(readiness_checks, 1);
    // The generation alone changes here, with the same plugin selected, so the second check can
    // come from nothing else.
    context.snapshot_generation = 2;
    frame();
    EXPECT_EQ(readiness_checks, 2);
    tab.selected_plugin = "slow-map";
    frame();
    EXPECT_EQ(checked_plugins.back(), "slow-map");

    // Turned off on the Plugins page: the first entry again, checked for it.
    diagnosis.plan.load.pop_back();
    // The entry taken off the plan is slow-map, the selected one, so its choice falls back just as
    // "gone" did above.
    frame();
    EXPECT_EQ(tab.selected_plugin, "fast-map");
    EXPECT_EQ(checked_plugins.back(), "fast-map");
}

// The target counts the starts of one arm, and a series has two: a target of 5 gives 2 x 5 = 10
// starts. The minutes are not simply one a start, as 20 starts give 19.
TEST_F(BenchmarkPage, TheTargetSaysHowManyStartsAndMinutes) {
    struct Case {
        std::int32_t target;
        const char* line;
    } cases[] = {
        {3, "about 6 starts in all, about 6 minutes"},
        {5, "about 10 starts in all, about 10 minutes"},
        {10, "about 20 starts in all, about 19 minutes"},
    };
    for (const Case& c : cases) {
        tab.target = c.target;
        EXPECT_TRUE(has(frame(), c.line)) << c.target;
    }
}

// Failing checks are listed one by one and passing ones are just counted: with 2 of the 7 failing,
// the line says 5 others pass.
TEST_F(BenchmarkPage, TheChecklistShowsWhatFailsAndCountsWhatPasses) {
    std::string text = frame();
    EXPECT_TRUE(has(text, "Ready: all 7 checks pass.")) << text;
    EXPECT_FALSE(has(text, "Close the game."));

    readiness.game_running = true;
    readiness.on_battery = true;
    // Asked for directly, since a frame checks again just for another plugin or a new snapshot,
    // and neither changed here. Without this call the page would go on showing the old checklist.
    tab.check_readiness(context);
    text = frame();
    EXPECT_TRUE(has(text, "EU4 is running"));
    EXPECT_TRUE(has(text, "Close the game."));
    EXPECT_TRUE(has(text, "Running on battery: starts may be slower"));
    EXPECT_TRUE(has(text, "5 other checks pass."));
    // Two checks fail at once here, so this line does not tell which of them keeps the checklist
    // from being clear.
    EXPECT_FALSE(readiness_clear(tab.checklist));
}

TEST_F(BenchmarkPage, WithoutAUsableDiagnosisOnlyTheInstallNoticeAndTheKeptList) {
    // Two ways to have no usable diagnosis: one that carries an error message, then a null
    // pointer. Both must lead to the same page, where the kept reports stay within reach.
    for (const bool with_message : {true, false}) {
        diagnosis.message = "eu4.exe: the file cannot be read";
        context.diagnosis = with_message ? &diagnosis : nullptr;
        const std::string text = frame();
        // Notices are looked up by their id, so a size of 1 means this one was drawn, and drawn
        // once.
        EXPECT_EQ(test::ImGuiHarness::notices("no-trevn").size(), 1u);
        EXPECT_TRUE(has(text, "Install Trevn on the Trevn page first"));
        EXPECT_TRUE(has(text, "Kept reports (0)"));
        EXPECT_FALSE(has(text, "Before the series"));
        EXPECT_FALSE(has(text, "Start the series"));
    }
    // The loop ends with a null diagnosis and a message set. Both are undone, so that the missing
    // plugin is the one reason left for the page to show no checklist.
    diagnosis.message.clear();
    context.diagnosis = &diagnosis;
    diagnosis.plan.load.resize(1);  // trevn-game alone
    const std::string text = frame();
    EXPECT_EQ(test::ImGuiHarness::notices("no-plugin").size(), 1u);
    EXPECT_FALSE(has(text, "Before the series"));
}

// The kept reports under the intro: newest first, an unreadable one named so, the sent mark
// only on a report that was sent.
TEST_F(BenchmarkPage, TheKeptReportsListTheirFacts) {
    // Makes the first report and keeps it; the lines below mark it sent, keep the same bytes under
    // a second name and add a broken file, which gives the three rows.
    run_to_report();
    std::string error;
    ASSERT_TRUE(mark_report_sent(tab.report_path, error)) << error;
    std::filesystem::path second;
    // The order expected below needs this name to sort before that of the report run_to_report
    // made.
    ASSERT_TRUE(keep_report(reports(), "2026-12-01T10-00-00", tab.report_text, second, error))
        << error;
    // Broken JSON still gets a row. The name's late year puts it first in the list.
    temp.write(reports().lexically_relative(temp.path()) / L"2099-01-01T00-00-00.json", "{ broken");
    // Goes back to the intro, where the list is drawn. The lookups below still read
    // tab.report_path, so they need reset to leave it in place.
    tab.reset();
    const std::string text = frame();
    EXPECT_TRUE(has(text, "Kept reports (3)")) << text;
    const std::size_t unreadable = text.find("2099-01-01T00-00-00");
    const std::size_t sent_one = text.find(tab.report_path.stem().string());
    const std::size_t unsent_one = text.find("2026-12-01T10-00-00");
    ASSERT_NE(unreadable, std::string::npos) << text;
    ASSERT_NE(sent_one, std::string::npos) << text;
    ASSERT_NE(unsent_one, std::string::npos) << text;
    // Newest first: the unreadable one, the report just made, the one of December 1st.
    EXPECT_LT(unreadable, sent_one);
    EXPECT_LT(sent_one, unsent_one);
    // A row's text runs from its own name to the next row's name, which is why the order is
    // checked first: a wrong order would make these lengths wrap around. The last piece runs to
    // the end of the page, so the word "sent" below the list would fail its check too.
    const std::string unreadable_row = text.substr(unreadable, sent_one - unreadable);
    const std::string sent_row = text.substr(sent_one, unsent_one - sent_one);
    const std::string unsent_row = text.substr(unsent_one);
    EXPECT_TRUE(has(unreadable_row, "(not readable)")) << unreadable_row;
    EXPECT_FALSE(has(unreadable_row, "complete"));
    EXPECT_TRUE(has(sent_row, "fast-map 1.2.0")) << sent_row;
    EXPECT_TRUE(has(sent_row, "complete"));
    EXPECT_TRUE(has(sent_row, "sent"));
    EXPECT_TRUE(has(unsent_row, "fast-map 1.2.0")) << unsent_row;
    EXPECT_FALSE(has(unsent_row, "sent")) << unsent_row;

    // Each row's "Open", found under the mouse down the last column: disabled only for the
    // unreadable report.
    ImGuiWindow* page = page_window();
    ASSERT_NE(page, nullptr);
    // ImGui makes an id by hashing a label with the id around it as seed. This repeats the page's
    // nesting: page, table "kept", row by report name, button "Open". If the page nests its ids
    // otherwise, no button is matched and the count below fails.
    const ImGuiID table = ImHashStr("kept", 0, page->ID);
    const auto open_of = [&](const std::string& name) {
        return ImHashStr("Open", 0, ImHashStr(name.c_str(), 0, table));
    };
    const std::string names[] = {"2099-01-01T00-00-00", tab.report_path.stem().string(),
                                 "2026-12-01T10-00-00"};
    // A name gets an entry when its button was found under the mouse, so the size tells how many
    // were found.
    std::map<std::string, bool> disabled;
    ImGuiIO& io = ImGui::GetIO();
    // A little left of the right edge of the content, which falls within the buttons of the last
    // column.
    const float x = page->WorkRect.Max.x - 16.0f;
    // Goes down in steps of 3 pixels, less than the height of a button, so none is stepped over,
    // and stops once three are found.
    for (float y = page->Pos.y; y < page->Pos.y + page->Size.y && disabled.size() < 3; y += 3.0f) {
        io.MousePos = ImVec2(x, y);
        gui.frame([&] { draw_page(); });
        // HoveredId keeps its value until the next frame begins, so it can be read after the frame
        // ends. ImGui sets it for disabled items too and marks those in HoveredIdDisabled.
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        for (const std::string& name : names) {
            if (g.HoveredId == open_of(name)) disabled[name] = g.HoveredIdDisabled;
        }
    }
    // ImGui takes this position as no mouse at all, so nothing stays hovered in later frames.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    // Must come before the lookups: operator[] on a map adds a missing name as false, and a button
    // that was never found would pass for an enabled one.
    ASSERT_EQ(disabled.size(), 3u);
    EXPECT_TRUE(disabled[names[0]]);
    EXPECT_FALSE(disabled[names[1]]);
    EXPECT_FALSE(disabled[names[2]]);
}

TEST_F(BenchmarkPage, AWorkshopPluginIsMarkedInTheList) {
    const std::vector<BenchmarkPlugin> plugins = benchmark_plugins(diagnosis);
    // The plan also loads trevn-game, which is not offered for comparison, so two entries remain.
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(compare_item_label(plugins[0]), "fast-map 1.2.0");
    EXPECT_EQ(compare_item_label(plugins[1]), "slow-map 0.9.1 (Workshop)");
}

// Plays a series by writing into the progress that the page reads: the first start, a later one,
// the stop and the end. No game is started.
TEST_F(BenchmarkPage, TheProgressOfASeries) {
    tab.selected_plugin = "fast-map";
    frame();
    tab.start(context);
    // Guards the dereferences of run below.
    ASSERT_TRUE(run);
    std::string text = frame();
    // No target was set, so this is the default of 5 for an arm, 10 for both; the "1 / 5" further
    // down comes from the same target.
    EXPECT_TRUE(has(text, "Start 1 of about 10, without fast-map")) << text;
    EXPECT_TRUE(has(text, "Starting eu4.exe"));
    EXPECT_TRUE(has(text, "Extra starts used: 0 / 4"));

    run->progress.phase = kPhaseReady;
    run->progress.position = 3;
    run->progress.arm = kArmWith;
    run->progress.measuring = {"fast-map", "slow-map"};
    // Arm 0 is without the plugin and arm 1 with it. The second start is cold, which its chip says
    // after the time; a warm start carries no such word.
    run->progress.series.starts = {test::series_start(1, 0, 20000),
                                   test::series_start(2, 1, 19000, "cold")};
    // The page reads this count and does not work it out from the starts, so the test sets it to
    // match: one warm start without the plugin, shown as "1 / 5".
    run->progress.series.valid_warm[0] = 1;
    text = frame();
    EXPECT_TRUE(has(text, "Start 3 of about")) << text;
    EXPECT_TRUE(has(text, ", with fast-map"));
    EXPECT_TRUE(has(text, "Ready, waiting for plugins to finish: fast-map, slow-map"));
    EXPECT_TRUE(has(text, "#1 without 20.0 s"));
    EXPECT_TRUE(has(text, "#2 with 19.0 s cold"));
    EXPECT_TRUE(has(text, "1 / 5"));

    // Stop is asked once; the notice takes the button's place.
    ASSERT_NE(page_window(), nullptr);
    const auto stop = test::probe_item(
        gui, [&] { draw_page(); }, page_window()->Name, "Stop",
        ImVec2(page_window()->Pos.x + 12, 0), ImVec2(page_window()->Pos.x + 12, 720));
    ASSERT_TRUE(stop);
    gui.click(stop->at, [&] { draw_page(); });
    EXPECT_EQ(run->stops, 1);
    text = frame();
    EXPECT_EQ(test::ImGuiHarness::notices("stopping").size(), 1u);
    // Captured text writes a button as its label in brackets, so this looks for the button itself
    // and not for the word in the notice.
    EXPECT_FALSE(has(text, "[ Stop ]"));

    run->progress.phase = kPhaseDone;
    // The page sees the phase and the series together in the next frame; the order of these two
    // lines does not matter, but both must come before it.
    run->progress.series = finished_series();
    text = frame();
    EXPECT_TRUE(has(text, "The series has ended. Making its report..."));
}

// The label is built from the start's number, arm, time and class. The time is cut to tenths of a
// second: 1230 ms gives "1.2 s" and 2040 ms gives "2.0 s".
TEST_F(BenchmarkPage, AChipNamesTheStartAndIsColouredByWhetherItCounts) {
    SeriesStart discarded = test::series_start(3, kArmWith, 1230);
    discarded.valid = false;
    // A discarded start has no class here. Its reason, "crash", is not part of the label, while
    // input during the start is.
    discarded.start_class.clear();
    discarded.discard_reason = "crash";
    discarded.input_during_start = true;
    // Copied after the fields above are set, so it is discarded as well; without a time and an
    // input flag, the label leaves out both pieces.
    SeriesStart untimed = discarded;
    untimed.time_ms.reset();
    untimed.input_during_start.reset();
    // A colour of 0 in a case means the style's ordinary text colour, as a start that counts gets
    // no colour of its own.
    struct Case {
        SeriesStart start;
        const char* label;
        ImU32 colour;
    } cases[] = {
        {discarded, "#3 with 1.2 s discarded (input)", ui::colour::error},
        {untimed, "#3 with discarded", ui::colour::error},
        {test::series_start(2, kArmWithout, 2040, "cold"), "#2 without 2.0 s cold",
         ui::colour::warning},
        {test::series_start(4, kArmWithout, 2040, "unclear"), "#4 without 2.0 s unclear",
         ui::colour::warning},
        {test::series_start(1, kArmWith, 1500), "#1 with 1.5 s", 0},
    };
    // The ordinary text colour is read from the current ImGui style, so it is compared within the
    // same frame.
    gui.frame([&] {
        for (const Case& c : cases) {
            EXPECT_EQ(start_chip_label(c.start), c.label);
            EXPECT_EQ(start_chip_colour(c.start),
                      c.colour ? c.colour : ImGui::GetColorU32(ImGuiCol_Text));
        }
    });
}

// A report as the series makes it, with the warm times and difference given.
JsonValue result_report(std::vector<std::int64_t> without, std::vector<std::int64_t> with) {
    // The series is for fast-map with a target of 3 and begins with the arm without it. The target
    // does not limit how many times a caller may pass.
    BenchmarkSeries series("fast-map", 3, kArmWithout);
    std::int32_t position = 0;
    for (const std::int64_t ms : without)
        series.starts.push_back(test::series_start(++position, 0, ms));
    // The position runs on from the first arm: two times without and one with give starts 1, 2 and
    // 3.
    for (const std::int64_t ms : with)
        series.starts.push_back(test::series_start(++position, 1, ms));
    // Set by hand, as nothing here runs the series that would count them. All starts made above
    // are meant as valid warm ones, so the counts are the sizes of the two lists.
    series.valid_warm = {static_cast<std::int32_t>(without.size()),
                         static_cast<std::int32_t>(with.size())};
    series.finished = true;
    ReportContext context;
    context.series = series;
    context.series_id = "0f0e0d0c-0b0a-4908-8706-050403020100";
    return make_report(context);
}

// 14000 to 13650 ms is -350 ms, or -350 / 14000 = -2.5 %, coloured green. The ranges 14000 to
// 16000 and 14500 to 16500 overlap, so their +500 ms stays uncoloured and gets the warning. The
// bytes E2 88 92 are the minus sign U+2212; the literal is split after them because a hex escape
// would otherwise swallow the digit that follows.
TEST_F(BenchmarkPage, TheDifferenceIsColouredByItsSignUnlessTheRangesOverlap) {
    struct Case {
        std::vector<std::int64_t> without;
        std::vector<std::int64_t> with;
        const char* line;
        ImU32 colour;  // 0: not coloured, and the warning follows
    } cases[] = {
        {{14000, 14000, 14000},
         {13650, 13650, 13650},
         "With fast-map: \xE2\x88\x92"
         "0.3 s (\xE2\x88\x92"
         "2.5 %)",
         ui::colour::rgb(108, 196, 138)},
        {{14000, 14000, 14000}, {14000, 14000, 14000}, "With fast-map: +0.0 s (+0.0 %)", 0},
        // Exactly no difference without overlapping ranges reads as slower.
        {{}, {}, "With fast-map: +0.0 s (+0.0 %)", ui::colour::error},
        {{14000, 15000, 16000}, {14500, 15500, 16500}, "With fast-map: +0.5 s (+3.3 %)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        JsonValue report = result_report(c.without, c.with);
        // Equal times always have overlapping ranges, so a zero difference without overlap cannot
        // come from times. It is written into the report by hand, over a report with no starts.
        if (c.without.empty()) {
            JsonValue none = JsonValue::object();
            none.set("ms", JsonValue(std::optional<std::int64_t>(0)));
            none.set("percent", JsonValue(std::optional<double>(0.0)));
            none.set("ranges_overlap", false);
            report.find("result")->set("difference", none);
        }
        tab.report_fresh = true;
        show(report);
        const std::string text = frame();
        EXPECT_TRUE(has(text, c.line)) << text;
        // Ties the warning to the colour both ways: an uncoloured difference must have it and a
        // coloured one must not.
        EXPECT_EQ(has(text, "Ranges overlap: the difference is uncertain."), c.colour == 0);
        ImGuiWindow* page = page_window();
        ASSERT_NE(page, nullptr);
        if (c.colour != 0) {
            EXPECT_TRUE(test::ImGuiHarness::draws_colour(page, c.colour));
        }
        // Green also marks "Series complete."; red only a slower difference here.
        EXPECT_EQ(test::ImGuiHarness::draws_colour(page, ui::colour::error),
                  c.colour == ui::colour::error);
    }
}

// Draws one report twice, as fresh and as kept, then takes the two expected differences out of the
// texts. Whatever else differs between the views fails the last comparison.
TEST_F(BenchmarkPage, AKeptReportReadsAsTheFreshOneButForTheSeriesNote) {
    JsonValue report = result_report({14000, 14100}, {13900});
    // result_report makes a finished series; these two fields turn it into one the player stopped.
    report.find("series")->set("state", "stopped");
    report.find("series")->set("stop_reason", "player");
    tab.message = "What changed: Steam started.";
    // The flag is set before the report is opened and still holds in the frame after it. Further
    // down it alone is changed, without opening the report again, so both frames draw the same
    // data.
    tab.report_fresh = true;
    show(report);
    const std::string fresh = frame();
    tab.report_fresh = false;
    const std::string kept = frame();
    // ImGui ends the lines of its captured text with \r\n on Windows. The line end belongs to the
    // note, or erasing it would leave an empty line behind.
    const std::string note = "What changed: Steam started.\r\n";
    // Stops the test here if the note is missing, since erase would throw on a position that was
    // not found.
    ASSERT_TRUE(has(fresh, note)) << fresh;
    EXPECT_FALSE(has(kept, "What changed"));
    std::string fresh_without_note = fresh;
    fresh_without_note.erase(fresh_without_note.find(note), note.size());
    std::string kept_as_fresh = kept;
    ASSERT_TRUE(has(kept, "Back"));
    // Replaces the first "Back" in the text, so no other "Back" may be drawn before the button.
    kept_as_fresh.replace(kept_as_fresh.find("Back"), 4, "New series");
    EXPECT_EQ(fresh_without_note, kept_as_fresh);
}

// Equal times would give a scale of no width, so it is 1000 ms wide instead. Otherwise a margin is
// added at both ends: from 15000 to 25000 ms the span is 10000 and the margin 800, or 8 %, giving
// 14200 to 25800.
TEST_F(BenchmarkPage, TheChartScalesToTheTimes) {
    JsonValue warm = JsonValue::object();
    JsonValue times = JsonValue::array();
    for (int i = 0; i < 3; ++i) times.push_back(JsonValue(std::optional<std::int64_t>(15000)));
    JsonValue with = JsonValue::object();
    with.set("times_ms", times);
    warm.set("with", with);
    std::optional<TimesScale> scale = times_scale(warm);
    ASSERT_TRUE(scale);
    EXPECT_DOUBLE_EQ(scale->end - scale->start, 1000.0);
    EXPECT_DOUBLE_EQ(scale->lo, scale->hi);

    times.push_back(JsonValue(std::optional<std::int64_t>(25000)));
    // Both levels are set again, the list in its arm and the arm in the warm times, so that the
    // scale is read from all four times.
    with.set("times_ms", times);
    warm.set("with", with);
    scale = times_scale(warm);
    ASSERT_TRUE(scale);
    EXPECT_DOUBLE_EQ(scale->start, 15000.0 - 800.0);
    EXPECT_DOUBLE_EQ(scale->end, 25000.0 + 800.0);
    // Without a time in either arm there is no scale, and the caller must check for that.
    EXPECT_FALSE(times_scale(JsonValue::object()));

    // One arm with times still lays out both rows; the empty arm draws no dot.
    gui.frame([&] {
        ImGui::Begin("chart");
        const float top = ImGui::GetCursorPosY();
        draw_times_chart(warm, "without fast-map", "with fast-map");
        const float fs = ImGui::GetFontSize();
        // One line of text, two rows of 1.6 lines and 10 pixels, then the spacing ImGui adds after
        // an item. With a font of 20 pixels that is 20 + 64 + 10 = 94 before the spacing. The
        // tolerance of a pixel allows for rounding.
        EXPECT_NEAR(ImGui::GetCursorPosY() - top,
                    fs + 2 * 1.6f * fs + 10 + ImGui::GetStyle().ItemSpacing.y, 1.0f);
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // The accent colour marks the arm with the plugin and the secondary colour the one
        // without. The second check also fails if a label or line of the chart takes on the
        // secondary colour.
        EXPECT_TRUE(test::ImGuiHarness::draws_colour(window, ui::colour::accent));
        EXPECT_FALSE(test::ImGuiHarness::draws_colour(window, ui::colour::secondary));
        ImGui::End();
    });
}

// A table has one column for the plugin and one for each start: 63 starts make 64 columns, and
// with one start more the page leaves the table out.
TEST_F(BenchmarkPage, TheStateTableStopsAt63Starts) {
    for (const std::int32_t count : {63, 64}) {
        JsonValue report = result_report(std::vector<std::int64_t>(count, 14000), {});
        // Every start names the plugin.
        for (JsonValue& start : report.find("starts")->items) {
            JsonValue entry = JsonValue::object();
            entry.set("state", "loaded");
            entry.set("participant", false);
            start.find("plugins")->set("fast-map", entry);
        }
        show(report);
        // Set after show, which opens the result view.
        tab.state = BenchmarkTab::kReport;
        frame();
        ImGuiWindow* page = page_window();
        ASSERT_NE(page, nullptr);
        // ImGui keeps a table after the frame that drew it, so on the second pass the one of the
        // first is still found here. Comparing the frame it was last active in with the current
        // one tells whether it was drawn this time.
        ImGuiTable* table = ImGui::TableFindByID(ImHashStr("states", 0, page->ID));
        const bool drawn =
            table != nullptr && table->LastFrameActive == ImGui::GetCurrentContext()->FrameCount;
        EXPECT_EQ(drawn, count == 63) << count;
        if (drawn) {
            EXPECT_EQ(table->ColumnsCount, 64);
        }
    }
}

TEST_F(BenchmarkPage, PluginStatesAndFieldsAsTheReportViewWritesThem) {
    // Dereferences the parsed value unchecked, so the literals below must be valid JSON.
    const auto entry = [](const char* json) {
        std::string error;
        return *parse_json(json, error);
    };
    // A plugin that takes part shows "not finished" while it is not done; one that does not take
    // part never needs to be. A state the page does not know, such as "odd", is shown as it
    // stands.
    struct StateCase {
        const char* entry;
        const char* text;
    } states[] = {
        {"null", "-"},
        {R"({"state":"loaded","participant":false})", "loaded"},
        {R"({"state":"loaded","participant":true,"done":false})", "loaded, not finished"},
        {R"({"state":"loaded","participant":true,"done":true})", "loaded"},
        {R"({"state":"disabled","by":"arm"})", "disabled (arm)"},
        {R"({"state":"disabled","by":"player"})", "disabled (you)"},
        {R"({"state":"skipped","reason":"other"})", "skipped: other"},
        {R"({"state":"odd"})", "odd"},
    };
    for (const StateCase& c : states)
        EXPECT_EQ(plugin_state_text(entry(c.entry)), c.text) << c.entry;

    const JsonValue unit_ms = entry(R"({"unit":"ms"})");
    const JsonValue no_unit = entry(R"({"unit":null})");
    // The unit follows a number, not the words: a missing or null value reads "not set" even where
    // the schema has a unit. Booleans become yes and no, and a list is written as JSON.
    struct FieldCase {
        const char* value;  // null: missing
        const JsonValue* schema;
        const char* text;
    } fields[] = {
        {"0.5", &unit_ms, "0.5 ms"},   {nullptr, &unit_ms, "not set"},
        {"null", &unit_ms, "not set"}, {"true", &no_unit, "yes"},
        {"false", &no_unit, "no"},     {"\"fast\"", &no_unit, "fast"},
        {"[1,2]", &no_unit, "[1,2]"},  {"12", &unit_ms, "12 ms"},
    };
    for (const FieldCase& c : fields) {
        EXPECT_EQ(field_text(c.value ? entry(c.value) : JsonValue(), *c.schema), c.text);
    }

    // A label is looked up by plugin and then by full key. Without one, the key loses its part up
    // to the first dot, which names the group: "a.b.c" gives "b.c", and "total", having no dot,
    // stays whole.
    tab.field_labels["fast-map"]["cache.hits"] = "Cache hits";
    EXPECT_EQ(field_label(tab, "fast-map", "cache.hits"), "Cache hits");
    EXPECT_EQ(field_label(tab, "fast-map", "cache.misses"), "misses");
    EXPECT_EQ(field_label(tab, "fast-map", "a.b.c"), "b.c");
    EXPECT_EQ(field_label(tab, "other", "total"), "total");
}

TEST_F(BenchmarkPage, TheReportViewGroupsFieldsAndEndsWithTheSendPanel) {
    run_to_report();
    tab.state = BenchmarkTab::kReport;
    const std::string text = frame();
    EXPECT_TRUE(has(text, "Fields reported by fast-map"));
    // The line ends around the word make sure that it is the group's heading on a line of its own
    // and not part of another text.
    EXPECT_TRUE(has(text, "\ncache\r\n")) << text;
    EXPECT_TRUE(has(text, "Cache hits"));
    EXPECT_TRUE(has(text, "1001, 1002"));
    EXPECT_TRUE(has(text, "Test CPU, 1 logical core, 1 GB of memory"));
    // Worked out from the bytes of the report, so both buttons must name the size of the text that
    // is really sent and copied.
    const std::string size = report_size_text(tab.report_text.size());
    EXPECT_TRUE(has(text, "Send (" + size + ")"));
    EXPECT_TRUE(has(text, "Copy (" + size + ")"));
    EXPECT_TRUE(has(text, "send its series id " + tab.report_context.series_id + " to "));
}

TEST_F(BenchmarkPage, TheReportsCountsTakeTheirPluralAndTheLanguagesSeparators) {
    run_to_report();
    tab.state = BenchmarkTab::kReport;
    // Changes the parsed report that the view draws from; tab.report_text keeps its old counts,
    // which does not matter to this test.
    JsonValue* mods = tab.report->find("mods");
    ASSERT_NE(mods, nullptr);
    mods->set("enabled", JsonValue(std::optional<std::int64_t>(1)));
    mods->set("local", JsonValue(std::optional<std::int64_t>(1)));
    struct Case {
        i18n::Language language;
        const char* shown;
        const char* not_shown;
    };
    // A count of 1 must take the singular, so the plural form is the text that must not show. For
    // the last two languages it is the separator instead: a Latin comma and a blank must not
    // follow the count.
    const Case cases[] = {
        {i18n::Language::french, "1 activé (1 local, seulement compté)", "1 locaux"},
        {i18n::Language::spanish, "1 activado (1 local, solo contado)", "1 locales"},
        // Chinese joins the summary's counts with its full-width comma and full stop.
        {i18n::Language::chinese_simplified, "次启动，", "次启动, "},
        {i18n::Language::japanese, "の起動、コールドスタート", "の起動, "},
    };
    // The language is shared by the whole program, so it is put back at the end. The one ASSERT
    // comes before the first change, so leaving the test early cannot skip that.
    const i18n::Language before = i18n::current_language();
    for (const Case& c : cases) {
        i18n::set_current_language(c.language);
        const std::string text = frame();
        EXPECT_TRUE(has(text, c.shown)) << c.shown << "\n" << text;
        EXPECT_FALSE(has(text, c.not_shown)) << c.not_shown;
    }
    i18n::set_current_language(before);
}

// A report that could not be kept, or whose sent marker could not be written, says so in the
// result and in the report view; another report opened later does not.
TEST_F(BenchmarkPage, AKeepingErrorIsShownWithItsOwnReportOnly) {
    const std::string not_kept = "The report could not be kept: ";
    const std::string kept_claim = "These are exactly the bytes kept on this computer";
    const std::string sent_claim = "These are exactly the bytes sent and copied.";
    // A file where the reports folder belongs: the report cannot be kept.
    temp.write(reports().lexically_relative(temp.path()), "in the way");
    // The report is still made, shown and ready to send; its path stays empty because no file
    // holds it. The line about its bytes then speaks of what is sent and copied and no longer of
    // what is kept.
    run_to_report();
    EXPECT_TRUE(tab.report_path.empty());
    std::string text = frame();
    EXPECT_TRUE(has(text, not_kept)) << text;
    tab.state = BenchmarkTab::kReport;
    text = frame();
    EXPECT_TRUE(has(text, not_kept)) << text;
    EXPECT_TRUE(has(text, sent_claim));
    EXPECT_FALSE(has(text, kept_claim));

    // Takes the file out of the way, so that keep_report can make the folder.
    std::filesystem::remove(reports());
    std::filesystem::path path;
    std::string error;
    ASSERT_TRUE(keep_report(reports(), "2026-12-01T10-00-00", tab.report_text, path, error))
        << error;
    const std::vector<KeptReport> list = read_reports(reports());
    ASSERT_EQ(list.size(), 1u);
    // Opening another report must drop the error of the one before, in the result and in the
    // report view alike.
    ASSERT_TRUE(tab.open_kept(list[0]));
    text = frame();
    EXPECT_FALSE(has(text, not_kept)) << text;
    tab.state = BenchmarkTab::kReport;
    text = frame();
    EXPECT_FALSE(has(text, not_kept)) << text;
    EXPECT_TRUE(has(text, kept_claim));

    // Its sent marker cannot be written: a folder holds its name.
    std::filesystem::create_directories(sent_marker_path(path));
    tab.send();
    // Waits for the upload to end, so that the next frame finds the answer ready. The sending
    // succeeds and the marker fails, and the page must say both.
    tab.send_task.wait();
    text = frame();
    EXPECT_TRUE(has(text, "Sent. Thank you.")) << text;
    EXPECT_TRUE(has(text, not_kept));
    EXPECT_FALSE(has(text, kept_claim));
}

// After a rewrite that failed, one that works: the report view says again that the bytes
// shown are the kept ones.
TEST_F(BenchmarkPage, AReportRewrittenAfterAFailedRewriteIsKeptAgain) {
    const std::string not_kept = "The report could not be kept: ";
    const std::string kept_claim = "These are exactly the bytes kept on this computer";
    run_to_report();
    tab.state = BenchmarkTab::kReport;
    std::filesystem::path in_the_way = tab.report_path;
    // The rewrite needs this name beside the report, so a folder holding it makes the rewrite fail
    // while the kept file stays as it was. The += joins the text to the file name; /= would make a
    // path below it.
    in_the_way += L".trevn-new";
    std::filesystem::create_directories(in_the_way);
    // Changing this setting rewrites the report at once, which makes it a simple way to bring
    // about a rewrite.
    tab.set_include_workshop_ids(false);
    std::string text = frame();
    EXPECT_TRUE(has(text, not_kept)) << text;
    EXPECT_FALSE(has(text, kept_claim));
    std::filesystem::remove(in_the_way);
    // A second change is a second rewrite. This one works, and must clear the error of the first.
    tab.set_include_workshop_ids(true);
    text = frame();
    EXPECT_FALSE(has(text, not_kept)) << text;
    EXPECT_TRUE(has(text, kept_claim));
}

// The server took a report whose sent marker could not be written: the kept list shows it
// sent and why its marker is missing; opened, it cannot be sent again.
TEST_F(BenchmarkPage, AKeptReportWithoutItsMarkerListsAsSentWithTheError) {
    run_to_report();
    // Copied before reset, as the checks below need the path of the report whatever the tab holds
    // by then.
    const std::filesystem::path sent_one = tab.report_path;
    std::filesystem::path in_the_way = sent_marker_path(sent_one);
    // Blocks the name the marker is written under first, not the marker's own name as the test
    // above does. The marker is therefore absent afterwards, and the kept list can know of the
    // sending just from the tab.
    in_the_way += L".trevn-new";
    std::filesystem::create_directories(in_the_way);
    tab.send();
    tab.send_task.wait();
    frame();  // takes the answer
    tab.reset();
    const std::string text = frame();
    ASSERT_FALSE(std::filesystem::exists(sent_marker_path(sent_one)));
    // Kept by the tab for each report path; null means that no marker failed for that report.
    const std::string* error = tab.sent_marker_error(sent_one);
    ASSERT_NE(error, nullptr);
    const std::string name = sent_one.stem().string();
    const std::size_t row = text.find(name);
    const std::size_t notice = text.find(
        "Report " + name + " was sent, but the mark that says so could not be written: " + *error);
    ASSERT_NE(row, std::string::npos) << text;
    ASSERT_NE(notice, std::string::npos) << text;
    ASSERT_LT(row, notice);
    // The text is cut before the notice, which holds the words "was sent" itself and would make
    // this pass without a mark in the row.
    EXPECT_TRUE(has(text.substr(row, notice - row), "sent")) << text;

    // The folder holds one report, so the first entry is the one sent. The tab knows it as sent
    // though no marker lies on disk, which keeps it from being uploaded twice.
    ASSERT_TRUE(tab.open_kept(read_reports(reports()).at(0)));
    tab.state = BenchmarkTab::kReport;
    const std::string report = frame();
    EXPECT_TRUE(has(report, "[ Sent ]")) << report;
    EXPECT_TRUE(has(report, "The report could not be kept: " + *error)) << report;
}

TEST_F(BenchmarkPage, AReportThatCouldNotBeMadeSaysWhy) {
    // The error is thrown while the report is being made, outside the page's drawing. It must come
    // back as a message in the result and not end the program.
    tab.services.prepare = [](const std::filesystem::path&,
                              const std::filesystem::path&) -> BenchmarkTab::Prepared {
        throw std::runtime_error("out of memory for the facts");
    };
    tab.selected_plugin = "fast-map";
    tab.start(context);
    ASSERT_TRUE(run);
    // finished_series has starts, so the message for a series that ended before its first start
    // would be wrong here; the last check makes sure it is not shown.
    run->progress.series = finished_series();
    run->progress.phase = kPhaseDone;
    frame();
    // The frame that starts the report's making may also take its end, when its thread was
    // quicker than the rest of the frame.
    if (tab.prepared_task.valid()) tab.prepared_task.wait();
    const std::string text = frame();
    EXPECT_TRUE(has(text,
                    "The report could not be made: unexpected error: out of memory for "
                    "the facts"))
        << text;
    EXPECT_FALSE(has(text, "The series ended before a start ran."));
}

// The JSON box holds the kept file's bytes as they are, not a new rendering of the report.
TEST_F(BenchmarkPage, TheJsonBoxHoldsExactlyTheReportsBytes) {
    run_to_report();
    // Two blanks in front leave the JSON valid, but writing the report anew would lose them, so
    // they tell the file's own bytes from a new rendering.
    const std::string kept = "  " + read_file_limited(tab.report_path, 1 << 22).value_or("");
    temp.write(tab.report_path.lexically_relative(temp.path()), kept);
    const std::vector<KeptReport> list = read_reports(reports());
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(tab.open_kept(list[0]));
    tab.state = BenchmarkTab::kReport;
    frame();
    // ImGui draws a text field of several lines as a child window, which is how the box is found.
    const std::vector<ImGuiWindow*> boxes = test::ImGuiHarness::children("##json");
    ASSERT_EQ(boxes.size(), 1u);
    const ImVec2 inside(boxes[0]->Pos.x + 30.0f, boxes[0]->Pos.y + 20.0f);
    // ImGui holds a field's text in InputTextState while the field is active, so it has to be
    // clicked before its contents can be read.
    gui.click(inside, [&] { draw_page(); });
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_NE(g.InputTextState.ID, 0u);
    // InitialTextA is the text the field had when it became active, taken from the buffer the page
    // gave it.
    EXPECT_EQ(std::string(g.InputTextState.InitialTextA.Data), kept);
    EXPECT_EQ(tab.report_text, kept);
}

// A KB is 1024 bytes, as the French case shows: 9113 / 1024 = 8.9, where a division by 1000 would
// give 9.1. French has a narrow no-break space, U+202F, before the unit, so that the number and
// its unit stay on one line.
TEST_F(BenchmarkPage, SizesAndThePrivacyLineOfTheSendPanel) {
    EXPECT_EQ(report_size_text(2048), "2.0 KB");
    EXPECT_EQ(report_size_text(1000), "1.0 KB");
    EXPECT_EQ(report_size_text(0), "0.0 KB");
    i18n::set_current_language(i18n::Language::french);
    EXPECT_EQ(report_size_text(9113), "8,9\u202FKo");
    EXPECT_EQ(seconds_text(1100), "1,1 s");
    i18n::set_current_language(i18n::Language::german);
    EXPECT_EQ(seconds_text(1100), "1,1 s");
    // The privacy line below is compared with its English words, and later tests expect English
    // too.
    i18n::set_current_language(i18n::Language::english);
    ReportDeployment elsewhere = kReportDeployment;
    // Without the facts about the hosting there is nothing to state, so the line is empty.
    elsewhere.hosting_facts = false;
    EXPECT_EQ(privacy_text("id", elsewhere), "");
    EXPECT_TRUE(privacy_text("id", kReportDeployment)
                    .starts_with(std::string("Send uploads this report to ") + kReportServerHost +
                                 ", run on Cloudflare."));
}

TEST_F(BenchmarkPage, WhileSendingTheSendButtonWaitsAndCopyStillWorks) {
    std::vector<std::string> copied;
    // Takes the place of the real clipboard, so the test neither needs nor changes it.
    neighbours().copy_to_clipboard = [&](HWND, std::string_view text) {
        copied.emplace_back(text);
        return true;
    };
    run_to_report();
    // Gives the text a fixed size, so that the button reads exactly "2.0 KB"; a longer text would
    // be cut to it.
    tab.report_text.resize(2048, ' ');
    std::promise<void> answer_now;
    // Holds the upload back until the test lets it go, so the page can be looked at while it
    // sends. The future is shared because the stored function must be copyable. Should an ASSERT
    // leave the test early, destroying the promise ends the wait as well.
    tab.services.upload = [wait = answer_now.get_future().share()](std::string) {
        wait.wait();
        return SendOutcome{201, "{}", ""};
    };
    tab.state = BenchmarkTab::kReport;
    tab.send();
    std::string text = frame();
    EXPECT_TRUE(has(text, "Sending...")) << text;
    EXPECT_TRUE(has(text, "Copy (2.0 KB)"));
    const auto draw = [&] { draw_page(); };
    ImGuiWindow* page = page_window();
    ASSERT_NE(page, nullptr);
    // In ImGui the part of a label from "###" on alone makes the id, so the button is found though
    // its label has changed to "Sending...".
    const auto send =
        test::probe_item(gui, draw, page->Name, "###send", ImVec2(page->Pos.x + 20, page->Pos.y),
                         ImVec2(page->Pos.x + 20, page->Pos.y + page->Size.y));
    ASSERT_TRUE(send);
    EXPECT_TRUE(send->disabled);
    // Moves along the row at the height where the send button was found, so the two buttons must
    // stay side by side.
    const auto copy =
        test::probe_item(gui, draw, page->Name, "###copy", ImVec2(page->Pos.x + 20, send->at.y),
                         ImVec2(page->Pos.x + page->Size.x - 20, send->at.y));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->disabled);
    gui.click(copy->at, draw);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0], tab.report_text);
    EXPECT_EQ(tab.clipboard_status, "Copied. Paste it into an issue or a message.");

    // Must come before the wait, which would otherwise never return. The next frame then takes the
    // answer, and its status 201 counts as sent.
    answer_now.set_value();
    tab.send_task.wait();
    text = frame();
    EXPECT_TRUE(has(text, "Sent. Thank you."));
    EXPECT_TRUE(has(text, "[ Sent ]")) << text;
    EXPECT_TRUE(tab.sent);
}

}  // namespace
}  // namespace trevn::manager
