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
#include "window_order.h"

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

// One panel's window. It is placed once, when its size is known, and drawn at its own size from
// then on, where the player leaves it; shut, it is placed again when it opens.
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
    // When it opened, unplaced, without rows (negative: it has not): it waits a moment for its
    // first rows, and is placed as it is after that.
    double waiting_since = -1.0;
    // The UI frame that last drew it (-1 never).
    int drawn_frame = -1;
};

struct PluginWindows {
    std::array<PluginWindow, kMaxPanels> windows;  // by the panel's index
    PluginWindow beyond;                           // for an index past them (none is)
    // What the frames spend on rows no window needs yet, shared by all the layouts.
    LayoutBudget layout_budget;
    // The order the last frame drew the windows in.
    OrderMemo order;
    // The title bars of the windows the overlay placed, as drawn in the current frame (not
    // those the player moved): the notices unfold into no room these hold.
    std::vector<ImRect> placed_titles;
    // The windows drawn in the current frame (the notices stay in front of them).
    std::vector<ImGuiID> drawn;
    // The last UI frame in which a button of the mouse was down.
    int mouse_down_frame = -1000;
    // The order this frame draws the windows in, back to front, by the library's ids, 0 for the
    // Trevn panel: the library is given it once the panel is drawn. Ids only, found again in
    // the frame: the library may free a window.
    std::vector<ImGuiID> order_ids;
};

}  // namespace overlay
