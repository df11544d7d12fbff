// A big and hostile playset in the game double under Wine, with every standard plugin as the
// package stages it: dlc_load.json lists 100,000 mods (one of them twice), and the first mod's
// trevn/map_modes folder holds more files than the map plugin looks at. The double plays its
// big-playset script (ready once the loader's main phase is done, a campaign that shows the
// mod's first map mode, a day a frame into the next month) and times its own frames: none may
// stall the game, the ready handlers must end well within a second, and trevn.log must name
// every cap the playset runs into.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// dlc_load.json's entries: the big mod, the same again, then mods without descriptors. Their
// names are short ("1", "2", ...) so that all 100,000 fit in the 1 MiB the readers take of
// dlc_load.json.
constexpr int kPlaysetEntries = 100000;
// The user folder: the playset and the big mod's descriptor. The mod's folder, with its 16,400
// rule files (each a mode of its own, just past the entries of a folder the map plugin looks
// at), is written at build time, where making them costs a few seconds rather than most of a
// minute under Wine; the descriptor names it by its full path, as the game's launcher names a
// workshop mod.
void make_user_folder(const std::filesystem::path& user) {
    std::string playset = "{\"enabled_mods\":[\"mod/big.mod\",\"mod/big.mod\"";
    for (int i = 1; i <= kPlaysetEntries - 2; ++i) playset += ",\"" + std::to_string(i) + "\"";
    playset += "]}";
    ASSERT_LT(playset.size(), 1048576u);
    test::write_file(user / L"dlc_load.json", playset);
    const std::filesystem::path mod(wide_from_utf8(TREVN_BIG_PLAYSET_MOD));
    ASSERT_TRUE(std::filesystem::exists(mod / L"made")) << "the build writes " << mod.string();
    std::string path = utf8_from_wide(mod.wstring());
    std::replace(path.begin(), path.end(), '\\', '/');
    test::write_file(user / L"mod" / L"big.mod", "name=\"Big mod\"\npath=\"" + path + "\"\n");
}

// The double's "frame times: longest X us in frame N of M besides the ready frame, most
// processor time P us in frame K; ready frame Z us, its ready call Y us in frame R".
struct FrameTimes {
    bool found = false;
    double longest_us = 0;
    int longest_frame = 0;
    int frames = 0;
    double most_cpu_us = 0;
    int most_cpu_frame = 0;
    double ready_frame_us = 0;
    double ready_us = 0;
    int ready_frame = 0;
};

FrameTimes frame_times(const RunResult& run) {
    FrameTimes times;
    for (const std::string& line : test::split_lines(run.output)) {
        if (std::sscanf(line.c_str(),
                        "standin: frame times: longest %lf us in frame %d of %d besides the "
                        "ready frame, most processor time %lf us in frame %d; ready frame %lf "
                        "us, its ready call %lf us in frame %d",
                        &times.longest_us, &times.longest_frame, &times.frames, &times.most_cpu_us,
                        &times.most_cpu_frame, &times.ready_frame_us, &times.ready_us,
                        &times.ready_frame) == 8) {
            times.found = true;
        }
    }
    return times;
}

TEST(BigPlaysetInTheGame, NoFrameStallsAndTheLogNamesEveryCap) {
    GameFolder game;
    test::TempFolder user;
    const std::vector<std::string> ids =
        test::add_plugins_below(game, std::filesystem::path(wide_from_utf8(TREVN_STAGED_PLUGINS)));
    ASSERT_EQ(ids.size(), 8u);
    make_user_folder(user.path);
    if (HasFatalFailure()) return;

    // The script ends the game itself (the frame count is no limit); it gives up a step after
    // two minutes of waiting.
    const RunResult run =
        test::run_program(game.exe,
                          L"--frames 1000000 --script big-playset --frame-times \"-userdir=" +
                              user.path.wstring() + L"\"",
                          {}, 600000);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::string log = game.log();

    // The whole script played: the mod's first mode shown, then a month passed.
    const std::vector<std::string> output = test::split_lines(run.output);
    const auto said = [&](const std::string& line) {
        return std::find(output.begin(), output.end(), "standin: " + line) != output.end();
    };
    EXPECT_TRUE(said("playset: 25 days passed, into December")) << run.output;
    EXPECT_TRUE(said("the application left its main loop")) << run.output;
    EXPECT_NE(log.find("mode trevn-map.m00000 from Big mod/trevn/map_modes/m00000.txt borrows "
                       "map mode 80 (tab 4, 1 rules)"),
              std::string::npos)
        << log;
    const std::vector<std::string> map = test::double_map_lines(run);
    EXPECT_NE(std::find(map.begin(), map.end(), "current mode 80"), map.end()) << run.output;
    EXPECT_TRUE(std::any_of(map.begin(), map.end(), [](const std::string& line) {
        return line.rfind("mode 80 painted 1 #0A141E", 0) == 0;
    })) << run.output;

    // No frame of play stalls the game: at most 100 ms of the main thread's processor time in
    // any frame (about 20-40 ms by the clock on a quiet machine), and none over a second by
    // the clock, which a wait for files or a lock would show; on a busy machine a frame can
    // wait 100 ms for a processor, which is the machine's time, not the game's. The frame in
    // which it becomes ready (where the ready handlers may wait a moment for the rule files)
    // ends well within a second.
    const FrameTimes times = frame_times(run);
    ASSERT_TRUE(times.found) << run.output;
    EXPECT_LT(times.most_cpu_us, 100000.0) << "frame " << times.most_cpu_frame << "\n"
                                           << run.output;
    EXPECT_LT(times.longest_us, 1000000.0) << "frame " << times.longest_frame << "\n" << run.output;
    EXPECT_LT(times.ready_frame_us, 1000000.0) << run.output;
    EXPECT_LE(times.ready_us, times.ready_frame_us) << run.output;
    std::printf(
        "longest frame %.1f ms (frame %d of %d), most processor time %.1f ms (frame %d), ready "
        "frame %.1f ms (ready call %.1f ms)\n",
        times.longest_us / 1000, times.longest_frame, times.frames, times.most_cpu_us / 1000,
        times.most_cpu_frame, times.ready_frame_us / 1000, times.ready_us / 1000);

    // Every cap that was reached, named in trevn.log: the loader's playset, the map plugin's
    // playset, folder entries, rule files of a mod and modes offered.
    for (const std::string& line : {
             std::string("dlc_load.json lists mods again 1 time(s); each mod is looked at once, "
                         "where it is first listed"),
             std::string("dlc_load.json enables more than 2048 mods; only the first 2048 are "
                         "looked at for plugins, 97951 more are left out"),
             std::string("\u2026 and 2042 more mods without a descriptor"),
             std::string("map mode file dlc_load.json: only the first 2048 enabled mods are "
                         "read; 97951 more are left out"),
             std::string("map mode file Big mod/trevn/map_modes: more than 16384 entries; the "
                         "rest are not looked at"),
             std::string("map mode file Big mod/trevn/map_modes: only the first 256 rule files "
                         "by name are read; "),
             std::string("map mode files: only the first 64 modes are offered to the registry; "
                         "192 more are left out, from m00064 on"),
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

}  // namespace
}  // namespace trevn
