#pragma once
// The readers of provinces, countries and the player: each walks game memory from the
// layout through the guarded reads and answers 0, 1 (a bad argument), 2 (a needed group is
// absent), 10 (a fault or an impossible shape) or 11 (nothing there). A reader that fails
// may leave its output half filled; the world operations then copy nothing. No reader logs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trevn/trevn_game.h"
#include "world_layout.h"

namespace trevn_game {

TrevnResult read_province(const WorldLayout& layout, int32_t id, TrevnGameProvince& out);
// Province entries, dummy entry 0 included; 0 when unreadable.
uint32_t count_provinces(const WorldLayout& layout);
TrevnResult read_province_name(const WorldLayout& layout, int32_t id, std::string& out);
TrevnResult read_province_cores(const WorldLayout& layout, int32_t id, std::vector<uint32_t>& tags);
// Kinds 0-9: religion, culture, trade goods, religion group, culture group, area, region,
// superregion, continent, trade node.
TrevnResult read_province_key(const WorldLayout& layout, int32_t id, uint32_t kind,
                              std::string& out);

TrevnResult read_country(const WorldLayout& layout, std::string_view tag, TrevnGameCountry& out);
TrevnResult read_country_provinces(const WorldLayout& layout, std::string_view tag,
                                   std::vector<int32_t>& ids);
// Kinds 0, 1, 3 and 4 of the province keys, from the country's religion and culture.
TrevnResult read_country_key(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                             std::string& out);
// The religion or culture key (kinds 0, 1, 3, 4) from the places of the two pointers.
TrevnResult faith_culture_key(const WorldLayout& layout, uint64_t religion_place,
                              uint64_t culture_place, uint32_t kind, std::string& out);

TrevnResult read_player(const WorldLayout& layout, TrevnGamePlayer& out);
// The country the player is in effect (observed while observing a valid tag).
TrevnResult read_player_country(const WorldLayout& layout, uint32_t& tag);
// The played tag itself: 11 for an observer.
TrevnResult read_player_tag(const WorldLayout& layout, uint32_t& tag);

// The province the open province view shows: 11 when none is open.
TrevnResult read_viewed_province(const WorldLayout& layout, int32_t& id);
// The province last selected, 0 when none.
TrevnResult read_selected_province(const WorldLayout& layout, int32_t& id);

// The pointer two steps from a province entry (the entry + first, then + second): 11 for null.
TrevnResult province_pointer(const WorldLayout& layout, int32_t id, uint32_t first, uint32_t second,
                             uint64_t& out);

}  // namespace trevn_game
