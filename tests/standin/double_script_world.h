#pragma once
// What the double's campaign holds besides provinces and countries: armies and fleets with
// their leaders, the player's selection, the map's regions and the game's exploration
// function, rulers, heirs and consorts with their dynasties, flags, variables, modifiers and
// timed and triggered modifiers, at the offsets trevn-game's world symbols declare.
#include <cstdint>

namespace trevn::standin {

// Fills the countries (SWE, FRA, NOR by index) and provinces of the campaign once.
void make_script_world(uint8_t* root);
// A new session's map input with the player's selection: two armies and a province.
void furnish_script_session(uint8_t* session);

}  // namespace trevn::standin
