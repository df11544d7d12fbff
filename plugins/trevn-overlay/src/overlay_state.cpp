/*
 * Keeps the process's one State in a function-local static and resets it member by member, since
 * its mutex and atomics rule out assigning a fresh State; the values repeat the header's
 * initialisers and must change with them.
 */
#include "overlay_state.h"

namespace overlay {

State& state() {
    static State instance;
    return instance;
}

void reset_state() {
    State& s = state();
    s.control.store(nullptr);
    for (Flag* flag : {&s.panel_open, &s.visible, &s.dirty, &s.game_ready, &s.session_changed,
                       &s.in_main_menu, &s.release_check_changed, &s.release_result_ready,
                       &s.want_mouse, &s.want_keyboard, &s.want_text_input, &s.key_capture}) {
        flag->clear();
    }
    s.menu_api.store(nullptr);
    s.game.store(nullptr);
    s.panels.reset();
    s.panel_key.store(0);
    s.menu_badge.store(true);
    s.notifications.store(true);
    s.notification_seconds.store(30);
    s.scale.store(1.0);
    s.release_check.store(0);
    // This index and the two paths below are not atomic: no other thread may use them during a
    // reset.
    s.release_check_index = 0;
    s.data_dir.clear();
    s.plugins_folder.clear();
    s.own_language.store(false);
    // Not 0, which would read as a capture cancelled with Esc.
    s.captured_key.store(-1);
    s.device.store(nullptr);
    s.window.store(nullptr);
}

}  // namespace overlay
