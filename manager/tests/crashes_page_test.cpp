/*
 * Tests the crash reports page by writing report files into a temporary game folder, opening a
 * manager app on that page and checking what a drawn frame contains. A report is a pair of files
 * with one name: the .json gives the row and the summary, the .txt the text pane. The list is
 * ordered by creation time, so the fixture sets that time itself instead of leaving it to the
 * clock. Files have to be written before the app is made or refreshed, because the page works from
 * the snapshot taken then. The last test damages the files with a repeatable random sequence.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "core/base/text.h"
#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/page_capture.h"

namespace trevn::manager {
namespace {

using test::captured_frame;
using test::has;

// A report's .json as the crash writer lays it out.
std::string report_json(const std::string& time, const std::string& plugins,
                        const std::string& summary, const std::string& url,
                        bool before_ready = false) {
    // The arguments go in unescaped: plugins is a ready list of JSON strings with their quotes,
    // and a quote inside the summary must already carry its backslash. An empty plugins also turns
    // the level into "unknown".
    std::string json = "{\n  \"time\": \"" + time + "\",\n  \"level\": \"" +
                       (plugins.empty() ? "unknown" : "in_plugin_code") + "\",\n  \"summary\": \"" +
                       summary + "\",\n  \"plugins_involved\": [" + plugins + "],\n" +
                       "  \"before_game_ready\": " + (before_ready ? "true" : "false") + ",\n" +
                       "  \"issues\": [";
    // Without a url the array closes empty, so the report has no link to an author.
    if (!url.empty())
        json += "\n    {\n      \"plugin\": \"x\",\n      \"url\": \"" + url + "\"\n    }\n  ";
    return json + "]\n}\n";
}

class CrashesPage : public test::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        folder = game_folder(L"game");
        neighbours().copy_to_clipboard = [this](HWND, std::string_view text) {
            copied.emplace_back(text);
            return true;
        };
    }

    std::filesystem::path crashes() const { return temp / L"game" / L"trevn" / L"crashes"; }

    // Writes a report's files; its creation time `minutes` after a fixed moment.
    void write_report(const std::string& name, const std::string& json, const std::string* txt,
                      int minutes) {
        const std::filesystem::path base = std::filesystem::path(L"game") / L"trevn" / L"crashes";
        // The .json must exist before the handle below is opened, as OPEN_EXISTING creates
        // nothing. Its creation time is the one that gets set; the .txt keeps its own.
        const std::filesystem::path file = temp.write(base / wide_from_utf8(name + ".json"), json);
        if (txt != nullptr) temp.write(base / wide_from_utf8(name + ".txt"), *txt);
        HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        // FILETIME counts steps of 100 ns, so one minute is 600,000,000 of them. Ten minutes add
        // 6,000,000,000, more than 32 bits hold, so the sum is made in 64 bits and split into its
        // halves afterwards.
        const std::uint64_t when = 133000000000000000ULL + minutes * 600000000ULL;
        FILETIME time{static_cast<DWORD>(when), static_cast<DWORD>(when >> 32)};
        EXPECT_TRUE(SetFileTime(handle, &time, nullptr, nullptr));
        CloseHandle(handle);
    }

    std::unique_ptr<ManagerApp> page_app() { return app_on_page(folder, "Crashes"); }

    std::wstring folder;
    std::vector<std::string> copied;
    // A member, so it outlives the app, which each test holds in a local variable.
    test::ImGuiHarness gui;
};

TEST_F(CrashesPage, NewestFirstAndTheSelectionFollowsTheList) {
    // The older report's name sorts later: only the creation time puts the newer one first.
    const std::string a_text = "report A";
    const std::string b_text = "report B";
    write_report("2026-05-02_10-00-00", report_json("2 May, 10:00", "\"sample-a\"", "", ""),
                 &a_text, 0);
    write_report("2026-05-01_10-00-00", report_json("1 May, 10:00", "\"sample-b\"", "", ""),
                 &b_text, 10);
    const auto app = page_app();
    ASSERT_EQ(app->snapshot->crash_reports,
              (std::vector<std::string>{"2026-05-01_10-00-00", "2026-05-02_10-00-00"}));
    const std::string text = captured_frame(gui, [&] { app->draw_frame(); });
    // Nothing was clicked: the first row is selected by itself, and its .txt is the text loaded.
    EXPECT_EQ(app->selected_crash, "2026-05-01_10-00-00");
    EXPECT_EQ(app->crash_text, b_text);
    EXPECT_LT(text.find("1 May, 10:00"), text.find("2 May, 10:00")) << text;
    EXPECT_TRUE(has(text, "Plugin involved: sample-b")) << text;

    // A summary is read once: a changed file shows only after the next snapshot.
    write_report("2026-05-02_10-00-00", report_json("changed", "", "", ""), &a_text, 0);
    EXPECT_FALSE(has(captured_frame(gui, [&] { app->draw_frame(); }), "changed"));

    // Both files of the selected report go, so the selection has to fall to the one left. The page
    // can show that only after refresh(), settle() for the new snapshot, and another frame.
    std::filesystem::remove(crashes() / L"2026-05-01_10-00-00.json");
    std::filesystem::remove(crashes() / L"2026-05-01_10-00-00.txt");
    app->refresh();
    settle(*app);
    gui.frame([&] { app->draw_frame(); });
    EXPECT_EQ(app->selected_crash, "2026-05-02_10-00-00");
    EXPECT_EQ(app->crash_text, a_text);
}

TEST_F(CrashesPage, RowsAndPanes) {
    const std::string text = "the text";
    // One byte over the limit, the smallest text that must be refused.
    const std::string large(kCrashReportLimit + 1, 'x');
    // One report on disk and what the page makes of it. A null txt writes no .txt file at all;
    // unreadable says that a notice stands where the text would be.
    struct Case {
        const char* name;
        std::string json;
        const std::string* txt;
        std::vector<std::string> shown;
        std::vector<std::string> not_shown;
        bool unreadable;
        const char* crash_text;  // null: the file's text
    };
    const Case cases[] = {
        {"nothing named",
         report_json("3 May", "", "", ""),
         &text,
         {"a crash", "Copy the report"},
         {"Report it to the plugin's author", "involved:"},
         false,
         nullptr},
        {"a link to the author",
         report_json("3 May", "\"sample-x\"", "", "https://github.com/someone/x/issues", true),
         &text,
         {"Report it to the plugin's author", "Copy the report", "Before the game was ready."},
         {},
         false,
         nullptr},
        {"no JSON",
         "{not json",
         &text,
         {"The report cannot be read."},
         {"Copy the report"},
         true,
         nullptr},
        {"a text over 1 MiB",
         report_json("3 May", "", "", ""),
         &large,
         {"a crash"},
         {},
         false,
         "(the report's text cannot be read)"},
        {"no text",
         report_json("3 May", "", "", ""),
         nullptr,
         {"a crash"},
         {},
         false,
         "(the report's text cannot be read)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "2026-05-03_10-00-0" + std::to_string(n++);
        // Only this case's report may be listed, or the selection could land on one from an
        // earlier round.
        std::filesystem::remove_all(crashes());
        write_report(name, c.json, c.txt, 0);
        const auto app = page_app();
        gui.frame([&] { app->draw_frame(); });
        const std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
        for (const std::string& part : c.shown) EXPECT_TRUE(has(drawn, part)) << c.name << drawn;
        for (const std::string& part : c.not_shown) {
            EXPECT_FALSE(has(drawn, part)) << c.name << ": " << part;
        }
        // The notice and the text field exclude each other: the notice is there exactly when
        // unreadable is true, the field exactly when it is false.
        EXPECT_EQ(!test::ImGuiHarness::notices("unreadable").empty(), c.unreadable) << c.name;
        EXPECT_EQ(test::ImGuiHarness::children("##text").empty(), c.unreadable) << c.name;
        // The text is loaded even when the JSON is broken. A case with a null txt must name its
        // crash_text, since the other branch dereferences txt.
        EXPECT_EQ(app->crash_text, c.crash_text != nullptr ? c.crash_text : *c.txt) << c.name;
    }
}

TEST_F(CrashesPage, TheReportBoxScrollsSidewaysOverLongLines) {
    const std::string text = "Stack:\n  #0 " + std::string(400, 'x') + "\nend\n";
    write_report("2026-05-06_10-00-00", report_json("6 May", "", "", ""), &text, 0);
    const auto app = page_app();
    // ImGui measures a window's content from the frame before, so the sizes checked below need
    // more than one frame.
    gui.frames(3, [&] { app->draw_frame(); });
    ImGuiWindow* box = nullptr;  // the box itself, not the field's own region inside it
    for (ImGuiWindow* window : test::ImGuiHarness::children("text-box")) {
        // A nested child's name contains its parent's, so the search also finds the field's
        // region; "##text" in the name tells it apart.
        if (std::string_view(window->Name).find("##text") == std::string_view::npos) box = window;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->Flags & ImGuiWindowFlags_HorizontalScrollbar, 0);
    // The field is as wide as the longest line, so the box, not the field, scrolls to it.
    EXPECT_GT(box->ContentSize.x, box->Size.x);
    EXPECT_GT(box->ScrollMax.x, 0.0f);
}

TEST_F(CrashesPage, NoReportsAndNamesThatAreNotAscii) {
    const std::string text = "t";
    write_report("Absturz-\xC3\xA4", report_json("4 May", "", "", ""), &text, 0);
    const auto app = page_app();
    // The file is on disk, but its name holds a letter outside ASCII, so the snapshot leaves it
    // out and the page behaves as if the folder were empty.
    EXPECT_TRUE(app->snapshot->crash_reports.empty());
    const std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(has(drawn, "No crash reports.")) << drawn;
    EXPECT_FALSE(has(drawn, "4 May")) << drawn;
    EXPECT_EQ(app->selected_crash, "");
}

}  // namespace
}  // namespace trevn::manager

namespace trevn::manager {
namespace {

// Report files are written by the crash writer, but any bytes may stand there: the page reads
// and draws whatever it finds.
TEST_F(CrashesPage, SurvivesAnyBytesInTheReportFiles) {
    const std::string json = report_json("5 May", "\"sample-x\"", "summary \\\"quoted\\\"",
                                         "https://github.com/someone/x/issues", true);
    // A fixed seed gives the same sequence on each run, so the round number in a failure is enough
    // to find the bytes again.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return seed >> 8;
    };
    for (int round = 0; round < 60; ++round) {
        std::string bytes = json;
        const int changes = 1 + static_cast<int>(next() % 8);
        for (int i = 0; i < changes; ++i) {
            const std::size_t at = next() % bytes.size();
            switch (next() % 3) {
                case 0:
                    bytes[at] = static_cast<char>(next());
                    break;
                case 1:
                    // The position is always inside the string, and erase() stops at its end when
                    // fewer bytes are left than asked for.
                    bytes.erase(at, 1 + next() % 16);
                    break;
                default:
                    bytes.insert(at, std::string(1 + next() % 4, static_cast<char>(next())));
                    break;
            }
            // An empty string would make the next round's remainder a division by zero.
            if (bytes.empty()) bytes = "{";
        }
        std::string text(200, '\0');
        for (char& c : text) c = static_cast<char>(next());
        std::filesystem::remove_all(crashes());
        write_report("2026-05-05_10-00-00", bytes, &text, 0);
        const auto app = page_app();
        gui.frames(2, [&] { app->draw_frame(); });
        // The report stays listed and selected whatever its JSON has become, and its text comes
        // back byte for byte, zero bytes included.
        EXPECT_EQ(app->selected_crash, "2026-05-05_10-00-00") << round;
        EXPECT_EQ(app->crash_text, text) << round;
    }
}

}  // namespace
}  // namespace trevn::manager
