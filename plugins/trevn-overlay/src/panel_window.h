#pragma once
// The Trevn panel: its window over the game, opened with the panel key, the main-menu badge or
// a notice, with the tabs Plugins, Crashes and Log.

namespace overlay {

// The panel window's name in the UI library: its title shows, its identity stays.
inline constexpr const char* kPanelWindowName = "Trevn###trevn-panel";

// The panel window, inside the frame while the panel is open; its close button closes the
// panel.
void draw_panel_window();

// The Plugins tab: the status header, then the shared Plugins tab over the snapshot.
void draw_plugins_tab();

}  // namespace overlay
