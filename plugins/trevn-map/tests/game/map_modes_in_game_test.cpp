// trevn-map in the game double under Wine: the built loader loads trevn-game, the overlay's
// stand-in, Oru's stand-in, trevn-map and a plugin with a map mode, and the double plays its
// map-modes script: a campaign in which the plugin's mode is shown, its button clicked, a
// province hovered, the mode put on the quick bar and the political map picked again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/test_support.h"
#include "plugins/trevn-map/tests/game/double_map_lines.h"

namespace trevn {
namespace {

using test::add_plugin;
using test::GameFolder;
using test::RunResult;
using test::source_lines;

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

size_t position(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

struct MapGame {
    GameFolder game;
    test::TempFolder user;

    // With another program's eu4agent.dll, loaded by an early plugin, in place of Oru.
    explicit MapGame(bool eu4agent) {
        const std::filesystem::path fixtures(wide_from_utf8(TREVN_TEST_PLUGINS));
        add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
        add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_MAP_PLUGIN)));
        add_plugin(game, fixtures / L"trevn-overlay");
        add_plugin(game, fixtures / L"fixture-map-mode");
        add_plugin(game, fixtures / (eu4agent ? L"fixture-eu4agent" : L"oru"));
    }
    RunResult run() const {
        return game.run({L"TREVN_TEST_ORU_UTF8=1"},
                        L"--frames 17 --script map-modes --until \"eu4.exe SHA-256\" \"-userdir=" +
                            user.path.wstring() + L"\"");
    }
};

TEST(MapModesInTheGame, APluginModeGetsItsButtonColoursTooltipAndLegend) {
    MapGame setup(false);
    const RunResult run = setup.run();
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::string log = setup.game.log();
    const std::vector<std::string> map = test::double_map_lines(run);

    // The game's eleven buttons of tab 4, then the plugin's, with its name, tooltip and sprite
    // in the game's text (UTF-8, as Oru's stand-in says).
    EXPECT_TRUE(has(map, "tab 4 buttons 5 6 7 8 9 52 61 53 18 62 28 80")) << run.output;
    EXPECT_TRUE(has(map,
                    "button 80: 'Sample \\xE2\\x80\\x93 relief', 'The fixture's colours, "
                    "province by province', GFX_mapmode_sample"))
        << run.output;
    // Shown in the session's first frame through the game's own call, then painted with the
    // plugin's colours over the political map (the Baltic Sea is left to it).
    const std::string political =
        "mode 1 painted 1 #1F5FA8 2 #1F5FA8 3 #23369B 4 #23369B 5 #5A7DA0";
    const std::string painted = "mode 80 painted 1 #C83232 2 #32C832 3 #3232C8 4 #C8C832 5 #5A7DA0";
    EXPECT_LT(position(map, political), position(map, "current mode 80")) << run.output;
    EXPECT_LT(position(map, "current mode 80"), position(map, painted)) << run.output;
    // The tooltip: the game's text only in the first frame the mouse rests on Stockholm, the
    // plugin's line from the next one on.
    const size_t bare = position(map, "tooltip 'Stockholm'");
    EXPECT_LT(bare, map.size()) << run.output;
    EXPECT_EQ(position(map, "tooltip 'Stockholm\\nSample \\xE2\\x80\\x93 province 1'"), bare + 1)
        << run.output;
    // The quick bar keeps the mode's button; the saved settings do not name its number.
    EXPECT_TRUE(has(map, "quick bar buttons 1 3 2 80")) << run.output;
    EXPECT_TRUE(has(map, "settings saved with the quick bar 1 3 2")) << run.output;
    EXPECT_TRUE(has(map, "tooltip 'Stockholm\\nOwner: SWE'")) << run.output;

    // The user folder holds no map mode files, but on a busy machine their reading can
    // outlast ready's wait, and the plugin says so; nothing here waits for that reading.
    std::vector<std::string> plugin = source_lines(log, "trevn-map");
    std::erase(plugin,
               "map mode files: still being read after 250 ms; their modes are registered when "
               "the reading ends");
    ASSERT_GE(plugin.size(), 3u) << log;
    EXPECT_EQ(plugin[0],
              "service trevn-map.modes v1: 13 numbers to lend, text in UTF-8; events "
              "trevn-map.shown, trevn-map.hidden");
    EXPECT_EQ(plugin[1], "mode fixture-map-mode.sample borrows map mode 80 (tab 4)");
    EXPECT_EQ(plugin[2].rfind("session 1 ended: ", 0), 0u) << plugin[2];
    EXPECT_EQ(
        source_lines(log, "fixture-map-mode"),
        (std::vector<std::string>{"register: 0", "map mode 80: fixture-map-mode.sample",
                                  "legend: 0", "show before a session: 8", "colours: 0", "show: 0",
                                  "trevn-map.shown fixture-map-mode.sample (shown now: this mode)",
                                  "trevn-map.hidden fixture-map-mode.sample (shown now: none)"}))
        << log;
    const std::vector<std::string> entries = test::log_entries(log);
    EXPECT_TRUE(has(entries, "info  [trevn] trevn-map: 17 symbol(s) verified")) << log;
    for (const std::string& entry : entries) {
        EXPECT_EQ(entry.rfind("WARN", 0), std::string::npos) << entry;
        EXPECT_EQ(entry.rfind("ERROR", 0), std::string::npos) << entry;
    }
    // The legend's window, closed again once the political map was picked.
    EXPECT_EQ(test::read_file(setup.game.trevn() / L"data" / L"trevn-overlay" / L"panel-0.txt"),
              "title Sample \xE2\x80\x93 relief\nopen 0\ncolour 0: Low #C83232\n"
              "colour 0: Middle #32C832\ncolour 0: High #3232C8\n");
}

TEST(MapModesInTheGame, WithEu4agentLoadedEarlyTheMapStaysTheGames) {
    MapGame setup(true);
    const RunResult run = setup.run();
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::string log = setup.game.log();
    const std::vector<std::string> map = test::double_map_lines(run);
    EXPECT_TRUE(has(map, "tab 4 buttons 5 6 7 8 9 52 61 53 18 62 28")) << run.output;
    EXPECT_TRUE(has(map, "tab 4 has no plugin button")) << run.output;
    EXPECT_TRUE(has(map, "settings saved with the quick bar 1 3 2 1")) << run.output;
    EXPECT_EQ(source_lines(log, "fixture-eu4agent"),
              std::vector<std::string>{"eu4agent.dll: loaded"});
    EXPECT_EQ(source_lines(log, "trevn-map"),
              (std::vector<std::string>{
                  "eu4agent.dll is loaded: it hooks the same map mode functions and numbers, so "
                  "trevn-map installs no hooks and refuses plugin modes",
                  "register_mode fixture-map-mode.sample: refused, another loader of map modes "
                  "runs (eu4agent.dll)"}))
        << log;
    EXPECT_EQ(source_lines(log, "fixture-map-mode"), std::vector<std::string>{"register: 9"})
        << log;
}

}  // namespace
}  // namespace trevn
