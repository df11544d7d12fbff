/*
 * Builds a pretend game in memory for the tests to read: the constructor links the objects by
 * address and points the layout at them, and the other methods change what the root leads to. The
 * test functions take the place of the game's own calls and read bytes of the object they are
 * passed. The address that faulting_test reads is shared by the whole process and set by the
 * constructor, so a SyntheticGame must exist before that call.
 */
#include "synthetic_game.h"

namespace trevn_game::testing {
namespace {

uintptr_t g_faulting_address = 0;

}  // namespace

SyntheticGame::SyntheticGame() {
    g_faulting_address = no_access.address();
    session.put<const void*>(0, session_vtable);
    front_end.put<const void*>(0, frontend_vtable);
    other_session.put<const void*>(0, other_vtable);
    session.put(0x418, speed.address());
    session.put(0x5C0, oos_handler.address());
    root_global = root.address();
    gui_global = gui.address();
    // This is the date that counts as unset; the session pointer at 0x1E00 is not written here, so
    // a test has to call enter_session to get a session.
    root.put<int32_t>(0x1DD0, 43808760);

    layout.ready_flag = &ready_byte;
    layout.root = &root_global;
    layout.session_vtable = session_vtable;
    layout.speed_object = 0x418;
    layout.is_multiplayer = test_is_multiplayer;
    layout.frontend_vtable = frontend_vtable;
    layout.frontend_state = 0x900;
    layout.has_out_of_sync = true;
    layout.oos_handler = 0x5C0;
    layout.has_speed_and_pause = true;
    layout.is_paused = test_is_paused;
    layout.has_keyboard = true;
    layout.gui = &gui_global;
    layout.gui_receiver = 0x1A8;
    layout.shortcut_enabled = 0x2C1;
    layout.shortcut_listeners = 0x2D8;
}

void SyntheticGame::enter_session(int32_t date, bool ironman, bool multiplayer) {
    root.put(0x1E00, session.address());
    root.put(0x1DD0, date);
    root.put<uint8_t>(0x24D0, ironman ? 1 : 0);
    session.put<uint8_t>(kMultiplayerByte, multiplayer ? 1 : 0);
}

void SyntheticGame::show_front_end(uint32_t state) {
    root.put(0x1E00, front_end.address());
    front_end.put(0x900, state);
}

void SyntheticGame::show_other_session() {
    root.put(0x1E00, other_session.address());
}

void SyntheticGame::break_root() {
    root_global = no_access.address();
}

bool test_is_multiplayer(void* session) {
    return static_cast<const uint8_t*>(session)[kMultiplayerByte] != 0;
}

bool test_is_paused(void* speed) {
    const auto* bytes = static_cast<const uint8_t*>(speed);
    return bytes[0x48] != 0 || bytes[kOtherPause] != 0;
}

bool faulting_test(void*) {
    // The volatile read keeps the access from being optimised away, since the fault is the point
    // of the call.
    return *reinterpret_cast<const volatile uint8_t*>(g_faulting_address) != 0;
}

}  // namespace trevn_game::testing
