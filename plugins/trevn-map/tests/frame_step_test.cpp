// Sessions and the frame step on the synthetic game: the shown mode followed and announced,
// show requests carried out through the game's set_current_map_mode, repaints asked for, the
// legend window opened and closed, and a session's end.
#include "frame_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_hooks.h"
#include "map_state.h"
#include "map_test_game.h"
#include "modes_service.h"
#include "plugins/common/tests/fake_panel.h"
#include "plugins/common/tests/fake_tables.h"
#include "plugins/common/tests/plugin_host.h"
#include "trevn/trevn_game.h"

namespace trevn_map {
namespace {

using testing::add_mode;
using testing::GameCall;
using testing::MapTestGame;
using trevn::kit::testing::FakePanelService;
using trevn::kit::testing::FakeWorldTable;
using trevn::kit::testing::PluginHost;

uint32_t g_world_provinces = 0;

// The game's calls of the frame step, as "name mode".
std::vector<std::string> step_calls(const std::vector<GameCall>& calls) {
    std::vector<std::string> names;
    for (const GameCall& call : calls) {
        names.push_back(call.function + " " + std::to_string(call.mode));
    }
    return names;
}

class FrameStepTest : public ::testing::Test {
protected:
    PluginHost host;
    MapTestGame game{100, 1};
    FakeWorldTable world;
    FakePanelService overlay;
    ModeRecord* rivers = nullptr;  // 80
    ModeRecord* depth = nullptr;   // 81

    void SetUp() override {
        renew_map_state();
        game.attach();
        g_world_provinces = 100;
        world.table.province_count = [] { return g_world_provinces; };
        map_state().world = &world.table;
        map_state().panel = &overlay.table;
        rivers = add_mode("plugin-a.rivers");
        depth = add_mode("plugin-a.depth");
        ASSERT_NE(depth, nullptr);
        host.clear_records();
        game.take_calls();
    }
    void session(uint32_t change, uint64_t number = 3) {
        const TrevnGameSession payload{sizeof(TrevnGameSession), change, 0, 0, number};
        on_session(&payload);
    }
    // The map events published since the last call, as "event id".
    std::vector<std::string> events() {
        std::vector<std::string> named;
        for (const trevn_game::testing::Published& entry : host.published()) {
            const auto event = entry.as<TrevnMapModeEvent>();
            EXPECT_EQ(event.size, sizeof(TrevnMapModeEvent));
            const ModeRecord* record = ModeRecord::of(event.mode);
            EXPECT_EQ(std::string(event.id), record->id);
            named.push_back(entry.event + " " + record->id);
        }
        host.clear_records();
        return named;
    }
};

TEST_F(FrameStepTest, EachChangeOfTheShownModeIsAnnouncedOnce) {
    session(TREVN_GAME_SESSION_STARTED);
    show_frame();
    EXPECT_TRUE(events().empty());
    game.set_current_mode(80);
    show_frame();
    EXPECT_EQ(events(), std::vector<std::string>{"trevn-map.shown plugin-a.rivers"});
    EXPECT_EQ(shown_mode(), rivers->handle());
    show_frame();
    show_frame();
    EXPECT_TRUE(events().empty());
    game.set_current_mode(81);
    show_frame();
    EXPECT_EQ(events(), (std::vector<std::string>{"trevn-map.hidden plugin-a.rivers",
                                                  "trevn-map.shown plugin-a.depth"}));
    game.set_current_mode(5);
    show_frame();
    EXPECT_EQ(events(), std::vector<std::string>{"trevn-map.hidden plugin-a.depth"});
    EXPECT_EQ(shown_mode(), nullptr);
    // A current mode that cannot be read counts as a game mode.
    game.set_current_mode(80);
    show_frame();
    events();
    game.lose_root();
    show_frame();
    EXPECT_EQ(events(), std::vector<std::string>{"trevn-map.hidden plugin-a.rivers"});
    EXPECT_TRUE(game.take_calls().empty());
}

TEST_F(FrameStepTest, ShowRequestsCallTheGameOnlyForAnotherMode) {
    session(TREVN_GAME_SESSION_STARTED);
    ASSERT_EQ(show_mode(rivers->handle()), TREVN_OK);
    show_frame();
    const std::vector<GameCall> calls = game.take_calls();
    ASSERT_EQ(step_calls(calls), std::vector<std::string>{"set_current_map_mode 80"});
    EXPECT_EQ(calls[0].detail, 0u);  // false, false: as the minimap's buttons
    EXPECT_EQ(events(), std::vector<std::string>{"trevn-map.shown plugin-a.rivers"});

    ASSERT_EQ(show_mode(rivers->handle()), TREVN_OK);
    show_frame();
    EXPECT_TRUE(game.take_calls().empty());

    ASSERT_EQ(show_mode(rivers->handle()), TREVN_OK);
    ASSERT_EQ(show_mode(depth->handle()), TREVN_OK);  // the later request stands
    show_frame();
    EXPECT_EQ(step_calls(game.take_calls()), std::vector<std::string>{"set_current_map_mode 81"});
    EXPECT_EQ(events(), (std::vector<std::string>{"trevn-map.hidden plugin-a.rivers",
                                                  "trevn-map.shown plugin-a.depth"}));
    // While refused, the frame step does nothing.
    map_state().refused.store(true);
    game.set_current_mode(5);
    show_frame();
    EXPECT_TRUE(events().empty());
}

TEST_F(FrameStepTest, AColourChangeOfTheShownModeAsksForOneRepaint) {
    session(TREVN_GAME_SESSION_STARTED);
    game.set_current_mode(80);
    show_frame();  // no colours yet: nothing to repaint
    EXPECT_TRUE(game.take_calls().empty());
    const std::vector<uint32_t> colours(100, TREVN_MAP_RGB(9, 9, 9));
    ASSERT_EQ(set_colors(rivers->handle(), colours.data(), 100), TREVN_OK);
    ASSERT_EQ(set_colors(rivers->handle(), colours.data(), 100), TREVN_OK);
    show_frame();
    EXPECT_EQ(step_calls(game.take_calls()), std::vector<std::string>{"set_map_mode_dirty 80"});
    show_frame();
    EXPECT_TRUE(game.take_calls().empty());
    // A mode that is not shown is painted when it is picked: no repaint asked for.
    ASSERT_EQ(set_colors(depth->handle(), colours.data(), 100), TREVN_OK);
    show_frame();
    EXPECT_TRUE(game.take_calls().empty());
}

TEST_F(FrameStepTest, TheSessionsEndHidesTheModeClosesItsLegendAndForgetsTheSession) {
    session(TREVN_GAME_SESSION_STARTED);
    ASSERT_EQ(map_state().province_count.load(), 100);
    rivers->set_legend_entries({{0xC83232, "Low"}, {0x32C832, "Middle"}, {0x3232C8, "High"}});
    game.set_current_mode(80);
    show_frame();
    auto window = overlay.find("Label plugin-a.rivers");
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(window->open);
    EXPECT_EQ(window->rows.size(), 3u);
    // The game paints twice and asks the tooltip once.
    on_map_color(nullptr, 0, 80);
    on_map_color(nullptr, 0, 80);
    on_mapmode_tooltip(game.province(4), 0, nullptr, nullptr);
    ASSERT_EQ(show_mode(depth->handle()), TREVN_OK);
    events();

    game.take_calls();

    session(TREVN_GAME_SESSION_ENDED, 3);
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{"info  session 3 ended: 2 paints and 1 tooltips of plugin "
                                       "modes"});
    EXPECT_EQ(events(), std::vector<std::string>{"trevn-map.hidden plugin-a.rivers"});
    EXPECT_FALSE(overlay.find("Label plugin-a.rivers")->open);
    EXPECT_EQ(shown_mode(), nullptr);
    EXPECT_FALSE(map_state().in_session.load());
    EXPECT_EQ(map_state().province_count.load(), 0);
    EXPECT_EQ(map_state().last_mode.load(), nullptr);

    // The next session starts with no shown mode and no request; the legend is kept.
    host.clear_records();
    game.set_current_mode(1);
    session(TREVN_GAME_SESSION_STARTED, 4);
    show_frame();
    EXPECT_TRUE(game.take_calls().empty());
    EXPECT_TRUE(events().empty());
    game.set_current_mode(80);
    show_frame();
    EXPECT_TRUE(overlay.find("Label plugin-a.rivers")->open);
    // A session without plugin paints or tooltips ends without the line.
    session(TREVN_GAME_SESSION_ENDED, 4);
    EXPECT_TRUE(host.lines().empty());
}

TEST_F(FrameStepTest, TheLegendWindowFollowsTheShownModeAndItsRows) {
    session(TREVN_GAME_SESSION_STARTED);
    rivers->set_legend_entries({{0xC83232, "Low"}});
    game.set_current_mode(81);  // depth: no legend, no window
    show_frame();
    EXPECT_TRUE(overlay.panels().empty());
    game.set_current_mode(80);
    show_frame();
    EXPECT_TRUE(overlay.find("Label plugin-a.rivers")->open);
    rivers->set_legend_entries({});
    show_frame();
    EXPECT_FALSE(overlay.find("Label plugin-a.rivers")->open);
    rivers->set_legend_entries({{0x3232C8, "High"}});
    show_frame();
    EXPECT_TRUE(overlay.find("Label plugin-a.rivers")->open);
    game.set_current_mode(5);
    show_frame();
    EXPECT_FALSE(overlay.find("Label plugin-a.rivers")->open);
    // A legend changed while its mode is not shown reaches the window when it is shown again.
    rivers->set_legend_entries({{0x3232C8, "High"}, {0x010101, "Higher"}});
    EXPECT_EQ(overlay.find("Label plugin-a.rivers")->rows.size(), 1u);
    game.set_current_mode(80);
    show_frame();
    EXPECT_EQ(overlay.find("Label plugin-a.rivers")->rows.size(), 2u);
    EXPECT_EQ(overlay.panels().size(), 1u);
}

TEST_F(FrameStepTest, ASessionWithoutProvincesAtItsStartTakesTheCountLater) {
    g_world_provinces = 0;
    session(TREVN_GAME_SESSION_STARTED);
    EXPECT_EQ(map_state().province_count.load(), 0);
    const std::vector<uint32_t> colours(300, TREVN_MAP_RGB(9, 9, 9));
    EXPECT_EQ(set_colors(rivers->handle(), colours.data(), 300), TREVN_OK);  // count unknown
    show_frame();
    EXPECT_EQ(map_state().province_count.load(), 0);
    g_world_provinces = 100;
    show_frame();
    EXPECT_EQ(map_state().province_count.load(), 100);
    EXPECT_EQ(set_colors(rivers->handle(), colours.data(), 300), TREVN_ERROR_INVALID_ARGUMENT);
}

TEST_F(FrameStepTest, AFaultInTheGamesSetCurrentMapModeIsLoggedAndLaterRequestsWait) {
    session(TREVN_GAME_SESSION_STARTED);
    game.fault_on_set_mode = true;
    ASSERT_EQ(show_mode(rivers->handle()), TREVN_OK);
    show_frame();
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{
                  "WARN  show plugin-a.rivers: SetCurrentMapMode faulted (0xC0000005)"});
    EXPECT_EQ(step_calls(game.take_calls()), std::vector<std::string>{"set_current_map_mode 80"});
    EXPECT_TRUE(events().empty());  // the game still shows its own mode
    host.clear_records();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(show_mode(depth->handle()), TREVN_OK);
        show_frame();
    }
    EXPECT_TRUE(game.take_calls().empty());
    EXPECT_EQ(host.lines(), std::vector<std::string>{
                                "WARN  show plugin-a.depth: dropped; SetCurrentMapMode faulted "
                                "earlier in this session, so show requests wait for the next "
                                "one"});
    // The next session tries again.
    session(TREVN_GAME_SESSION_ENDED);
    session(TREVN_GAME_SESSION_STARTED, 4);
    game.fault_on_set_mode = false;
    ASSERT_EQ(show_mode(depth->handle()), TREVN_OK);
    show_frame();
    // The session's end took the mode's colours away: the game paints it anew.
    EXPECT_EQ(step_calls(game.take_calls()),
              (std::vector<std::string>{"set_current_map_mode 81", "set_map_mode_dirty 81"}));
    EXPECT_EQ(events(), std::vector<std::string>{"trevn-map.shown plugin-a.depth"});
}

// Other plugins' tables are called only where their size covers the slot and it is set: a
// world table too short for province_count gives no count; a panel table without set_open
// leaves a legend's window closed, and one without create_panel makes none.
TEST_F(FrameStepTest, ShortTablesAndMissingSlotsAreNotCalled) {
    world.table.size = offsetof(TrevnGameWorldApi, province_count);
    session(TREVN_GAME_SESSION_STARTED);
    EXPECT_EQ(map_state().province_count.load(), 0);
    session(TREVN_GAME_SESSION_ENDED);

    // Without set_open a legend's window is made but never opened.
    overlay.table.set_open = nullptr;
    rivers->set_legend_entries({{0xC83232, "Low"}});
    session(TREVN_GAME_SESSION_STARTED);
    game.set_current_mode(80);
    show_frame();
    ASSERT_TRUE(overlay.find("Label plugin-a.rivers"));
    EXPECT_FALSE(overlay.find("Label plugin-a.rivers")->open);
    // Without create_panel none is made.
    overlay.table.create_panel = nullptr;
    depth->set_legend_entries({{0xC83232, "Low"}});
    game.set_current_mode(81);
    show_frame();
    EXPECT_FALSE(overlay.find("Label plugin-a.depth"));
    session(TREVN_GAME_SESSION_ENDED);
    EXPECT_EQ(overlay.panels().size(), 1u);
}

}  // namespace
}  // namespace trevn_map
