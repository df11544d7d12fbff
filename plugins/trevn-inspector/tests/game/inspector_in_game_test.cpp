// trevn-inspector in the game double under Wine: the built loader loads trevn-game, the
// overlay's stand-in (whose panel service writes the window's rows to a file) and the staged
// plugin with its window on; the double's campaign opens the views of Paris, Stockholm and
// the Baltic Sea, then closes the view, and the window follows.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

std::filesystem::path built(const char* folder) {
    return std::filesystem::path(wide_from_utf8(folder));
}

struct RunningGame {
    test::GameFolder game;
    test::RunResult result;
    std::thread runner;

    RunningGame() {
        test::add_plugin(game, built(TREVN_GAME_PLUGIN));
        test::add_plugin(game, built(TREVN_TEST_PLUGINS) / L"trevn-overlay");
        test::add_plugin(game, built(TREVN_INSPECTOR_PLUGIN));
    }
    std::filesystem::path panel_file() const {
        return game.trevn() / L"data/trevn-overlay/panel-0.txt";
    }
    // The rows as the stand-in last wrote them; empty while the file cannot be read.
    std::string panel() const {
        std::string rows;
        test::read_written_file(panel_file(), rows);
        return rows;
    }
    // Waits until the window holds every text of `shown` and none of `absent`; the rows as they
    // were last seen otherwise. Rows not read yet are never taken for a window without a text.
    ::testing::AssertionResult window_shows(const std::vector<std::string>& shown,
                                            const std::vector<std::string>& absent = {}) const {
        const auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
        std::string rows;
        while (std::chrono::steady_clock::now() < deadline) {
            rows = panel();
            if (rows.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                continue;
            }
            const auto has = [&](const std::string& text) {
                return rows.find(text) != std::string::npos;
            };
            if (std::all_of(shown.begin(), shown.end(), has) &&
                std::none_of(absent.begin(), absent.end(), has)) {
                return ::testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return ::testing::AssertionFailure() << "the window shows:\n" << rows;
    }
    void start(const std::wstring& arguments, const std::vector<std::wstring>& environment) {
        runner = std::thread([this, arguments, environment] {
            result = test::run_program(game.exe, arguments, environment);
        });
    }
    ~RunningGame() {
        if (runner.joinable()) runner.join();
    }
};

// The header buttons' ids: 1 << 32 | role × 16 + section.
constexpr const char* kOwnerFlagsHeader = "button 4294967313: ";
constexpr const char* kRefresh = "8589934592";

TEST(InspectorInTheGame, TheWindowFollowsTheProvinceViews) {
    RunningGame game;
    // The owner's flags collapsed while Paris is in view; Refresh while Stockholm is.
    game.start(L"--frames 900 --script inspector",
               {L"TREVN_TREVN_INSPECTOR_WINDOW=1",
                L"TREVN_TEST_PANEL_PRESS=Inspector#4294967313@100;Inspector#" +
                    std::wstring(kRefresh, kRefresh + 10) + L"@400"});

    EXPECT_TRUE(game.window_shows({"title Inspector\nopen 1\n", "text 0: Date | 1444.11.",
                                   "button 4294967296: v Province: Paris (3)\n",
                                   "button 4294967312: v Owner: FRA\n",
                                   "button 4294967328: v Your country: SWE\n",
                                   std::string(kOwnerFlagsHeader) + "    > Flags (",
                                   "text 0:         Heir | Louis Valois (1/1/2)\n"}));
    EXPECT_TRUE(game.window_shows(
        {"text 0: Date | 1444.11.", "button 4294967296: v Province: Stockholm (1)\n",
         "button 4294967344: v Owner and your country: SWE\n",
         "text 0:         Ruler | Karl Knutsson Bonde (3/4/5)\n", "text 0:         Heir | none\n",
         "text 0:         Consort | Katarina Bielke (2/3/2)\n", "text 0:         city_rights | "},
        {"Owner: ", "Your country: "}));
    EXPECT_TRUE(game.window_shows({"button 4294967296: v Province: Baltic Sea (5)\n",
                                   "button 4294967328: v Your country: SWE\n"},
                                  {"Owner"}));
    EXPECT_TRUE(game.window_shows({"text 0: Open a province's view to see it and its owner here.\n",
                                   "button 4294967328: v Your country: SWE\n"},
                                  {"Province: "}));

    if (game.runner.joinable()) game.runner.join();
    ASSERT_TRUE(game.result.finished) << game.result.output;
    EXPECT_EQ(game.result.exit_code, 0u) << game.result.output;
    const std::string log = game.game.log();
    EXPECT_NE(log.find("[trevn-inspector] the inspector is on"), std::string::npos) << log;
    EXPECT_NE(log.find("panel press: 'Inspector' row " + std::string(kRefresh)), std::string::npos)
        << log;
    EXPECT_EQ(log.find("[trevn-inspector] the inspector: "), std::string::npos) << log;
}

}  // namespace
}  // namespace trevn
