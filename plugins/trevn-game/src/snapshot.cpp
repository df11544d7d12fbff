/*
 * Reads the campaign state in one guarded pass and returns either a full snapshot or an unreadable
 * one. read_snapshot runs a Reading under read_guarded; the Reading follows pointers from the root
 * and puts the game's own tests behind a second guard that notes which one faulted. No root, no
 * matching session or an unset date ends the pass early without a fault, so the snapshot stays
 * readable with in_session false.
 */
#include "snapshot.h"

#include "game_date.h"
#include "game_memory.h"

namespace trevn_game {
namespace {

constexpr const char* kUnreadableFrame = "this frame's snapshot is unreadable";

// A call of one of the game's tests on an object, guarded on its own so that a fault inside
// it is told apart from a fault in the reads around it.
struct GameTest {
    bool (*test)(void*);
    void* object;
    bool answer = false;
    void operator()() { answer = test(object); }
};

struct Reading {
    const GameLayout& layout;
    GameSnapshot& snapshot;
    // Set when one of the game's functions faulted.
    std::atomic<bool>* faulted_in = nullptr;
    const char* faulted_name = nullptr;
    FaultLog& faults;

    bool call(bool (*test)(void*), void* object, std::atomic<bool>& flag, const char* name,
              bool& answer) {
        GameTest call{test, object};
        if (!read_guarded(call)) {
            faulted_in = &flag;
            faulted_name = name;
            return false;
        }
        answer = call.answer;
        return true;
    }

    void operator()() {
        const uintptr_t root = *layout.root;
        if (root == 0) return;
        const auto session = game_value<uintptr_t>(root + layout.session);
        // The first word of the object is its vtable pointer, so a session object of another class
        // counts as no campaign.
        if (session == 0 || game_value<const void*>(session) != layout.session_vtable) return;
        const auto speed = game_value<uintptr_t>(session + layout.speed_object);
        if (speed == 0) return;
        const int32_t date = game_value<int32_t>(root + layout.date);
        if (date == kUnsetDate) return;

        GameSnapshot& s = snapshot;
        s.session = reinterpret_cast<const void*>(session);
        s.date = date;
        s.ironman = game_value<uint8_t>(root + layout.ironman) != 0;
        if (!call(layout.is_multiplayer, reinterpret_cast<void*>(session), faults.is_multiplayer,
                  "is_multiplayer", s.multiplayer)) {
            return;
        }
        if (layout.has_out_of_sync) {
            const auto handler = game_value<uintptr_t>(session + layout.oos_handler);
            if (handler != 0 && game_value<uint8_t>(handler + layout.oos_flag) != 0) {
                s.out_of_sync |= 1;
            }
            if (game_value<uint8_t>(speed + layout.oos_pause) != 0) s.out_of_sync |= 2;
        }
        if (layout.has_speed_and_pause) {
            const auto index = game_value<uint32_t>(root + layout.root_speed);
            // The stored index starts at 0: index 0 gives speed 1 and index 4 gives 5. From 5 up
            // the speed is unknown and becomes 0.
            s.speed = index < 5 ? static_cast<int32_t>(index) + 1 : 0;
            bool paused = false;
            if (!call(layout.is_paused, reinterpret_cast<void*>(speed), faults.is_paused,
                      "is_paused", paused)) {
                return;
            }
            if (paused) s.paused = game_value<uint8_t>(speed + layout.player_pause) != 0 ? 1 : 2;
        }
        // Set last: the returns above either come before anything is written or record a fault,
        // for which read_snapshot drops the whole snapshot.
        s.in_session = true;
    }
};

}  // namespace

GameSnapshot read_snapshot(const GameLayout& layout, uint64_t swap_count, FaultLog& faults) {
    GameSnapshot snapshot;
    snapshot.readable = true;
    snapshot.swap_count = swap_count;
    Reading reading{layout, snapshot, nullptr, nullptr, faults};
    const bool read = read_guarded(reading);
    // A fault in a game test is caught by the inner guard and the pass then returns normally, so a
    // true result alone does not prove success.
    if (read && reading.faulted_in == nullptr) return snapshot;
    if (reading.faulted_in != nullptr) {
        log_game_fault(*reading.faulted_in, reading.faulted_name, kUnreadableFrame);
    }
    // A fresh object, since the pass may have filled some fields before the fault.
    GameSnapshot unreadable;
    unreadable.swap_count = swap_count;
    return unreadable;
}

}  // namespace trevn_game
