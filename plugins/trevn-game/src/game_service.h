#pragma once
// trevn-game.game version 1: the service other plugins call from any thread.
#include "trevn/trevn_game.h"

namespace trevn_game {

inline constexpr const char* kGameService = "trevn-game.game";
inline constexpr uint32_t kGameServiceVersion = 1;

const TrevnGameApi& game_api();

}  // namespace trevn_game
