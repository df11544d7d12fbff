#pragma once
// The game's calendar: it counts hours from 1 January of year -5000, in years of 365 days.
#include <cstdint>

#include "trevn/trevn_game.h"

namespace trevn_game {

// The hours the game holds in its date while no date is set (1 January of year 1).
inline constexpr int32_t kUnsetDate = 43808760;

// The date of an hour count, with session 0 (the caller fills it in).
TrevnGameDate date_from_hours(int32_t hours);

}  // namespace trevn_game
