/*
 * Loads the plugin against a fake host and checks what it returns, logs, hooks and writes into its
 * layout. The fixture declares a full set of symbols and values; a test then takes one away or
 * makes a hook fail before calling host.load(). The plugin and its two hook objects are shared by
 * the whole process, so SetUp resets the first and TearDown removes the others. Tests that load
 * once per case call both themselves between cases.
 */
#include "trevn_game_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_game_host.h"
#include "frame_hook.h"
#include "game_plugin.h"
#include "game_service.h"
#include "game_symbols.hpp"
#include "synthetic_game.h"

namespace trevn_game {
namespace {

using testing::FakeGameHost;

// The image base the layout must report. Values that stand for globals are expected as this base
// plus the value, so it has to agree with the fake host's base.
constexpr uintptr_t kBase = 0x140000000;
const char* const kStaged =
    "info  frame hook staged; events trevn-game.ready, trevn-game.frame, trevn-game.session, "
    "trevn-game.main_menu; service trevn-game.game v1";
// Where a test compares the whole log, this line and the next three messages come in this fixed
// order, after the line of an absent optional group and before kStaged.
const char* const kRestartAbsent =
    "info  the restart symbols are absent on this build: restart() answers unsupported";
// The symbols these tests declare hold none of the world's.
const char* const kWorldAbsent =
    "info  the world's symbols are absent on this build: no service trevn-game.world";
const char* const kCommandsAbsent =
    "info  the commands' symbols are absent on this build: no service trevn-game.commands";
const char* const kCameraAbsent =
    "info  the map camera's symbols are absent on this build: no service trevn-game.camera";

// The fake host holds this address as the original of the frame function, and the first test
// expects to find it again in frame_hook().original.
uintptr_t fake_frame(void*, uint8_t) {
    return 0;
}
void fake_set_session(void*, void*) {}

class PluginLoad : public ::testing::Test {
protected:
    FakeGameHost host;
    // The speed slot is declared 0x100 bytes into this area, and the layout's session_vtable is
    // expected at its start: the load has to step back from the slot to the table.
    char slot_area[0x200] = {};
    char frontend_vtable[8] = {};

    // Resets the plugin before the host is filled. It assigns entries and doesn't empty the host's
    // records, so a test that calls it again must clear the log and the hooked list itself where
    // it checks them.
    void SetUp() override {
        reset_game_plugin();
        auto fake = [](uintptr_t value) { return reinterpret_cast<void*>(value); };
        // Every symbol of the file is declared, with the values the plugin reads.
        for (TrevnSymbol id = 0; id <= sym::gui_shortcut_pick.id; ++id) {
            // Gives each id its own address, such as 0x150000300 for id 3, with no memory meant to
            // be behind it. Ids after gui_shortcut_pick stay undeclared.
            host.addresses[id] = fake(0x150000000 + 0x100 * id);
        }
        // These have to come after the loop, which would otherwise overwrite them with made-up
        // addresses.
        host.addresses[sym::session_speed_slot.id] = slot_area + 0x100;
        host.addresses[sym::frontend_vtable.id] = frontend_vtable;
        host.addresses[sym::is_multiplayer.id] =
            reinterpret_cast<void*>(testing::test_is_multiplayer);
        host.addresses[sym::is_paused.id] = reinterpret_cast<void*>(testing::test_is_paused);
        // Two sorts of numbers share this map. The ready_flag, root and gui values are offsets
        // from the image base, so 0x2C020 ends up as 0x14002C020; the others are offsets inside
        // objects and reach the layout unchanged.
        host.values[{sym::ready_store.id, "ready_flag"}] = 0x2C020;
        host.values[{sym::root_and_date.id, "root"}] = 0x2C010;
        host.values[{sym::speed_object.id, "speed"}] = 0x418;
        host.values[{sym::frontend_state.id, "state"}] = 0x8F0;
        host.values[{sym::oos_handler.id, "handler"}] = 0x5C0;
        host.values[{sym::gui_text_receiver.id, "gui"}] = 0x2C018;
        host.values[{sym::gui_text_receiver.id, "receiver"}] = 0x1A8;
        host.values[{sym::gui_shortcut_pick.id, "enabled"}] = 0x2C1;
        host.values[{sym::gui_shortcut_pick.id, "listeners"}] = 0x2D8;
        host.originals[sym::frame.id] = reinterpret_cast<void*>(fake_frame);
        host.originals[sym::set_session.id] = reinterpret_cast<void*>(fake_set_session);
    }
    // A hook object left in use makes the next load fail, as ASecondLoadFindsItsHooksInUse shows,
    // so both must be released even though the plugin itself is reset.
    void TearDown() override {
        frame_hook().remove();
        set_session_hook().remove();
    }
};

// The full path with everything declared: return code, hooks, service, log and layout.
TEST_F(PluginLoad, FixesTheLayoutRegistersTheServiceAndHooksFrameThenSetSession) {
    ASSERT_EQ(host.load(), TREVN_OK);
    // Compares order as well as content. The ids are written as numbers, so renumbering the
    // symbols breaks this line.
    EXPECT_EQ(host.hooked, (std::vector<TrevnSymbol>{0, 11}));
    ASSERT_EQ(host.services.size(), 1u);
    EXPECT_EQ(host.services[0].first, "trevn-game.game");
    EXPECT_EQ(host.services[0].second, 1u);
    // Compares addresses: the host must receive the plugin's own table and not a copy.
    EXPECT_EQ(host.service_table, &game_api());
    EXPECT_EQ(host.lines(), (std::vector<std::string>{kRestartAbsent, kWorldAbsent, kCommandsAbsent,
                                                       kCameraAbsent, kStaged}));
    EXPECT_EQ(frame_hook().original, reinterpret_cast<void*>(fake_frame));

    const GameLayout& layout = game_plugin().layout;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(layout.ready_flag), kBase + 0x2C020);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(layout.root), kBase + 0x2C010);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(layout.gui), kBase + 0x2C018);
    // The slot was declared at slot_area + 0x100, so equality here proves the step back of 0x100.
    EXPECT_EQ(layout.session_vtable, slot_area);
    EXPECT_EQ(layout.frontend_vtable, frontend_vtable);
    EXPECT_EQ(layout.frontend_state, 0x8F0u);
    EXPECT_EQ(layout.speed_object, 0x418u);
    EXPECT_EQ(layout.oos_handler, 0x5C0u);
    EXPECT_EQ(layout.gui_receiver, 0x1A8u);
    EXPECT_EQ(layout.shortcut_enabled, 0x2C1u);
    EXPECT_EQ(layout.shortcut_listeners, 0x2D8u);
    EXPECT_EQ(layout.is_paused, testing::test_is_paused);
    EXPECT_TRUE(layout.has_out_of_sync && layout.has_speed_and_pause && layout.has_keyboard);
    EXPECT_EQ(layout.image_base, kBase);
}

// Each case removes one address or one value. The load must answer with the error code, log the
// reason last and leave nothing hooked, which means that the required symbols are resolved before
// the first hook.
TEST_F(PluginLoad, AMissingRequiredSymbolOrValueFailsTheLoad) {
    struct Case {
        const char* name;
        TrevnSymbol symbol;
        const char* value;  // null: take the symbol's address away
        TrevnResult code;
        const char* line;
    };
    // The messages are compared letter for letter. The ready byte's message says "(unnamed
    // symbol)" where the others give the symbol's name.
    const Case cases[] = {
        {"session_speed_slot", sym::session_speed_slot.id, nullptr, 2,
         "address_of session_speed_slot: not declared, or absent on this game build"},
        {"is_multiplayer", sym::is_multiplayer.id, nullptr, 2,
         "address_of is_multiplayer: not declared, or absent on this game build"},
        {"frontend_vtable", sym::frontend_vtable.id, nullptr, 2,
         "address_of frontend_vtable: not declared, or absent on this game build"},
        {"the speed object's offset", sym::speed_object.id, "speed", 2,
         "symbol_value speed_object.speed: not declared in symbols.toml or settings.toml"},
        {"the front end's state", sym::frontend_state.id, "state", 2,
         "symbol_value frontend_state.state: not declared in symbols.toml or settings.toml"},
        {"the ready byte", sym::ready_store.id, "ready_flag", 2,
         "symbol_value (unnamed symbol).ready_flag: not declared in symbols.toml or "
         "settings.toml"},
    };
    for (const Case& c : cases) {
        // The framework runs the fixture once per test, not once per case. Running it again puts
        // back what the previous case erased, and the two clears below drop that case's log and
        // hooks.
        TearDown();
        SetUp();
        host.clear_records();
        host.hooked.clear();
        if (c.value == nullptr) {
            host.addresses.erase(c.symbol);
        } else {
            host.values.erase({c.symbol, c.value});
        }
        EXPECT_EQ(host.load(), c.code) << c.name;
        EXPECT_EQ(host.lines().back(), std::string("ERROR load() failed: ") + c.line) << c.name;
        EXPECT_TRUE(host.hooked.empty()) << c.name;
    }
}

// An absent optional symbol doesn't fail the load: its group is switched off and one line says so.
// Speed and pause appear twice because either symbol alone turns off the whole group, with the
// same line.
TEST_F(PluginLoad, EachAbsentGroupSaysSoOnceAndStaysOff) {
    struct Case {
        TrevnSymbol absent;
        const char* line;
    };
    const Case cases[] = {
        {sym::oos_flag.id,
         "info  the out-of-sync symbols are absent on this build: out_of_sync() stays 0"},
        {sym::speed_of_root.id,
         "info  the speed and pause symbols are absent on this build: speed() and paused() "
         "answer 0"},
        {sym::is_paused.id,
         "info  the speed and pause symbols are absent on this build: speed() and paused() "
         "answer 0"},
        {sym::physfs_get_write_dir.id,
         "info  PHYSFS_getWriteDir is absent on this build: user_dir() answers NULL"},
        {sym::gui_shortcut_pick.id,
         "info  the GUI's keyboard symbols are absent on this build: keyboard() answers 0"},
    };
    for (const Case& c : cases) {
        // The previous case loaded successfully and holds both hooks, so without this the next
        // load would be refused.
        TearDown();
        SetUp();
        host.clear_records();
        host.addresses.erase(c.absent);
        ASSERT_EQ(host.load(), TREVN_OK) << c.line;
        EXPECT_EQ(host.lines(), (std::vector<std::string>{c.line, kRestartAbsent, kWorldAbsent,
                                                           kCommandsAbsent, kCameraAbsent,
                                                           kStaged}));
        const GameLayout& layout = game_plugin().layout;
        // Adds the four groups as 0 or 1, with the write directory counted by its pointer. One
        // absent symbol must leave exactly three on, so a group that drags another down with it
        // fails here.
        const int on = layout.has_out_of_sync + layout.has_speed_and_pause +
                       (layout.write_dir != nullptr) + layout.has_keyboard;
        EXPECT_EQ(on, 3) << c.line;
    }
}

// Skips the removal between two loads on purpose. The second one must be refused, and the two
// hooks of the first stay the only ones recorded.
TEST_F(PluginLoad, ASecondLoadFindsItsHooksInUse) {
    ASSERT_EQ(host.load(), TREVN_OK);
    EXPECT_EQ(host.load(), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(host.lines().back(),
              "ERROR load() failed: hook_function: the hook object is in use; remove() it first");
    EXPECT_EQ(host.hooked.size(), 2u);
}

// The host's own result code must come back from the load unchanged. The frame hook is the first
// of the two, so its refusal must also keep set_session from being hooked.
TEST_F(PluginLoad, ARefusedFrameHookFailsTheLoad) {
    host.hook_results[sym::frame.id] = TREVN_ERROR_UNSAFE_SITE;
    EXPECT_EQ(host.load(), TREVN_ERROR_UNSAFE_SITE);
    EXPECT_EQ(host.lines().back(), "ERROR load() failed: hook_function frame: unsafe site");
    EXPECT_TRUE(host.hooked.empty());
}

}  // namespace
}  // namespace trevn_game
