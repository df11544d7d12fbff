// Plugins built on the SDK in the stand-in game: the built loader loads them from
// trevn/plugins while the stand-in runs its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;

void add_fixture(const GameFolder& game, const std::string& id) {
    const std::filesystem::path built =
        std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) / wide_from_utf8(id);
    std::filesystem::create_directories(game.trevn() / L"plugins");
    std::filesystem::copy(built, game.trevn() / L"plugins" / wide_from_utf8(id),
                          std::filesystem::copy_options::recursive);
}

bool contains(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

size_t count_prefixed(const std::vector<std::string>& entries, const std::string& prefix) {
    return std::count_if(entries.begin(), entries.end(),
                         [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
}

TEST(SdkPluginsInTheGame, HookObjectsRunAndAFailedLoadTakesItsHookOut) {
    GameFolder game;
    add_fixture(game, "fixture-sdk");
    add_fixture(game, "fixture-sdk-throw");
    const RunResult run = game.run({}, L"--until \"eu4.exe SHA-256\"");
    ASSERT_TRUE(run.finished) << run.output;
    // The hook objects' destructors take their changes out while the process ends.
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    std::smatch ran;
    ASSERT_TRUE(std::regex_search(run.output, ran, std::regex("ran ([0-9]+) frames")))
        << run.output;
    const int frames = std::stoi(ran[1]);
    const std::vector<std::string> entries = test::log_entries(game.log());
    const std::string all = game.log();

    // The early plugin's detour saw every frame, in order, from the first on.
    std::vector<std::string> frame_lines;
    for (const std::string& entry : entries) {
        if (entry.rfind("info  [fixture-sdk] frame ", 0) == 0) frame_lines.push_back(entry);
    }
    ASSERT_EQ(frame_lines.size(), static_cast<size_t>(frames)) << all;
    for (int frame = 1; frame <= frames; ++frame) {
        EXPECT_EQ(frame_lines[frame - 1], "info  [fixture-sdk] frame " + std::to_string(frame) +
                                              " through the hook object");
    }
    EXPECT_EQ(count_prefixed(entries, "info  [fixture-sdk] hooked frame (change "), 1u) << all;
    EXPECT_FALSE(contains(entries, "info  [fixture-sdk] hooked frame (change 0)")) << all;
    EXPECT_EQ(count_prefixed(entries, "info  [trevn] fixture-sdk 1.0.0: loaded (early, "), 1u)
        << all;
    EXPECT_EQ(count_prefixed(entries, "info  [fixture-sdk] trevn.plugins_loaded after "), 1u)
        << all;
    // A labelled hook by address on a function of the plugin's own DLL.
    EXPECT_TRUE(contains(entries, "info  [fixture-sdk] twice(21) = 43 through hook_function_at"))
        << all;

    // The failing plugin: one line of its own, the loader's verdict, and its hook never ran.
    EXPECT_TRUE(contains(entries,
                         "ERROR [fixture-sdk-throw] load() failed: the frame is hooked, but the "
                         "rest cannot start"))
        << all;
    EXPECT_TRUE(contains(entries,
                         "ERROR [trevn] fixture-sdk-throw 1.0.0: trevn_plugin_load returned "
                         "internal error; 1 change(s) rolled back; plugin stays inactive"))
        << all;
    EXPECT_EQ(count_prefixed(entries, "info  [fixture-sdk-throw] frame "), 0u) << all;
}

}  // namespace
}  // namespace trevn
