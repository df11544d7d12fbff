#pragma once
// The Trevn panel: its window over the game, opened with the panel key.

namespace overlay {

// The panel window, inside the frame while the panel is open; its close button closes the
// panel.
void draw_panel_window();

}  // namespace overlay
