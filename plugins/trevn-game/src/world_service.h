#pragma once
// trevn-game.world version 1: the table of 58 reads other plugins call, its read gate and
// its registration.
#include <cstdint>

#include "trevn/trevn.hpp"
#include "trevn/trevn_game.h"

namespace trevn_game {

inline constexpr const char* kWorldService = "trevn-game.world";
inline constexpr uint32_t kWorldServiceVersion = 1;

const TrevnGameWorldApi& world_api();

// Whether the world can be read now: on the game's main thread, inside the frame work, while
// the session that was open at the frame's start is still in place.
bool world_readable();

// The number of the running session as the frame work last delivered it; 0 without one.
uint64_t current_session_number();

// Reads the world's symbols, publishes the layout and registers trevn-game.world when the
// build declares them and they agree on the game's root. Throws trevn::Error when a declared
// value cannot be read or the registration fails.
void register_world(trevn::Host& host);

}  // namespace trevn_game
