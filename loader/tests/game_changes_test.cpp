// Plugins change the stand-in game every way the registry offers, the session gate takes
// gameplay plugins out of an ironman session, settings reach plugins, and the exit work runs
// when the game calls ExitProcess.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/fixture_plugins.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::add_fixture;
using test::add_plugin;
using test::contains;
using test::GameFolder;
using test::RunResult;

size_t count_prefix(const std::vector<std::string>& entries, const std::string& prefix) {
    return std::count_if(entries.begin(), entries.end(),
                         [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
}

// The stand-in's lines that show the places plugins change.
std::vector<std::string> sites_lines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& line : test::split_lines(output)) {
        if (line.find(" sites: ") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

TEST(GameChanges, EveryKindActsInTheGameAndGoesWhenRemoved) {
    GameFolder game;
    add_fixture(game, "fixture-kinds");
    const RunResult run = game.run({}, L"--frames 6");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> sites = sites_lines(run.output);
    ASSERT_GE(sites.size(), 2u) << run.output;
    EXPECT_EQ(sites.front(),
              "standin: frame 1 sites: motto 'Patched motto!!', call 502, slot 43, block 7");
    // Taken out in the third frame from inside the redirected call.
    EXPECT_EQ(sites.back(),
              "standin: frame 4 sites: motto 'Trevn stand-in!', call 2, slot 3, block 1101");
    const std::vector<std::string> entries = test::log_entries(game.log());
    EXPECT_TRUE(contains(entries,
                         "info  [fixture-kinds] patch 0, block 0, redirect 0, swap 0, "
                         "import 0"))
        << game.log();
    // The game opened its own file through the replaced import.
    EXPECT_EQ(count_prefix(entries,
                           "info  [fixture-kinds] removed its changes: 0 0 0 0 0; "
                           "CreateFileW passed "),
              1u)
        << game.log();
    EXPECT_EQ(count_prefix(entries,
                           "info  [fixture-kinds] removed its changes: 0 0 0 0 0; "
                           "CreateFileW passed 0 "),
              0u)
        << game.log();
}

// The exit work runs from the replaced ExitProcess, once: the call counts, and the start
// marker of a start that ended before the game was ready put back as it was.
TEST(GameChanges, ExitProcessRunsTheExitWorkOnce) {
    GameFolder game;
    add_fixture(game, "fixture-kinds");
    test::write_file(game.trevn() / L"trevn.toml", "profile = true\n");
    const std::filesystem::path marker =
        game.trevn() / L"data" / L"trevn" / L"unfinished-starts.txt";
    test::write_file(marker, "1\n");
    const RunResult run = game.run({}, L"--frames 5");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    EXPECT_TRUE(contains(entries,
                         "info  [trevn] profile = true: calls per change are counted "
                         "and written here when the game exits"))
        << game.log();
    EXPECT_EQ(count_prefix(entries, "WARN  [trevn] cannot replace the game's ExitProcess"), 0u);
    EXPECT_EQ(count_prefix(entries, "info  [trevn] call counters at exit"), 1u) << game.log();
    const std::vector<std::string> tail(entries.end() - std::min<size_t>(entries.size(), 3),
                                        entries.end());
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_EQ(tail[0], "info  [trevn] call counters at exit (profile = true): 2 counted change(s)");
    EXPECT_EQ(tail[1].rfind("info  [fixture-kinds] calls: block replacement rva 0x", 0), 0u)
        << tail[1];
    EXPECT_NE(tail[1].find(" (8 B) [block]: 2 calls"), std::string::npos) << tail[1];
    EXPECT_EQ(tail[2].rfind("info  [fixture-kinds] calls: call redirect rva 0x", 0), 0u) << tail[2];
    EXPECT_NE(tail[2].find(" [call_site]: 3 calls"), std::string::npos) << tail[2];
    EXPECT_EQ(test::read_file(marker), "1\n");
}

TEST(GameChanges, AnIronmanSessionSuspendsAGameplayPluginUntilItEnds) {
    struct Case {
        const char* trevn_toml;
        bool rules_allowed;
    };
    const Case cases[] = {
        {"allow_ironman = [\"fixture-opt-in.rules\"]\n", true},
        {"", false},
    };
    for (const Case& c : cases) {
        GameFolder game;
        // The game plugin as the build staged it, in the game double's default script: an
        // ironman session (the second) starts in the game's frame 9 and ends in frame 11.
        add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
        for (const char* id : {"fixture-gameplay", "fixture-opt-in"}) add_fixture(game, id);
        test::write_file(game.trevn() / L"trevn.toml", c.trevn_toml);
        const RunResult run = game.run({}, L"--frames 14");
        ASSERT_TRUE(run.finished) << run.output;
        const std::vector<std::string> entries = test::log_entries(game.log());
        const std::string all = game.log();
        const std::string gameplay = "info  [fixture-gameplay] ";
        const std::string rules = "info  [fixture-opt-in.rules] ";
        EXPECT_TRUE(contains(entries, "info  [trevn-game] session 2 started (ironman)")) << all;
        // The hook of the refused plugin stops for the session (the stand-in's frame function
        // runs before the game's frame in which the session starts or ends).
        for (const char* frame : {"1", "2", "8", "9", "12", "13", "14"}) {
            EXPECT_TRUE(contains(entries, gameplay + "gameplay frame " + frame)) << frame << all;
        }
        for (const char* frame : {"10", "11"}) {
            EXPECT_FALSE(contains(entries, gameplay + "gameplay frame " + frame)) << frame << all;
            EXPECT_EQ(contains(entries, rules + "rules frame " + frame), c.rules_allowed)
                << frame << all;
        }
        EXPECT_TRUE(contains(entries, gameplay + "trevn.suspended")) << all;
        EXPECT_TRUE(contains(entries, gameplay + "trevn.resumed")) << all;
        EXPECT_EQ(contains(entries, rules + "trevn.suspended"), !c.rules_allowed) << all;
        EXPECT_TRUE(contains(entries, gameplay +
                                          "suspended: affects gameplay and its plugin.toml does "
                                          "not offer allow_ironman = \"opt-in\" (ironman); 1 "
                                          "change(s) out of the game"))
            << all;
        EXPECT_EQ(contains(entries, rules + "stays active: the player allows it in ironman"),
                  c.rules_allowed)
            << all;
        EXPECT_EQ(
            contains(entries, rules + "suspended: affects gameplay and is not allowed in ironman "
                                      "(add it to allow_ironman in trevn.toml); 1 change(s) out "
                                      "of the game"),
            !c.rules_allowed)
            << all;
        EXPECT_TRUE(contains(entries, "info  [trevn] game session ended: " +
                                          std::string(c.rules_allowed ? "1" : "2") +
                                          " plugin(s) resumed"))
            << all;
    }
}

TEST(GameChanges, SettingsReachThePluginAndTheEnvironmentOverridesForOneStart) {
    GameFolder game;
    add_fixture(game, "fixture-settings");
    test::write_file(game.trevn() / L"data" / L"fixture-settings" / L"settings.toml",
                     "scale = 2.5\nlevel = 4\n");
    const RunResult run =
        game.run({L"TREVN_FIXTURE_SETTINGS_LEVEL=7"}, L"--until \"eu4.exe SHA-256\"");
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    const std::string all = game.log();
    const std::vector<std::string> expected = {
        "info  [fixture-settings] setting level = 7 from TREVN_FIXTURE_SETTINGS_LEVEL "
        "(environment)",
        "info  [fixture-settings] enabled 1, level 7 (as a number 7), scale 2.5 (as an integer 0), "
        "mode fast (1), name 'first', hotkey Ctrl+F5",
        "info  [fixture-settings] subscribe level 0, scale 3",
        "WARN  [fixture-settings] subscribe_setting scale refused: it applies at the next start "
        "(restart = true)",
    };
    for (const std::string& entry : expected) EXPECT_TRUE(contains(entries, entry)) << entry << all;
    // What this start used for the next one: the saved values, not the environment's.
    const std::string last_start =
        test::read_file(game.trevn() / L"data" / L"trevn" / L"last-start.toml");
    EXPECT_NE(last_start.find("\n[settings.\"fixture-settings\"]\nenabled = true\n"
                              "hotkey = \"Ctrl+F5\"\nlevel = 4\nmode = \"fast\"\n"
                              "name = \"first\"\nscale = 2.5\n"),
              std::string::npos)
        << last_start;
}

}  // namespace
}  // namespace trevn
