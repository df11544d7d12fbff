#pragma once
// The groups of world symbols behind the wars, pending events, statistics and diplomacy:
// each is filled only when the build declares every symbol of its group, else its fields stay
// zero and the reads that need it answer 2. Throws trevn::Error when a declared value cannot
// be read.
#include "trevn/trevn.hpp"
#include "world_layout.h"

namespace trevn_game {

void read_war_group(const trevn::Host& host, WorldLayout& w);
void read_pending_event_group(const trevn::Host& host, WorldLayout& w);
void read_statistics_group(const trevn::Host& host, WorldLayout& w);
void read_diplomacy_group(const trevn::Host& host, WorldLayout& w);

}  // namespace trevn_game
