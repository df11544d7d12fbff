#pragma once
// The campaign's wars, diplomacy, pending events and statistics at the offsets trevn-game's
// symbols declare (the places in double_event_sites.cpp), and what the game and the player
// do to them in the default script.
#include <cstdint>

namespace trevn::standin {

// A new single-player campaign on a date, its diplomacy and statistics furnished (once per
// root), no war running and no event waiting.
void new_campaign_on(int year, int month, int day);
// Sweden declares war on Norway on the current date; the war ends in a white peace.
void declare_war();
void end_war();
// Events of Sweden wait for a choice: 1 the Swedish diet (for the country), 2 a flavour event
// of Stockholm (for the province's owner); the player chooses, and the event goes.
void wait_for_choice(int32_t id);
void choose(int32_t id);
// The player takes over another country (0 SWE, 1 FRA, 2 NOR).
void play_country(int index);
// A save of another campaign loads inside the frame: another war runs and France has an event
// waiting.
void load_other_campaign();
// A new multiplayer campaign whose session is out of sync from its first frame.
void new_campaign_out_of_sync();

}  // namespace trevn::standin
