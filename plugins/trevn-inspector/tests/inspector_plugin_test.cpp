// The inspector's load, setting, worker passes, main-thread reads and buttons on the test
// kit's host, game table and panel service, with the fake world; the worker's passes run on
// the test's thread and the game's main-thread work when the test pumps it.
#include "inspector_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fake_world.h"
#include "plugins/common/tests/fake_panel.h"
#include "plugins/common/tests/fake_tables.h"
#include "plugins/common/tests/plugin_host.h"
#include "plugins/trevn-game/tests/allocation_hook.h"

namespace inspector {
namespace {

using trevn::kit::testing::FakeGameTable;
using trevn::kit::testing::FakePanelService;
using trevn::kit::testing::PluginHost;

struct PluginFixture {
    PluginHost host;
    FakeGameTable game;
    FakePanelService panel;
    testing::FakeWorld world;
    InspectorState& state = renew_inspector_state();
    int threads = 0;
    bool threads_start = true;

    PluginFixture() {
        state.start_thread = [this](std::function<void()>) {
            ++threads;
            return threads_start;
        };
        host.offered[{"trevn-game.game", 1}] = &game.table;
        host.offered[{"trevn-game.world", 1}] = &world.table;
        host.offered[{"trevn-overlay.panel", 1}] = &panel.table;
        game.session_running = true;
        world.fill_campaign();
    }
    // Loads with the window on or off.
    void load(bool window) {
        host.bools[0] = window;
        ASSERT_EQ(host.load(), TREVN_OK);
    }
    // One pass of the worker, then the game's main-thread work it queued, then one more pass
    // that pushes what the read found.
    void cycle() {
        worker_pass();
        game.run_main_thread_work();
        worker_pass();
    }
    // The plugin's one panel, whatever its title.
    std::optional<FakePanelService::Panel> window() const {
        const std::vector<FakePanelService::Panel> all = panel.panels();
        if (all.empty()) return std::nullopt;
        return all.front();
    }
    int pushes() const {
        const auto found = window();
        return found ? found->set_rows_calls : 0;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        const auto found = window();
        if (!found) return out;
        for (const auto& row : found->rows) {
            out.push_back(row.has_value ? row.text + " | " + row.value : row.text);
        }
        return out;
    }
    bool shows(const std::string& text) const {
        const std::vector<std::string> all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
};

TEST(InspectorLoad, InertWithoutThePanelOrTheGameWithDates) {
    struct Case {
        const char* what;
        std::function<void(PluginFixture&)> change;
    };
    const Case cases[] = {
        {"no panel service",
         [](PluginFixture& f) {
             f.host.offered.erase({"trevn-overlay.panel", 1});
         }},
        {"a panel table of 48 bytes", [](PluginFixture& f) { f.panel.table.size = 48; }},
        {"no game service",
         [](PluginFixture& f) {
             f.host.offered.erase({"trevn-game.game", 1});
         }},
        {"a game table of 48 bytes", [](PluginFixture& f) { f.game.table.size = 48; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginFixture f;
        c.change(f);
        f.load(true);
        EXPECT_EQ(f.host.lines(),
                  (std::vector<std::string>{"info  no trevn-overlay.panel or no trevn-game with "
                                            "dates: the inspector is not available"}));
        EXPECT_EQ(f.threads, 0);
        EXPECT_EQ(f.state.panel_api, nullptr);
        // The setting is still subscribed; turning it on does nothing.
        EXPECT_EQ(f.host.setting_subscriptions(), (std::vector<TrevnSetting>{0}));
        f.host.change_bool(0, false);
        f.host.change_bool(0, true);
        EXPECT_EQ(f.threads, 0);
        EXPECT_FALSE(f.state.window_on.load());
        worker_pass();
        EXPECT_TRUE(f.panel.panels().empty());
    }
}

TEST(InspectorLoad, OffAtStartNothingRunsUntilTurnedOn) {
    for (const bool world : {true, false}) {
        SCOPED_TRACE(world);
        PluginFixture f;
        if (!world) f.host.offered.erase({"trevn-game.world", 1});
        f.load(false);
        EXPECT_EQ(f.host.lines(),
                  world ? std::vector<std::string>{}
                        : std::vector<std::string>{"info  no trevn-game.world on this build: the "
                                                   "inspector shows only the date"});
        EXPECT_EQ(f.threads, 0);
        EXPECT_TRUE(f.panel.panels().empty());

        f.panel.language = "de";
        f.host.change_bool(0, true);
        EXPECT_EQ(f.threads, 1);
        EXPECT_TRUE(f.state.wake.take());
        f.cycle();
        ASSERT_EQ(f.panel.panels().size(), 1u);
        EXPECT_EQ(f.panel.panels()[0].title, "Inspektor");
        EXPECT_TRUE(f.panel.panels()[0].open);
        EXPECT_TRUE(f.shows("Datum | 1444.11.11"));
        EXPECT_EQ(f.shows("v Ihr Land: SWE"), world);
    }
}

TEST(InspectorLoad, ASubscribeFailureFailsTheLoad) {
    PluginFixture f;
    f.host.subscribe_setting_results[0] = TREVN_ERROR_OUT_OF_MEMORY;
    f.host.bools[0] = false;
    EXPECT_EQ(f.host.load(), TREVN_ERROR_OUT_OF_MEMORY);
}

TEST(InspectorWorker, OnAtStartTheWindowFillsAfterTheFirstRead) {
    PluginFixture f;
    f.load(true);
    EXPECT_EQ(f.host.lines(), (std::vector<std::string>{"info  the inspector is on"}));
    EXPECT_EQ(f.threads, 1);
    // The window opens as the game loads, and the worker's first pass comes at once.
    ASSERT_TRUE(f.window());
    EXPECT_TRUE(f.window()->open);
    EXPECT_TRUE(f.state.wake.take());

    worker_pass();
    // Nothing of the plugin's until the first read ran on the game's main thread.
    EXPECT_EQ(f.pushes(), 0);
    EXPECT_EQ(f.game.queued(), 1u);
    worker_pass();
    EXPECT_EQ(f.game.queued(), 1u);  // one read queued at a time
    EXPECT_EQ(f.game.run_main_thread_work(), 1u);
    EXPECT_TRUE(f.state.wake.take());  // the read wakes the worker
    worker_pass();
    EXPECT_EQ(f.pushes(), 1);
    EXPECT_TRUE(f.shows("Date | 1444.11.11"));
    EXPECT_TRUE(f.shows("v Your country: SWE"));
    EXPECT_TRUE(f.shows("        Ruler | Karl Knutsson Bonde (3/4/5)"));
    // The push queued the next read, which finds the key unchanged: nothing is built.
    EXPECT_EQ(f.game.queued(), 1u);
    const int calls = f.world.total_calls();
    f.cycle();
    EXPECT_EQ(f.pushes(), 1);
    EXPECT_FALSE(f.state.wake.take());
    // Only the key was read: the date, the view and the player.
    EXPECT_EQ(f.world.total_calls() - calls, 2);
}

TEST(InspectorWorker, TheKeyDecidesWhenTheWorldIsReadAgain) {
    struct Case {
        const char* what;
        std::function<void(PluginFixture&)> change;
        const char* shown;
    };
    const Case cases[] = {
        {"a new date", [](PluginFixture& f) { f.game.date.day = 12; }, "Date | 1444.11.12"},
        {"a province view",
         [](PluginFixture& f) {
             f.world.view_result = TREVN_OK;
             f.world.viewed = 3;
         },
         "v Owner: FRA"},
        {"another player", [](PluginFixture& f) { f.world.player = "FRA"; }, "v Your country: FRA"},
        {"another session", [](PluginFixture& f) { f.game.date.session = 2; }, nullptr},
        {"the session ended", [](PluginFixture& f) { f.game.session_running = false; },
         "No game is running."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginFixture f;
        f.load(true);
        f.cycle();
        ASSERT_EQ(f.pushes(), 1);
        c.change(f);
        f.game.run_main_thread_work();
        worker_pass();
        EXPECT_EQ(f.pushes(), 2);
        if (c.shown != nullptr) {
            EXPECT_TRUE(f.shows(c.shown));
        }
    }
}

TEST(InspectorWorker, RefreshForcesARebuildAndASectionTogglesWithoutARead) {
    PluginFixture f;
    f.load(true);
    f.cycle();
    ASSERT_EQ(f.pushes(), 1);

    // Refresh with nothing changed: the snapshot and the rows again.
    ASSERT_TRUE(f.panel.press("Inspector", kRefreshId));
    EXPECT_TRUE(f.state.wake.take());
    f.world.calls.clear();
    f.cycle();
    EXPECT_EQ(f.pushes(), 2);
    EXPECT_GT(f.world.calls["country_flags"], 0);

    // A section header: the rows from the snapshot there is, without reading the world.
    f.world.calls.clear();
    ASSERT_TRUE(
        f.panel.press("Inspector", section_id(section_key(kYourCountryRole, kFlagsSection))));
    EXPECT_TRUE(f.state.wake.take());
    push_rows();
    EXPECT_EQ(f.pushes(), 3);
    EXPECT_EQ(f.world.total_calls(), 0);
    EXPECT_TRUE(f.shows("    > Flags (2)"));
    EXPECT_FALSE(f.shows("        union_of_kalmar | set 1444.11.1"));

    // Other ids change nothing.
    ASSERT_TRUE(f.panel.press("Inspector", (std::uint64_t{3} << 32) | 33));
    ASSERT_TRUE(f.panel.press("Inspector", 33));
    push_rows();
    EXPECT_EQ(f.pushes(), 3);
}

TEST(InspectorWorker, TurningTheWindowOffAndOn) {
    PluginFixture f;
    f.load(true);
    f.cycle();
    ASSERT_TRUE(f.window()->open);

    f.host.change_bool(0, false);
    EXPECT_TRUE(f.state.wake.take());
    worker_pass();
    EXPECT_FALSE(f.window()->open);
    f.game.run_main_thread_work();
    worker_pass();
    EXPECT_EQ(f.game.queued(), 0u);  // off: no reads

    // On again: opens within a pass and rebuilds, with no second thread.
    const int pushes = f.pushes();
    f.host.change_bool(0, true);
    f.host.change_bool(0, true);
    EXPECT_EQ(f.threads, 1);
    worker_pass();
    EXPECT_TRUE(f.window()->open);
    f.game.run_main_thread_work();
    worker_pass();
    EXPECT_EQ(f.pushes(), pushes + 1);
    EXPECT_EQ(f.panel.panels().size(), 1u);
}

TEST(InspectorWorker, APlayerClosedWindowIsNotReadUntilOpenedAgain) {
    PluginFixture f;
    f.load(true);
    f.cycle();
    f.game.run_main_thread_work();
    f.panel.set_open_by_player("Inspector", false);
    f.game.date.day = 20;
    worker_pass();
    EXPECT_EQ(f.game.queued(), 0u);
    EXPECT_FALSE(f.window()->open);

    // Opened from the overlay: one forced rebuild even with the key as it was.
    f.game.date.day = 11;
    f.panel.set_open_by_player("Inspector", true);
    f.cycle();
    EXPECT_EQ(f.pushes(), 2);
}

TEST(InspectorWorker, TheTitleIsTakenOnceTheRowsFollowTheLanguage) {
    PluginFixture f;
    f.panel.language = "ja";
    f.load(true);
    f.cycle();
    ASSERT_TRUE(f.panel.find("インスペクター"));
    EXPECT_TRUE(f.panel.find("インスペクター")->open);

    f.panel.language = "fr";
    f.game.date.day = 12;
    f.game.run_main_thread_work();
    worker_pass();
    const auto panel = f.panel.find("インスペクター");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->rows.at(0).text, "Date");
    EXPECT_EQ(panel->rows.at(1).text, "Actualiser");

    // A null language answers English.
    f.panel.language = nullptr;
    ASSERT_TRUE(f.panel.press("インスペクター", kRefreshId));
    f.cycle();
    EXPECT_EQ(f.panel.find("インスペクター")->rows.at(1).text, "Refresh");
}

TEST(InspectorWorker, FailuresOfTheOverlayAndTheGame) {
    {
        // No room for the panel: quiet until the setting is turned on again.
        PluginFixture f;
        f.panel.table.create_panel = [](const char*, TrevnOverlayPanel**) -> TrevnResult {
            return TREVN_ERROR_OUT_OF_MEMORY;
        };
        f.load(true);
        worker_pass();
        worker_pass();
        const std::vector<std::string> lines = f.host.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "WARN  the inspector: the overlay has no room for another panel"),
                  1);
        EXPECT_FALSE(f.state.window_on.load());
        f.host.change_bool(0, true);
        worker_pass();
        EXPECT_EQ(f.host.lines().size(), lines.size() + 1);
    }
    {
        // A refused row list is logged; the rows are built again at the next change.
        PluginFixture f;
        f.panel.table.set_rows = [](TrevnOverlayPanel*, const void*, uint32_t,
                                    uint32_t) -> TrevnResult { return TREVN_ERROR_OUT_OF_MEMORY; };
        f.load(true);
        f.cycle();
        EXPECT_EQ(f.host.lines().back(), "WARN  the inspector: set_rows failed (7) for 20 rows");
    }
    {
        // A refused queue: the next pass queues again.
        PluginFixture f;
        f.game.run_result = TREVN_ERROR_OUT_OF_MEMORY;
        f.load(true);
        worker_pass();
        EXPECT_FALSE(f.state.read_pending.load());
        f.game.run_result = TREVN_OK;
        f.cycle();
        EXPECT_EQ(f.pushes(), 1);
    }
}

TEST(InspectorWorker, AThreadThatCannotStartIsTriedAgainAtTheNextTurnOn) {
    PluginFixture f;
    f.threads_start = false;
    f.load(true);
    EXPECT_EQ(f.host.lines(),
              (std::vector<std::string>{"WARN  the inspector: cannot start its thread",
                                        "info  the inspector is on"}));
    EXPECT_FALSE(f.state.worker_started.load());
    f.threads_start = true;
    f.host.change_bool(0, true);
    EXPECT_EQ(f.threads, 2);
    EXPECT_TRUE(f.state.worker_started.load());
}

TEST(InspectorWorker, AFailedReadForcesTheNextOne) {
    PluginFixture f;
    f.load(true);
    f.cycle();
    ASSERT_EQ(f.pushes(), 1);
    ASSERT_TRUE(f.panel.press("Inspector", kRefreshId));
    f.world.calls.clear();
    worker_pass();
    trevn_game::testing::fail_allocation(1);
    f.game.run_main_thread_work();
    EXPECT_TRUE(trevn_game::testing::allocation_failed());
    EXPECT_TRUE(f.state.force_read.load());
    worker_pass();
    EXPECT_EQ(f.pushes(), 1);
    f.game.run_main_thread_work();
    worker_pass();
    EXPECT_EQ(f.pushes(), 2);
}

}  // namespace
}  // namespace inspector
