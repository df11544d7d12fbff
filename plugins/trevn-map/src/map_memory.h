#pragma once
// Reads of the game's memory for the map hooks and the frame step: each goes through one copy
// under a structured-exception guard, so a pointer the game no longer backs gives no data
// instead of stopping the game.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "map_state.h"

namespace trevn_map {

// Copies bytes from a game address; false when the copy raised any exception (nothing is
// copied from a null address).
bool read_game_memory(uintptr_t address, void* out, size_t size) noexcept;

template <class T>
bool read_game_value(uintptr_t address, T& out) noexcept {
    return read_game_memory(address, &out, sizeof out);
}

// The session and the map-mode number it shows.
struct CurrentMode {
    uintptr_t session = 0;
    int32_t mode = 0;
};

// Root, then session, then the mode: none on a fault or a null pointer on the way.
std::optional<CurrentMode> read_current_mode(const GamePlaces& places) noexcept;

// The number of provinces of the game's map (the dummy entry 0 included): 0 on a fault, a
// null map, an end below the begin, or more than 100,000.
int32_t map_province_count(const GamePlaces& places) noexcept;

}  // namespace trevn_map
