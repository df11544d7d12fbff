#pragma once
// What the overlay keeps of the plugins' windows from one frame to the next: one record per
// panel. All of it lives in the overlay's UI state, which the UI host resets; none of it in the
// UI library's windows, whose buffers (the id stack among them) the library empties when a
// window has not been drawn for a while, and which the overlay reads before the window's Begin
// fills them again.
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "panel_layout.h"
#include "panel_registry.h"

namespace overlay {

// The rows a panel's window shows: its panel's rows as sent, shared with the panel, never
// copied. New rows of a window on the screen wait, for a frame or a few, until the glyphs of
// their texts have loaded, and the window shows the rows it had until then: no text of it is
// drawn with characters missing. A window that appears takes its rows at once: it is kept back
// itself while their glyphs load.
struct ShownRows {
    std::shared_ptr<const SentRows> sent = no_rows();
    int waited = 0;  // frames in a row new rows waited for their glyphs
};

// One panel's window. It is placed once, when its size is known (it held still a moment), and
// drawn at its own size from then on, where the player leaves it; shut, it is placed again when
// it opens.
struct PluginWindow {
    ShownRows rows;
    // Its rows laid out at its width, kept from frame to frame: most frames of a game draw the
    // same rows, and breaking their texts into lines is the costly part. Only the rows that
    // changed are laid out again, a bounded part of them in each frame (panel_layout.h).
    PanelLayout layout;
    // Placed, and drawn in every frame since: where it stands (its top-left corner) and its own
    // size, as last drawn.
    bool placed = false;
    ImVec2 at;
    ImVec2 own;
    // The player dragged it since it was placed: the notices unfold over its title no more than
    // over the screen's.
    bool moved_by_player = false;
    // Where it stood when it was last shut: it opens there again where that is still free.
    std::optional<ImVec2> was;
    // Its own size as last measured, and since when it has held (the UI library's time).
    ImVec2 measured{-1.0f, -1.0f};
    double measured_since = 0.0;
    // When it opened, to be placed (negative: it is placed, or not to be placed yet).
    double opened_at = -1.0;
};

// Microseconds of a monotonic clock.
using PlacingClock = double (*)();
double steady_microseconds();

struct PluginWindows {
    std::array<PluginWindow, kMaxPanels> windows;  // by the panel's index
    PluginWindow beyond;                           // for an index past them (none is)
    // What the frames spend on rows no window needs yet, shared by all the layouts.
    LayoutBudget layout_budget;
    // What the frame's placing of windows is timed with.
    PlacingClock placing_clock = steady_microseconds;
    // The title bars of the windows the overlay placed, as drawn in the current frame (not
    // those the player moved): the notices unfold into no room these hold.
    std::vector<ImRect> placed_titles;
    // The windows drawn in the current frame, by the library's id, in the order they came.
    std::vector<ImGuiID> drawn;
    // The last UI frame in which a button of the mouse was down.
    int mouse_down_frame = -1000;
};

}  // namespace overlay
