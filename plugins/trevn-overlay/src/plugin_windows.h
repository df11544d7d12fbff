#pragma once
// What the overlay keeps of the plugins' windows from one frame to the next: one record per
// panel, and what the frame's plan of their places keeps beside them. All of it lives in the
// overlay's UI state, which the UI host resets; none of it in the UI library's windows, whose
// buffers (the id stack among them) the library empties when a window has not been drawn for a
// while, and which the overlay reads before the window's Begin fills them again.
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <vector>

#include "panel_layout.h"
#include "panel_registry.h"
#include "window_order.h"
#include "window_places.h"

namespace overlay {

// A panel's rows laid out at a width, kept from frame to frame: most frames of a game draw the
// same rows, and breaking their texts into lines is the costly part. Only the rows that changed
// are laid out again, a bounded part of them in each frame (panel_layout.h).
struct LayoutMemo {
    PanelLayout layout;
    std::uint64_t stamp = 0;  // a new one each time its rows, its width or the font change
};

// The rows a panel's window shows: its panel's rows as sent, shared with the panel, never
// copied. New rows of a window on the screen wait, for a frame or a few, until the glyphs of
// their texts have loaded, and the window shows the rows it had until then: no text of it is
// drawn with characters missing. A window that appears takes its rows at once: it is kept back
// itself while their glyphs load.
struct ShownRows {
    std::shared_ptr<const SentRows> sent = no_rows();
    int waited = 0;  // frames in a row new rows waited for their glyphs
};

// One panel's window.
struct PluginWindow {
    ShownRows rows;
    // Its rows laid out at its own width, at the width it is held to, and at that width less a
    // scroll bar's.
    std::array<LayoutMemo, 3> layouts;
    // Its slot in the cascade, given when it is first drawn; -1 before.
    int slot = -1;
    // Where the overlay put it (once `placed`), the room it holds there, and whether the player
    // has moved it since: a window the player moved stays where the player left it.
    bool placed = false;
    ImVec2 at;
    ImVec2 room;
    bool moved_by_player = false;
    // Its own size in the last frame that drew it: what its rows ask for.
    ImVec2 own;
    // The size the plan showed it at, since which frame and time.
    ImVec2 shown;
    int shown_since_frame = 0;
    float shown_since_time = 0.0f;
    // The UI frame that last drew it (-1 never): one not drawn in the frame before comes back.
    int drawn_frame = -1;
    // When the player last opened it in the panel's list, and its own size when it was last
    // placed as the window the player opened: where its own size changes in the moments after
    // (its rows, or their layout, come), it is placed so again.
    int opened_frame = -1000;
    float opened_time = -1000.0f;
    ImVec2 opened_own;
};

// The plan of the last frame that made one, and what it was made from: a frame whose windows,
// sizes and scene are the same takes it as it is.
struct PlaceMemo {
    std::vector<PlaceWindow> windows;
    PlaceScene scene;
    std::vector<Placed> placed;
    bool made = false;
};

struct PluginWindows {
    std::array<PluginWindow, kMaxPanels> windows;  // by the panel's index
    PluginWindow beyond;                           // for an index past them (none is)
    std::uint64_t layouts_made = 0;                // the last LayoutMemo::stamp given
    // What the frames spend on rows no window needs yet, shared by all the layouts.
    LayoutBudget layout_budget;
    PlaceMemo plan;
    // How many times the windows' places were worked out (the tests and the benchmark read it).
    std::uint64_t plans_made = 0;
    // The order the last frame drew the windows in, and what changes their sizes.
    OrderMemo order;
    // The title bars of the windows the overlay placed, as drawn in the last frame that drew
    // them (not those the player moved): the notices unfold into no room these hold.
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
