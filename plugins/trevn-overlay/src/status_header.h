#pragma once
// The header above the Plugins tab's content: the loader's and game's versions, other
// plugins' panels, the restart button with its confirmation, and notes on safe mode, a newer
// release and the game session; and the note on this start's warnings, which the tab shows
// below its rows. Render thread, inside the panel window.
#include <string>

namespace overlay {

void draw_status_header();
// "This start left N warnings." with the lines it folds out; nothing without warnings.
void draw_start_warnings();
// The inline confirmation of "Restart game...", while it is open.
void draw_restart_dialog();

// The game build as the player reads it: "eu4-1.37.5-steam-win64" as "Steam 1.37.5",
// "eu4-1.37.5.2-gog-win64" as "GOG 1.37.5.2"; any other id unchanged.
std::string build_label(const std::string& build);

}  // namespace overlay
