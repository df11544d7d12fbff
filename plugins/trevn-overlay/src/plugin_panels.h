#pragma once
// Other plugins' panels in the game: their windows, the list of them in the panel's status
// header, and their buttons' presses handed to the game's main thread.
#include <imgui.h>

#include <cstdint>
#include <vector>

struct ImRect;

#include "panel_registry.h"

namespace overlay {

// A button press on its way to the game's main thread; the work item owns and frees it.
struct PanelPress {
    const TrevnOverlayPanel* panel = nullptr;
    std::uint64_t row_id = 0;
};

// The title bars of the plugin windows the overlay placed, as drawn in the current frame (not
// those the player moved): the notices unfold into no room these hold.
const std::vector<ImRect>& placed_window_titles();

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
