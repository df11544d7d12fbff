#pragma once
// How the commands find the player's units: through the world's unit readers, which the
// commands share with trevn-game.world. Main thread only, behind the read gate.
#include <cstdint>
#include <string_view>

#include "commands.h"
#include "world_layout.h"

namespace trevn_game {

// Whether the world's units group is present on this build (the unit commands need it).
bool command_units_readable(const WorldLayout& layout);

// The unit of the country (tag in upper case) with the game's id: the world reader's answers
// (2 without the units group, 10, 11).
TrevnResult find_command_unit(const WorldLayout& layout, std::string_view tag, uint64_t id,
                              ResolvedUnit& out);

// The offsets of a unit's regiment list that the world reads (zero without the units group).
struct RegimentList {
    uint32_t begin = 0;
    uint32_t end = 0;
};
RegimentList world_regiment_list(const WorldLayout& layout);

}  // namespace trevn_game
