#pragma once
// The order the plugins' windows and the Trevn panel are drawn in, back to front, frame by frame.
// It is the player's: a press anywhere inside a window (its title, a button, a row, its empty
// space) brings it to the front, and the windows stay in that order until the next press. The
// UI library's own changes of its order (the focus it gives a window that appears, or, when the
// focused window closes, to the one focused before it) count for nothing: the library draws the
// windows in this order. The overlay decides only where a window that appears comes among them:
// behind the panel while the panel is open (the panel the player works in stays in front), the
// player's in front of the other plugin windows. A change of the order alone resizes no window:
// each window the player has seen is held at most at the size it shows, until the windows, their
// own sizes or places, or the scene change.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "window_places.h"

namespace overlay {

// The Trevn panel's id among the windows ordered.
inline constexpr std::uint32_t kPanelOrderId = std::numeric_limits<std::uint32_t>::max();

// One open window, given in the order of their ranks: first the windows plugins opened (by
// owner, then title), then those the player opened in the panel's list, in the order opened;
// the panel, when it is open, last.
struct OrderWindow {
    std::uint32_t id = 0;    // the panel's index, or kPanelOrderId
    bool seen = false;       // drawn in the frame before
    bool pressed = false;    // the player pressed inside it in this frame
    bool by_player = false;  // opened in the panel's list
    ImRect own;              // where it stands, at its own size (the panel's counts for nothing)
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

// The order this frame draws the windows in: those drawn in the frame before in the order they
// were drawn, the one pressed now brought to the front; then those that appear: the panel in
// front, the player's just behind the panel (or in front) in the order opened, and one a plugin
// opened just behind the window after it in rank. Keeps what the next frame needs.
WindowOrder order_windows(const std::vector<OrderWindow>& windows, const PlaceScene& scene,
                          OrderMemo& memo);

// No window is open.
void forget_order(OrderMemo& memo);

}  // namespace overlay
