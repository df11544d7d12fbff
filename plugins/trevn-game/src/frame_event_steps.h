#pragma once
// The end-of-frame steps that publish the date, player, war, pending-event and out-of-sync
// events, in this order, after the queued work of the frame has run.
#include "game_plugin.h"
#include "snapshot.h"

namespace trevn_game {

// session_open: a session is open in this frame (the snapshot and the session tracker agree).
void publish_frame_events(GamePlugin& plugin, const GameSnapshot& snapshot, bool session_open);

}  // namespace trevn_game
