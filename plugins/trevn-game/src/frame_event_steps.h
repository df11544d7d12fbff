#pragma once
// The end-of-frame steps that publish the date, player, war, pending-event and out-of-sync
// events, in this order, after the queued work of the frame has run.
#include <new>

#include "game_plugin.h"
#include "snapshot.h"

namespace trevn_game {

// Logs the warning of a frame whose events were dropped for want of memory, once.
void warn_events_dropped(GamePlugin& plugin) noexcept;

// session_open: a session is open in this frame (the snapshot and the session tracker agree).
void publish_frame_events(GamePlugin& plugin, const GameSnapshot& snapshot, bool session_open);

// Runs one tracker's step of the frame. A tracker that cannot allocate drops this frame's
// events of its kind (it stays as an earlier frame left it and compares again later); the
// first time, one warning is logged.
template <class Step>
void run_tracker_step(GamePlugin& plugin, Step step) noexcept {
    try {
        step();
    } catch (const std::bad_alloc&) {
        warn_events_dropped(plugin);
    }
}

}  // namespace trevn_game
