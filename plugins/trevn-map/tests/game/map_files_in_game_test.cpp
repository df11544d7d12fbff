// Map modes of mods' rule files in the game double under Wine: the built loader loads
// trevn-game and trevn-map; the user folder holds the sample mod and a second mod that defines
// `religions` again. The double plays its map-files script: a campaign in which the first file
// mode's button is clicked; while the double waits, the test edits that mode's rule file, and
// the next month paints the edited colours.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

TEST(MapFilesInTheGame, RuleFileModesArePaintedAndReadAgainWhenEdited) {
    GameFolder game;
    test::TempFolder user;
    add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_MAP_PLUGIN)));
    std::filesystem::copy(std::filesystem::path(wide_from_utf8(TREVN_SAMPLE_USER)), user.path,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    write_text(user.path / L"dlc_load.json",
               "{\"enabled_mods\":[\"mod/sample_mod.mod\",\"mod/second.mod\"]}");
    write_text(user.path / L"mod" / L"second.mod", "name=\"Second\"\npath=\"mod/second\"\n");
    write_text(user.path / L"mod" / L"second" / L"trevn" / L"map_modes" / L"again.txt",
               "\n\nreligions = { label = Again rule = { always = yes color = { 1 1 1 } label = "
               "A } }\n");
    const std::filesystem::path owners =
        user.path / L"mod" / L"sample_mod" / L"trevn" / L"map_modes" / L"owners.txt";

    // While the double waits, Sweden's colour of the shown mode changes.
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        const std::filesystem::path folder = game.exe.parent_path();
        while (!stop && !std::filesystem::exists(folder / L"map-files.waiting")) Sleep(10);
        if (stop) return;
        std::string text = test::read_file(owners);
        const size_t at = text.find("30 90 170");
        if (at != std::string::npos) text.replace(at, 9, "200 200 0");
        // Saved whole, as an editor does: the plugin may read the file at any moment.
        test::save_whole(owners, text);
        write_text(folder / L"map-files.go", "");
    });
    // The double's script follows the plugin's worker, however slow; the run lasts until the
    // plugin counted its paints at the end of the campaign.
    const RunResult run = game.run({},
                                   L"--frames 10 --script map-files --until \"tooltips of plugin "
                                   L"modes\" \"-userdir=" +
                                       user.path.wstring() + L"\"");
    stop = true;
    editor.join();
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::string log = game.log();
    const std::vector<std::string> map = test::double_map_lines(run);

    // The modes of the files, the fault and the second definition in trevn.log.
    const std::vector<std::string> lines = source_lines(log, "trevn-map");
    const auto logged = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(
        logged("map mode file Sample mod/trevn/map_modes/broken.txt:4: tab is 1, 2, 3 or 4"))
        << log;
    EXPECT_TRUE(
        logged("mode trevn-map.owners from Sample mod/trevn/map_modes/owners.txt borrows "
               "map mode 80 (tab 4, 3 rules)"))
        << log;
    EXPECT_TRUE(
        logged("mode trevn-map.religions from Sample mod/trevn/map_modes/religions.txt "
               "borrows map mode 81 (tab 2, 2 rules)"))
        << log;
    EXPECT_TRUE(
        logged("map mode file Second/trevn/map_modes/again.txt:3: religions is defined "
               "earlier; this one is left out"))
        << log;

    // The owners mode on tab 4, clicked and painted; then painted again with the edited colour
    // at the month.
    EXPECT_TRUE(std::find(map.begin(), map.end(), "tab 4 buttons 5 6 7 8 9 52 61 53 18 62 28 80") !=
                map.end())
        << run.output;
    EXPECT_TRUE(std::find(map.begin(), map.end(), "a rule file was edited") != map.end())
        << run.output;
    // Its first frame shows the game's colours until the rules' arrive; the month repaints.
    const std::string rules = "mode 80 painted 1 #1E5AAA 2 #1E5AAA 3 #23379B 4 #23379B 5 #5A7DA0";
    const std::string edited = "mode 80 painted 1 #C8C800 2 #C8C800 3 #23379B 4 #23379B 5 #5A7DA0";
    const auto at = [&](const std::string& line) {
        return static_cast<size_t>(std::find(map.begin(), map.end(), line) - map.begin());
    };
    EXPECT_LT(at(rules), at("a rule file was edited")) << run.output;
    EXPECT_LT(at("a rule file was edited"), at(edited)) << run.output;
    EXPECT_LT(at(edited), map.size()) << run.output;
    // Both registered modes take the rules read again.
    EXPECT_TRUE(logged("map mode files changed: the rules of 2 mode(s) read again")) << log;
    EXPECT_TRUE(std::find(map.begin(), map.end(), "tooltip 'Stockholm\\nSweden'") != map.end())
        << run.output;
}

}  // namespace
}  // namespace trevn
