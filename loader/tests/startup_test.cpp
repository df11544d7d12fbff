// Start-up in the stand-in game: Windows loads the built version.dll with eu4.exe, the
// loader takes the entry point, runs start-up and hands the thread back to the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::log_entries;
using test::RunResult;

const std::string kBanner = "info  [trevn] Trevn 1.27.0 (plugin API 2)";

std::vector<std::string> game_lines(const RunResult& run) {
    std::vector<std::string> lines;
    for (const std::string& line : test::split_lines(run.output)) {
        if (line.rfind("standin: ", 0) == 0) lines.push_back(line.substr(9));
    }
    return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line == wanted) return true;
    }
    return false;
}

// The game ran its own code to the end: frames, its imports, ExitProcess.
void expect_game_ran_normally(const RunResult& run) {
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    std::vector<std::string> lines = game_lines(run);
    EXPECT_TRUE(contains(lines, "entry bytes match the file")) << run.output;
    EXPECT_TRUE(contains(lines, "opened its own file")) << run.output;
    EXPECT_TRUE(contains(lines, "ran 3 frames")) << run.output;
    EXPECT_TRUE(contains(lines, "exit")) << run.output;
}

TEST(Startup, RunsBeforeTheGamesCodeAndTheGameThenRunsNormally) {
    GameFolder game;
    RunResult run = game.run();
    expect_game_ran_normally(run);
    std::string log = game.log();
    ASSERT_EQ(log.substr(0, 3), "\xEF\xBB\xBF") << run.output;
    std::vector<std::string> entries = log_entries(log);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), kBanner);
    // The game found the log already written when its own code began.
    std::vector<std::string> lines = game_lines(run);
    ASSERT_GE(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines[0], "game code starts");
    EXPECT_EQ(lines[1], "log at entry: " + std::to_string(entries.size()) + " lines");
}

TEST(Startup, WithoutATrevnFolderWritesNothing) {
    GameFolder game(L"eu4.exe", false);
    RunResult run = game.run();
    expect_game_ran_normally(run);
    EXPECT_FALSE(std::filesystem::exists(game.trevn()));
    EXPECT_TRUE(contains(game_lines(run), "log at entry: none"));
}

TEST(Startup, TrevnDisableOfExactlyOneStopsAfterTheBanner) {
    struct Case {
        std::wstring value;
        bool disables;
    };
    const Case cases[] = {{L"1", true}, {L"true", false}, {L"0", false}, {L"1 ", false}};
    for (const Case& c : cases) {
        GameFolder game;
        RunResult run = game.run({L"TREVN_DISABLE=" + c.value});
        expect_game_ran_normally(run);
        std::vector<std::string> entries = log_entries(game.log());
        const std::string disabled = "info  [trevn] TREVN_DISABLE=1: no plugins loaded";
        if (c.disables) {
            EXPECT_EQ(entries, (std::vector<std::string>{kBanner, disabled}));
        } else {
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(entries.front(), kBanner);
            EXPECT_FALSE(contains(entries, disabled));
        }
    }
}

TEST(Startup, KeepsThePreviousLog) {
    GameFolder game;
    expect_game_ran_normally(game.run());
    std::string first = game.log();
    ASSERT_FALSE(first.empty());
    expect_game_ran_normally(game.run({L"TREVN_DISABLE=1"}));
    EXPECT_EQ(test::read_file(game.trevn() / L"trevn.prev.log"), first);
    EXPECT_EQ(log_entries(game.log()).back(), "info  [trevn] TREVN_DISABLE=1: no plugins loaded");
}

TEST(Startup, OtherExecutablesRunStartUpOnlyWithTrevnAnyExeExactlyOne) {
    struct Case {
        std::vector<std::wstring> environment;
        bool starts_up;
    };
    const Case cases[] = {{{L"TREVN_ANY_EXE=1"}, true},
                          {{}, false},
                          {{L"TREVN_ANY_EXE=0"}, false},
                          {{L"TREVN_ANY_EXE=true"}, false},
                          {{L"TREVN_ANY_EXE=11"}, false}};
    for (const Case& c : cases) {
        GameFolder game(L"mygame.exe");
        RunResult run = game.run(c.environment);
        expect_game_ran_normally(run);
        bool has_log = std::filesystem::exists(game.trevn() / L"trevn.log");
        EXPECT_EQ(has_log, c.starts_up);
        if (has_log) {
            EXPECT_EQ(log_entries(game.log()).front(), kBanner);
        }
    }
}

}  // namespace
}  // namespace trevn
