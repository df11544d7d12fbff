#pragma once
// Other plugins' panels in the game: their windows, the list of them in the panel's status
// header, and their buttons' presses handed to the game's main thread.
#include <cstdint>
#include <vector>

struct ImGuiWindow;

#include "panel_registry.h"

namespace overlay {

// A button press on its way to the game's main thread; the work item owns and frees it.
struct PanelPress {
    const TrevnOverlayPanel* panel = nullptr;
    std::uint64_t row_id = 0;
};

struct PlaceObstacles;

// One panel's window, inside the frame with the registry's mutex held; `before` holds the
// windows opened before it in this frame, and gains this one.
void draw_plugin_panel(TrevnOverlayPanel& panel, PlaceObstacles& before);

// The plugin windows drawn in the current frame (the notices stay in front of them).
std::vector<ImGuiWindow*>& drawn_panel_windows();

// "Panels:" and a checkbox per panel, on the same line as what the status header drew last;
// nothing until a plugin made a panel.
void draw_panel_list();

// Hands a button's press to trevn-game's main thread; without trevn-game, or when it
// refuses, the press is lost.
void press_panel_button(const TrevnOverlayPanel& panel, std::uint64_t row_id);

// The work item of a press on the game's main thread: the panel's callback, then the press
// freed.
void run_panel_button(void* press) noexcept;

}  // namespace overlay
