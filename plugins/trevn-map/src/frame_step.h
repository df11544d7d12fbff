#pragma once
// Sessions and the frame step: show requests carried out, the plugin mode the map shows
// followed and announced (trevn-map.shown, trevn-map.hidden), repaints asked for when the shown
// mode's colours change, its legend window kept up to date, its tooltip text collected. All of
// it runs on the game's main thread, in trevn-game's events.
#include <cstdint>

#include "mode_registry.h"
#include "trevn/trevn_game.h"

namespace trevn_map {

inline constexpr uint32_t kAccessViolation = 0xC0000005;

// trevn-game.session: a TrevnGameSession; change 1 starts a session, any other ends it.
void on_session(const void* payload);
// On the main thread: the start of a session that `game` says runs, when no start reached
// on_session since the load (a session that began before the plugin subscribed).
void take_running_session(const TrevnGameApi* game);
// trevn-game.frame: the frame step; an exception ends this frame's step without a message.
void on_frame(const void* payload);
void show_frame();

// Publishes the event with a TrevnMapModeEvent of the record; the answer is not looked at.
void emit_mode_event(const char* name, ModeRecord& record);

// The game's set_current_map_mode(session, number, false, false), as the minimap's buttons
// call it, under a guard that handles an access violation alone (its code goes to `code`);
// false after a handled fault.
bool set_current_map_mode_guarded(void* session, int32_t number, uint32_t* code);

}  // namespace trevn_map
