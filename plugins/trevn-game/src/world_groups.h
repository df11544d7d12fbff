#pragma once
// The optional groups of the world's symbols for units and the selection, rulers, flags,
// variables, modifiers and timed modifiers, and the map's regions: each is filled only when
// the build declares every symbol of its group.
#include <cstdint>

#include "trevn/trevn.hpp"
#include "world_layout.h"

namespace trevn_game {

// Fills the groups the build declares. `root` is the root's RVA the base group agreed on: the
// flags group is left out, with a warning, when its own root differs.
void read_script_groups(const trevn::Host& host, uint64_t root, WorldLayout& w);

}  // namespace trevn_game
