#pragma once
// The readers of a country's ruler, heir and consort (kind 0, 1, 2). A country without one
// points at the game's shared placeholder of that kind, which is compared by address and
// never read: the readers answer 11 for it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trevn/trevn_game.h"
#include "world_layout.h"
#include "world_scripted.h"

namespace trevn_game {

// The record with the birth date's session number left at 0 (the operation sets it).
TrevnResult read_monarch(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                         TrevnGameMonarch& out);
// An empty name (the game's interregnum) answers 0 with an empty text.
TrevnResult read_monarch_name(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                              std::string& out);
// 11 when the person has no dynasty.
TrevnResult read_monarch_dynasty(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                                 std::string& out);
// The dynasty the game shows for a person: under a regency and not a queen regent, the
// country's real heir's (followed at most four times); otherwise the person's own. May be
// null; false on a fault.
bool dynasty_of(const WorldLayout& layout, uint64_t country, uint64_t person, uint64_t& dynasty);
TrevnResult read_monarch_flags(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                               std::vector<FlagPair>& flags);

}  // namespace trevn_game
