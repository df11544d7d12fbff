#pragma once
// The hooks on the game's frame and set_session, and the work at the end of each outer frame
// of the game's main loop, where every event of the plugin is published.
#include <cstdint>

#include "trevn/trevn.hpp"

namespace trevn_game {

// The two hook objects; their destructors take the hooks out at process exit.
trevn::Hook& frame_hook();
trevn::Hook& set_session_hook();

// Replaces the game's frame (outer is 0 for a frame drawn inside an update or a save load):
// the game's frame first, then, on the main thread and unless the game asked to quit,
// on_frame.
uintptr_t frame_detour(void* app, uint8_t outer);
// Replaces the game's set_session: the game's, then one more session swap counted.
void set_session_detour(void* root, void* session);

// The end-of-frame work: readiness, the snapshot and sessions, the main menu, the queued work
// and trevn-game.frame.
void on_frame(void* app, uint64_t frame_count);

}  // namespace trevn_game
