#pragma once
// Campaign sessions: the tracker that turns snapshots into session starts and ends, and the
// state that the service's getters hand to other threads.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "snapshot.h"
#include "trevn/trevn_game.h"

namespace trevn_game {

// At most an end and a start, in the order they happened.
struct SessionChanges {
    TrevnGameSession items[2] = {};
    size_t count = 0;
};

class SessionTracker {
public:
    // An unreadable snapshot changes nothing. An open session ends when the snapshot no
    // longer shows it, or shows another session object, another swap count, or another
    // ironman or multiplayer flag; a shown session then starts with the next number.
    SessionChanges update(const GameSnapshot& snapshot);
    bool open() const { return open_; }
    // The number of the open session (or of the last one).
    uint64_t number() const { return current_.number; }

private:
    bool open_ = false;
    const void* session_ = nullptr;
    uint64_t swaps_ = 0;
    TrevnGameSession current_{};
    uint64_t last_number_ = 0;
};

// "ironman, multiplayer", "ironman", "multiplayer" or "neither ironman nor multiplayer".
const char* session_kinds_text(bool ironman, bool multiplayer);

// The running session, its date, speed and pause as the last outer frame saw them.
struct SharedView {
    bool running = false;
    TrevnGameSession session{};
    TrevnGameDate date{};
    int32_t speed = 0;
    int32_t paused = 0;
};

// Written on the main thread, read by the service's getters from any thread; a reader sees the
// state before or after a whole change.
class SharedGameState {
public:
    SharedView read() const;
    // A frame of a running session without a session change.
    void store_frame(const TrevnGameDate& date, int32_t speed, int32_t paused);
    // A session change; a start also stores the frame's date, speed and pause.
    void store_change(const TrevnGameSession& change, const TrevnGameDate& date, int32_t speed,
                      int32_t paused);

private:
    mutable std::mutex lock_;
    SharedView view_;
};

}  // namespace trevn_game
