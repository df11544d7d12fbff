#pragma once
// The campaign the double's world holds: provinces, countries, the player, the selection, the
// province view and the map, at the offsets trevn-game's world symbols declare.
#include <cstdint>

namespace trevn::standin {

// Provinces 1-5 (Stockholm, Uppsala, Paris, Orléans, the Baltic Sea) and the countries SWE,
// FRA and NOR in the root and the countries database; the player plays SWE. Once per root.
void make_campaign(uint8_t* root);
// A new session's selection (nothing selected, no province view) and graphical map.
void furnish_session(uint8_t* session);
// The player selects a province (0: nothing).
void select_province(uint8_t* session, int32_t id);
// The province view shows a province, open or closed.
void show_province_view(uint8_t* session, int32_t id, bool open);
// The player observes a country (tag), or plays SWE again (nullptr).
void observe(uint8_t* root, const char* tag);
// The campaign's countries by index (0 SWE, 1 FRA, 2 NOR) and their tag values.
uint8_t* campaign_country(int index);
uint64_t campaign_tag(int index);

}  // namespace trevn::standin
