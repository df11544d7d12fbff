// The script-errors window in the game double under Wine: the built loader loads trevn-game,
// the overlay's stand-in and the log throttle with its panel on; the double logs one line of
// each kind of script error; the stand-in writes the window's rows and presses its buttons; a
// vscode:// handler of the test's own, registered in the prefix, writes the link it was given.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/test_support.h"
#include "plugins/trevn-log-throttle/tests/link_handler_key.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;
using test::source_lines;

constexpr std::uint64_t kMessageLine = (4ull << 56) | 1;  // the table's first row
constexpr std::uint64_t kOpen = 5ull << 56;
constexpr std::uint64_t kCopy = 6ull << 56;
constexpr std::uint64_t kNothing = 9ull << 56;  // an action the window does not have

// The line is selected once the panel exists; "Open in VS Code" is pressed until the window
// has found the file (a press before that does nothing), then "Copy the path and line"; a
// last press of nothing ends the game once the window has shown what the copy said.
const std::vector<std::pair<std::uint64_t, int>> kPresses = {
    {kMessageLine, 10}, {kOpen, 60}, {kOpen, 120}, {kOpen, 200}, {kCopy, 240}, {kNothing, 280}};
const std::wstring kLastPress = L"row " + std::to_wstring(kNothing) + L" at frame";

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The game folder with the three plugins and events/ as the game's layer; the user folder
// with a playset of two mods, the second replacing missions/.
struct ScriptErrorsGame {
    GameFolder game;
    test::TempFolder user;
    test::TempFolder out;

    ScriptErrorsGame() {
        test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
        test::add_plugin(
            game, std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) / L"trevn-overlay");
        test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_LOG_THROTTLE_PLUGIN)));
        const std::filesystem::path root = game.exe.parent_path();
        std::filesystem::create_directories(root / L"events");
        test::write_file(root / L"events" / L"a.txt",
                         "namespace = test\nprovince_event = {\n\tid = test.1\n}\n");
        std::filesystem::create_directories(user.path / L"mod" / L"first" / L"missions");
        std::filesystem::create_directories(user.path / L"mod" / L"second" / L"missions");
        test::write_file(user.path / L"dlc_load.json",
                         "{\"enabled_mods\":[\"mod/first.mod\",\"mod/second.mod\"]}");
        test::write_file(user.path / L"mod" / L"first.mod", "name=\"First\"\npath=\"mod/first\"\n");
        test::write_file(user.path / L"mod" / L"second.mod",
                         "name=\"Second\"\nreplace_path=\"missions\"\npath=\"mod/second\"\n");
        test::write_file(user.path / L"mod" / L"first" / L"missions" / L"m.txt",
                         "m = { save_event_target_as = my_target }\n");
        test::write_file(user.path / L"mod" / L"second" / L"missions" / L"m.txt",
                         "m = { owner = ABC }\n");
    }
    RunResult run(const std::vector<std::wstring>& environment, const std::wstring& until) const {
        std::vector<std::wstring> all = {L"TREVN_TREVN_LOG_THROTTLE_PANEL=1"};
        all.insert(all.end(), environment.begin(), environment.end());
        return game.run(all, L"--frames 8 --script script-errors --until \"" + until +
                                 L"\" \"-userdir=" + user.path.wstring() + L"\"");
    }
    std::vector<std::string> rows() const {
        return test::split_lines(
            test::read_file(game.trevn() / L"data" / L"trevn-overlay" / L"panel-0.txt"));
    }
};

std::wstring presses(const std::vector<std::pair<std::uint64_t, int>>& list) {
    std::wstring text = L"TREVN_TEST_PANEL_PRESS=";
    for (const auto& [row, frame] : list) {
        if (text.back() != L'=') text += L";";
        text += L"Script errors#" + std::to_wstring(row) + L"@" + std::to_wstring(frame);
    }
    return text;
}

TEST(ScriptErrorsInTheGame, TheWindowShowsTheErrorsAndOpensTheFileAtItsLine) {
    ScriptErrorsGame setup;
    const std::filesystem::path link_file = setup.out.path / L"link.txt";
    const log_throttle::testing::LinkHandler handler(
        L"vscode", wide_from_utf8(TREVN_TEST_LINK_HANDLER), link_file.wstring());
    ASSERT_TRUE(handler.registered());
    const RunResult run = setup.run({presses(kPresses)}, kLastPress);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::string log = setup.game.log();
    const std::vector<std::string> lines = source_lines(log, "trevn-log-throttle");
    EXPECT_TRUE(has(lines,
                    "the script errors panel is on: it counts every message of the "
                    "throttled logs from now on"))
        << log;

    const std::vector<std::string> rows = setup.rows();
    const std::string all = ::testing::PrintToString(rows);
    EXPECT_EQ(rows.size() > 2 ? rows[0] : "", "title Script errors") << all;
    EXPECT_TRUE(has(rows, "text 0: Messages | 9, 9 times")) << all;
    EXPECT_TRUE(has(rows,
                    "button 216172782113783808: v With a file and line: 1 message, 1 "
                    "time, 1 new"))
        << all;
    EXPECT_TRUE(has(rows,
                    "button 216172782113783815: > Files the game could not open or check: "
                    "1 message, 1 time, 1 new"))
        << all;
    // Script errors, event targets, localisation, interface, graphics: each has its heading.
    for (const std::uint64_t group : {1, 2, 3, 4, 5}) {
        const std::string prefix = "button " + std::to_string((3ull << 56) | group) + ": > ";
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const std::string& row) { return row.rfind(prefix, 0) == 0; }))
            << group << " " << all;
    }
    EXPECT_TRUE(has(rows,
                    "button 288230376151711745:     v * 1  events/a.txt:12: Unknown effect "
                    "in file: events/a.txt line: 12, Context: \"province even..."))
        << all;
    EXPECT_TRUE(has(rows,
                    "text 0:         Game code | [effect.cpp:310], the game's C++ code, "
                    "not a mod's file"))
        << all;
    EXPECT_TRUE(has(rows, "text 0:         File | events/a.txt:12 in game")) << all;
    EXPECT_TRUE(has(rows, "button 504403158265495552:         Find 'test.1' in events")) << all;

    // The handler got the link of the game's file at its line.
    std::string link;
    test::wait_until([&] { return test::read_written_file(link_file, link); });
    std::string expected = "vscode://file/";
    for (const char c :
         utf8_from_wide((setup.game.exe.parent_path() / L"events" / L"a.txt").wstring())) {
        expected += c == '\\' ? '/' : c;
    }
    EXPECT_EQ(link, expected + ":12") << log;
    // The path and line went to the clipboard of the display the tests run on.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
        return row.rfind("text 0: Copied ", 0) == 0 && row.size() > 3 &&
               row.compare(row.size() - 3, 3, ":12") == 0;
    })) << all;
}

}  // namespace
}  // namespace trevn
