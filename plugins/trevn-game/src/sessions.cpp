/*
 * Turns the snapshots of successive frames into numbered session starts and ends, and keeps a
 * locked copy of the latest state for other threads. SessionTracker compares a readable snapshot
 * with the session it holds open and returns what changed, an end before a start. SharedGameState
 * takes in such changes or plain frames, and its reader copies the view under the writers' mutex.
 */
#include "sessions.h"

namespace trevn_game {

SessionChanges SessionTracker::update(const GameSnapshot& snapshot) {
    SessionChanges changes;
    if (!snapshot.readable) return changes;
    if (open_) {
        const bool same = snapshot.in_session && snapshot.session == session_ &&
                          snapshot.swap_count == swaps_ &&
                          snapshot.ironman == (current_.ironman != 0) &&
                          snapshot.multiplayer == (current_.multiplayer != 0);
        if (same) return changes;
        // The end carries the number and kinds the session started with, not those of the snapshot
        // that closed it.
        TrevnGameSession ended = current_;
        ended.change = TREVN_GAME_SESSION_ENDED;
        changes.items[changes.count++] = ended;
        open_ = false;
    }
    // Not an else: when one session replaces another between two frames, number 3 ends and number
    // 4 starts in the same call, with count 2.
    if (snapshot.in_session) {
        current_ = TrevnGameSession{sizeof(TrevnGameSession), TREVN_GAME_SESSION_STARTED,
                                    snapshot.ironman ? 1u : 0u, snapshot.multiplayer ? 1u : 0u,
                                    ++last_number_};
        session_ = snapshot.session;
        swaps_ = snapshot.swap_count;
        open_ = true;
        changes.items[changes.count++] = current_;
    }
    return changes;
}

const char* session_kinds_text(bool ironman, bool multiplayer) {
    if (ironman && multiplayer) return "ironman, multiplayer";
    if (ironman) return "ironman";
    if (multiplayer) return "multiplayer";
    return "neither ironman nor multiplayer";
}

SharedView SharedGameState::read() const {
    std::lock_guard hold(lock_);
    return view_;
}

void SharedGameState::store_frame(const TrevnGameDate& date, int32_t speed, int32_t paused) {
    std::lock_guard hold(lock_);
    view_.date = date;
    view_.speed = speed;
    view_.paused = paused;
}

void SharedGameState::store_change(const TrevnGameSession& change, const TrevnGameDate& date,
                                   int32_t speed, int32_t paused) {
    std::lock_guard hold(lock_);
    // An end leaves the last date, speed and pause in the view.
    view_.running = change.change == TREVN_GAME_SESSION_STARTED;
    view_.session = change;
    if (view_.running) {
        view_.date = date;
        view_.speed = speed;
        view_.paused = paused;
    }
}

}  // namespace trevn_game
