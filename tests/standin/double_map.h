#pragma once
// The game double's map: the map-mode functions and data the map plugin declares (exported as
// double_map_<symbol>, written in assembly in double_map.cpp at the offsets its symbols.toml
// gives), and the minimap a session shows. Each frame of a session builds the buttons of tab
// 4, paints the provinces when the current map mode changed or was marked dirty, and asks the
// tooltip of the province under the mouse, printing what changed:
//   "map: tab 4 buttons 5 6 ..."  and  "map: button <n>: '<name>', '<tooltip>', <sprite>"
//       for each button of a mode the game has no tab entry for
//   "map: mode <n> painted 1 #RRGGBB 2 #RRGGBB ..."  (the colour buffer, province by id)
//   "map: tooltip '<text>'"  (a line feed as \n, bytes of 0x80 and up as \xNN)
#include "tests/standin/double_scripts.h"

namespace trevn::standin {

// The map's work of one outer frame; nothing outside a session.
void map_frame();

// Shows the map mode of the first button a plugin added to tab 4 (says so when there is none).
void click_first_plugin_button();

// Waits in the main menu until the loader's main phase is done (at most 20 s).
void load_map_data();

// The script "map-modes": a campaign in which the player clicks the first plugin button of
// tab 4, hovers over Stockholm, puts the mode shown on the quick bar (the game saves its
// settings), picks the political map mode and goes back to the main menu.
extern const Script kMapModesScript;
// "map-files": a campaign that shows the first mode of mods' rule files and waits for a test
// to edit a rule file before the next month.
extern const Script kMapFilesScript;

}  // namespace trevn::standin
