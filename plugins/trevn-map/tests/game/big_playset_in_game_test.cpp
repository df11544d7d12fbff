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
// The big mod's rule files: just past the 16,384 entries of a folder the map plugin looks at
// (and so past its 256 rule files of a mod and 64 modes offered to the registry), the smallest
// count that reaches every cap of one folder; a folder of 100,000 costs the reading no more,
// since it stops at the cap. Wine makes each new file of a folder a little slower than the one
// before: these take most of the test's time (about 50 s on a busy machine), 100,000 would take
// far too long.
constexpr int kRuleFiles = 16400;

// Written with the system's calls: a standard stream per file would cost more.
bool write_small_file(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(file);
    return ok;
}

std::string padded(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%05d", number);
    return text;
}

// The user folder: the playset and the big mod with its rule files, each a mode of its own.
void make_user_folder(const std::filesystem::path& user) {
    std::string playset = "{\"enabled_mods\":[\"mod/big.mod\",\"mod/big.mod\"";
    for (int i = 1; i <= kPlaysetEntries - 2; ++i) playset += ",\"" + std::to_string(i) + "\"";
    playset += "]}";
    ASSERT_LT(playset.size(), 1048576u);
    test::write_file(user / L"dlc_load.json", playset);
    test::write_file(user / L"mod" / L"big.mod", "name=\"Big mod\"\npath=\"mod/big\"\n");
    const std::filesystem::path folder = user / L"mod" / L"big" / L"trevn" / L"map_modes";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kRuleFiles; ++i) {
        const std::string name = "m" + padded(i);
        const std::string text = name + " = { label = \"Mode " + padded(i) +
                                 "\" rule = { always = yes color = { 10 20 30 } label = All } }\n";
        ASSERT_TRUE(write_small_file((folder / (name + ".txt")).wstring(), text)) << name;
    }
}

// The double's "frame times: longest X us in frame N of M besides the ready frame; ready frame
// Z us, its ready call Y us in frame R".
struct FrameTimes {
    bool found = false;
    double longest_us = 0;
    int longest_frame = 0;
    int frames = 0;
    double ready_frame_us = 0;
    double ready_us = 0;
    int ready_frame = 0;
};

FrameTimes frame_times(const RunResult& run) {
    FrameTimes times;
    for (const std::string& line : test::split_lines(run.output)) {
        if (std::sscanf(line.c_str(),
                        "standin: frame times: longest %lf us in frame %d of %d besides the "
                        "ready frame; ready frame %lf us, its ready call %lf us in frame %d",
                        &times.longest_us, &times.longest_frame, &times.frames,
                        &times.ready_frame_us, &times.ready_us, &times.ready_frame) == 6) {
            times.found = true;
        }
    }
    return times;
}

TEST(BigPlaysetInTheGame, NoFrameStallsAndTheLogNamesEveryCap) {
    GameFolder game;
    test::TempFolder user;
    std::vector<std::string> ids;
    for (const std::filesystem::directory_entry& folder : std::filesystem::directory_iterator(
             std::filesystem::path(wide_from_utf8(TREVN_STAGED_PLUGINS)))) {
        if (!folder.is_directory()) continue;
        add_plugin(game, folder.path());
        ids.push_back(utf8_from_wide(folder.path().filename().wstring()));
    }
    ASSERT_EQ(ids.size(), 8u);
    const ULONGLONG making = GetTickCount64();
    make_user_folder(user.path);
    if (HasFatalFailure()) return;
    std::printf("the user folder made in %.1f s\n", (GetTickCount64() - making) / 1000.0);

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

    // No frame of play stalls the game; the frame in which it becomes ready (where the ready
    // handlers may wait a moment for the rule files) ends well within a second.
    const FrameTimes times = frame_times(run);
    ASSERT_TRUE(times.found) << run.output;
    EXPECT_LT(times.longest_us, 100000.0) << "frame " << times.longest_frame << "\n" << run.output;
    EXPECT_LT(times.ready_frame_us, 1000000.0) << run.output;
    EXPECT_LE(times.ready_us, times.ready_frame_us) << run.output;
    std::printf(
        "longest frame %.1f ms (frame %d of %d), ready frame %.1f ms (ready call %.1f ms)\n",
        times.longest_us / 1000, times.longest_frame, times.frames, times.ready_frame_us / 1000,
        times.ready_us / 1000);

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
