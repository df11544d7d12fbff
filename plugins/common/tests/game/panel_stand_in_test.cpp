// The overlay's stand-in in the game double under Wine, as the feature plugins' in-game tests
// use it: a plugin's panel written to the stand-in's data folder, a press on the main thread,
// the language and the colour rows as the environment asks.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::add_plugin;
using test::GameFolder;
using test::RunResult;
using test::source_lines;

struct PanelGame {
    GameFolder game;
    PanelGame() {
        add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
        const std::filesystem::path fixtures(wide_from_utf8(TREVN_TEST_PLUGINS));
        add_plugin(game, fixtures / L"trevn-overlay");
        add_plugin(game, fixtures / L"fixture-panel-user");
    }
    // The game runs until the log holds `until`.
    RunResult run(const std::vector<std::wstring>& environment, const std::wstring& until) const {
        return game.run(environment, L"--frames 8 --until \"" + until + L"\"");
    }
    std::string panel_file() const {
        return test::read_file(game.trevn() / L"data" / L"trevn-overlay" / L"panel-0.txt");
    }
};

TEST(PanelStandIn, ShowsAPluginsPanelAndPressesItsButtonOnTheMainThread) {
    PanelGame setup;
    // The panel appears with the main-phase plugins, which may come after frame 5 on a busy
    // machine: the press waits for it, and the game for the press.
    const RunResult run =
        setup.run({L"TREVN_TEST_PANEL_PRESS=Fixture panel#7@5", L"TREVN_TEST_PANEL_LANGUAGE=de"},
                  L"rows after the press");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::string log = setup.game.log();
    EXPECT_EQ(source_lines(log, "fixture-panel-user"),
              (std::vector<std::string>{"empty title: 1", "create: 0", "stride 31: 1",
                                        "rows without the colour: 0", "rows: 0", "callback: 0",
                                        "open: 0, is open 1", "stray handle: 1", "language de",
                                        "pressed row 7", "rows after the press: 0"}))
        << log;
    const std::vector<std::string> stand_in = source_lines(log, "trevn-overlay");
    EXPECT_EQ(std::count_if(stand_in.begin(), stand_in.end(),
                            [](const std::string& line) {
                                return line.rfind("panel press: 'Fixture panel' row 7 at frame ",
                                                  0) == 0;
                            }),
              1)
        << log;
    EXPECT_EQ(setup.panel_file(),
              "title Fixture panel\nopen 1\ntext 0: Pressed | yes\nbutton 7: Press me\n");
}

TEST(PanelStandIn, RefusesColourRowsWhenAsked) {
    PanelGame setup;
    const RunResult run = setup.run({L"TREVN_TEST_PANEL_NO_COLOUR=1"}, L"eu4.exe SHA-256");
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> lines = source_lines(setup.game.log(), "fixture-panel-user");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "rows: 1"), lines.end()) << setup.game.log();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "language en"), lines.end());
    EXPECT_EQ(setup.panel_file(),
              "title Fixture panel\nopen 1\ntext 0: Stockholm | 12\nbutton 7: Press me\n"
              "separator 0: \n");
}

}  // namespace
}  // namespace trevn
