#pragma once
// The few facts of the game everything else depends on, read once per outer frame.
#include <cstdint>

#include "frame_state.h"
#include "game_layout.h"

namespace trevn_game {

struct GameSnapshot {
    // False when reading the game raised an access violation; then every field but
    // swap_count is zero.
    bool readable = false;
    // A campaign session runs: every condition of read_snapshot held.
    bool in_session = false;
    const void* session = nullptr;
    int32_t date = 0;  // hours
    bool ironman = false;
    bool multiplayer = false;
    // The count of the game's session swaps when the snapshot was taken.
    uint64_t swap_count = 0;
    uint8_t out_of_sync = 0;  // 1 detected, 2 paused for it
    int32_t speed = 0;        // 1-5; 0 when unknown
    int32_t paused = 0;       // 0 running, 1 by the player, 2 otherwise
};

// Reads the game through the layout in one guarded pass. A fault inside the game's
// is_multiplayer or is_paused makes the snapshot unreadable like any other and is logged
// once per function through `faults`.
GameSnapshot read_snapshot(const GameLayout& layout, uint64_t swap_count, FaultLog& faults);

}  // namespace trevn_game
