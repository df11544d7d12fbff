#pragma once
// The readers of armies and fleets, their leaders, the player's selection and the map's
// regions. A unit is named by its country's tag and the game's own id of it; its address is
// never handed out. Codes as the other world readers: 0, 1, 2, 10, 11.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trevn/trevn_game.h"
#include "world_layout.h"

namespace trevn_game {

TrevnResult read_country_units(const WorldLayout& layout, std::string_view tag,
                               std::vector<uint64_t>& ids);
// The address of the country's unit with the id: 11 when its list holds none.
TrevnResult find_country_unit(const WorldLayout& layout, std::string_view tag, uint64_t id,
                              uint64_t& unit);
// The unit record and the unit's address (for the commands).
TrevnResult read_unit(const WorldLayout& layout, std::string_view tag, uint64_t id,
                      TrevnGameUnit& out, uint64_t& unit);
TrevnResult read_unit_record(const WorldLayout& layout, std::string_view tag, uint64_t id,
                             TrevnGameUnit& out);
// 0 army, 1 navy, from the constant its class's kind function returns.
bool unit_kind(const WorldLayout& layout, uint64_t unit, uint32_t& kind);
TrevnResult read_unit_name(const WorldLayout& layout, std::string_view tag, uint64_t id,
                           std::string& out);
// 11 when the unit has no leader (a leader id always carries a non-zero upper half).
TrevnResult read_unit_leader_name(const WorldLayout& layout, std::string_view tag, uint64_t id,
                                  std::string& out);
// The armies and fleets of the player's selection; none without a map input.
TrevnResult read_selected_units(const WorldLayout& layout, std::vector<TrevnGameUnitRef>& units);
// The regions a fleet may explore, through the game's own function: mission 3 the coast
// list, 2 the sea list. 1 for an army.
TrevnResult read_exploration_regions(const WorldLayout& layout, std::string_view tag, uint64_t id,
                                     uint32_t mission, std::vector<int32_t>& regions);
// The address of the first region pointer and the number of regions.
TrevnResult map_regions(const WorldLayout& layout, uint64_t& first, uint64_t& count);
// A region's translated name (which 0) or key (which 1).
TrevnResult read_region_text(const WorldLayout& layout, int32_t index, uint32_t which,
                             std::string& out);

}  // namespace trevn_game
