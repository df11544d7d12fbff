#pragma once
// The order the plugins' windows are drawn in, back to front, frame by frame. It is the player's:
// the UI library brings a window the player clicks to the front (and, when the window in front
// closes, the one clicked before it), and the windows stay in that order; the overlay decides
// only where a window that appears comes among them. A change of the order alone resizes no
// window: each window the player has seen is held at most at the size it shows, until the
// windows, their own sizes or places, or the scene change.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "window_places.h"

namespace overlay {

// One open window, given in the order of their ranks: first the windows plugins opened (by
// owner, then title), then those the player opened in the panel's list, in the order opened.
struct OrderWindow {
    std::uint32_t id = 0;    // the panel's index
    bool seen = false;       // drawn in the frame before
    int library_at = 0;      // seen: its place in the order the UI library draws its windows now
    bool by_player = false;  // opened in the panel's list
    ImRect own;              // where it stands, at its own size
};

// What the order keeps from one frame to the next.
struct OrderMemo {
    std::vector<std::uint32_t> drawn;  // the windows the last frame drew, back to front
    // Each open window's place and own size, in the order of their ranks, and the scene: what
    // changes the windows' sizes.
    std::vector<std::pair<std::uint32_t, ImRect>> owns;
    std::vector<std::pair<std::uint32_t, ImRect>> owns_now;  // a buffer, made into `owns`
    PlaceScene scene;
    std::vector<std::uint32_t> held;  // the windows held at the size they show
};

struct WindowOrder {
    std::vector<std::size_t> order;  // indices of the windows given, back to front
    std::vector<bool> held;          // by index: shown no larger than in the frame before
};

// The order this frame draws the windows in: those drawn in the frame before as the library
// draws them now; then those that appear, the player's in front in the order opened, and one a
// plugin opened just behind the window after it in rank. Keeps what the next frame needs.
WindowOrder order_windows(const std::vector<OrderWindow>& windows, const PlaceScene& scene,
                          OrderMemo& memo);

// No window is open.
void forget_order(OrderMemo& memo);

}  // namespace overlay
