// Plugins in the stand-in game: real plugin folders in trevn/plugins, loaded by the built
// version.dll in their phases while the stand-in runs its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/image/build_identity.h"
#include "core/image/image_hash.h"
#include "loader/tests/fixture_plugins.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::add_fixture;
using test::add_plugin;
using test::contains;
using test::GameFolder;
using test::RunResult;

// The game plugin as the build staged it.
void add_game_plugin(const GameFolder& game) {
    add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
}

// The stand-in runs until the loader has checked eu4.exe, its last step.
RunResult run_to_the_end(const GameFolder& game) {
    return game.run({}, L"--until \"eu4.exe SHA-256\"");
}

size_t position_of_prefix(const std::vector<std::string>& entries, const std::string& prefix) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
        return entry.rfind(prefix, 0) == 0;
    });
    return found == entries.end() ? std::string::npos : found - entries.begin();
}

// Whether the log holds an entry beginning with each prefix, in that order.
::testing::AssertionResult in_order(const std::vector<std::string>& entries,
                                    const std::vector<std::string>& prefixes) {
    size_t previous = 0;
    for (const std::string& prefix : prefixes) {
        const size_t at = position_of_prefix(entries, prefix);
        if (at == std::string::npos) return ::testing::AssertionFailure() << "no " << prefix;
        if (at < previous) return ::testing::AssertionFailure() << "too early: " << prefix;
        previous = at;
    }
    return ::testing::AssertionSuccess();
}

TEST(GamePlugins, TheStandInIsTheKnownBuildOfTheGameDouble) {
    const std::string file = test::read_file(test::built_standin_exe());
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + dos->e_lfanew);
    ImageIdentity identity;
    identity.time_date_stamp = nt->FileHeader.TimeDateStamp;
    identity.size_of_image = nt->OptionalHeader.SizeOfImage;
    identity.checksum = nt->OptionalHeader.CheckSum;
    identity.entry_point = nt->OptionalHeader.AddressOfEntryPoint;
    identity.valid = true;
    const KnownBuild* build = find_known_build(identity);
    ASSERT_NE(build, nullptr);
    EXPECT_STREQ(build->id, "eu4-double-win64");
    EXPECT_EQ(build->sha256, sha256_hex(file.data(), static_cast<uint32_t>(file.size())));
}

TEST(GamePlugins, LoadInTheirPhasesAndTheGameBecomesReady) {
    GameFolder game;
    add_game_plugin(game);
    for (const char* id : {"fixture-early", "fixture-main", "fixture-phase"}) {
        add_fixture(game, id);
    }
    const std::filesystem::path marker =
        game.trevn() / L"data" / L"trevn" / L"unfinished-starts.txt";
    test::write_file(marker, "1\n");
    const RunResult run = run_to_the_end(game);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    const std::string all = game.log();

    // In this order.
    const std::vector<std::string> sequence = {
        "info  [trevn] fixture-early: 1 symbol(s) verified",
        "info  [fixture-early] hooked the frame; offers fixture-early.greeting",
        "info  [trevn] fixture-early 1.0.0: loaded (early, ",
        "info  [trevn] early phase done at ",
        "info  [fixture-main] fixture-early says: hello from fixture-early",
        "info  [fixture-main] game eu4-double-win64 (info of 40 bytes), SHA-256 not checked yet",
        // The registry's own refusal names the plugin too.
        "WARN  [fixture-main] function hook rva 0x1000: a raw pointer into eu4.exe; declare a "
        "symbol instead",
        "WARN  [fixture-main] hook_function_at ",
        "info  [trevn] fixture-main 2.1.0: loaded (main, ",
        "info  [trevn] plugins loaded at ",
        "info  [trevn] status: 3 loaded, 1 failed, 0 skipped",
        "info  [trevn] service fixture-early.greeting v1 (fixture-early)",
        "info  [trevn] eu4.exe SHA-256 verified (",
    };
    EXPECT_TRUE(in_order(entries, sequence)) << all;
    EXPECT_TRUE(contains(entries,
                         "ERROR [trevn] fixture-phase 1.0.0: trevn_plugin_load returned "
                         "wrong phase; 0 change(s) rolled back; plugin stays inactive"))
        << all;

    // The early plugin's detour runs in each of the game's frames.
    for (const char* frame : {"frame 1", "frame 2", "frame 3"}) {
        EXPECT_TRUE(contains(entries, std::string("info  [fixture-early] ") + frame)) << all;
    }
    // The game plugin said the game is ready: this start no longer counts as one that ended
    // before.
    EXPECT_NE(position_of_prefix(entries, "info  [trevn] game ready at "), std::string::npos)
        << all;
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A trevn_plugin_load that runs out of stack fails that plugin with the overflow's code, in
// the early phase on the game's main thread as in the main phase; the plugins after it, the
// loader's own steps and the game go on, and no crash report is written.
TEST(GamePlugins, AStackOverflowInALoadFailsOnlyThatPlugin) {
    GameFolder game;
    add_game_plugin(game);
    for (const char* id : {"fixture-overflow", "fixture-overflow-main", "fixture-passes"}) {
        add_fixture(game, id);
    }
    const RunResult run = run_to_the_end(game);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    for (const char* id : {"fixture-overflow", "fixture-overflow-main"}) {
        EXPECT_TRUE(contains(entries, "ERROR [trevn] " + std::string(id) +
                                          " 1.0.0: trevn_plugin_load crashed with exception "
                                          "0xC00000FD; 0 change(s) rolled back; plugin stays "
                                          "inactive"))
            << game.log();
    }
    EXPECT_NE(position_of_prefix(entries, "info  [trevn] fixture-passes 1.0.0: loaded (main, "),
              std::string::npos)
        << game.log();
    EXPECT_TRUE(contains(entries, "info  [trevn] status: 2 loaded, 2 failed, 0 skipped"))
        << game.log();
    EXPECT_NE(position_of_prefix(entries, "info  [trevn] game ready at "), std::string::npos)
        << game.log();
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(game.trevn() / L"crashes", ignored) ||
                !std::filesystem::exists(game.trevn() / L"crashes"));
}

// A subscriber that throws ends that publish only. Of trevn.plugins_loaded: the loader still
// logs its status line, writes last-start.txt and checks eu4.exe. Of the game's frames: the
// game goes on, and the one line of a failed API call names the subscriber and the event.
TEST(GamePlugins, AThrowingSubscriberEndsOnlyItsPublish) {
    GameFolder game;
    add_game_plugin(game);
    add_fixture(game, "fixture-subscriber-throw");
    const RunResult run =
        game.run({}, L"--until \"eu4.exe SHA-256\" --until \"a plugin API call failed\"");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    const std::string skipped = ", and the subscribers after it were not called";
    const std::vector<std::string> sequence = {
        "ERROR [trevn] fixture-subscriber-throw's subscriber of trevn.plugins_loaded failed with "
        "an exception; the subscribers after it were not called",
        "info  [trevn] status: 2 loaded, 0 failed, 0 skipped",
        "info  [trevn] eu4.exe SHA-256 verified (",
    };
    EXPECT_TRUE(in_order(entries, sequence)) << game.log();
    EXPECT_TRUE(std::filesystem::exists(game.trevn() / L"data" / L"trevn" / L"last-start.txt"));
    EXPECT_TRUE(contains(entries,
                         "ERROR [trevn] a plugin API call failed with an exception; it answered "
                         "INTERNAL (logged once): fixture-subscriber-throw's subscriber of "
                         "trevn-game.frame failed with an exception" +
                             skipped))
        << game.log();
    for (const std::string& entry : entries) {
        EXPECT_EQ(entry.find("the subscriber after the throwing one got"), std::string::npos)
            << entry;
    }
}

TEST(GamePlugins, AnEu4ExeThatDiffersFromTheKnownBuildIsNamedWithItsHash) {
    GameFolder game;
    game.change_one_byte();
    const std::string file = test::read_file(game.exe);
    const RunResult run = run_to_the_end(game);
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    EXPECT_TRUE(contains(entries, "WARN  [trevn] eu4.exe SHA-256 " +
                                      sha256_hex(file.data(), static_cast<uint32_t>(file.size())) +
                                      " differs from the known build; every change is still "
                                      "checked against expected bytes"))
        << game.log();
    // Still the known build by its header.
    EXPECT_EQ(position_of_prefix(entries, "info  [trevn] game build: eu4-double-win64 ("), 1u);
}

}  // namespace
}  // namespace trevn
