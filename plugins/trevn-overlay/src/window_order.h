#pragma once
// The order the plugins' windows and the Trevn panel are drawn in, back to front, frame by frame.
// It is the player's: a press anywhere inside a window (its title, a button, a row, its empty
// space) brings it to the front, and the windows stay in that order until the next press. The
// UI library's own changes of its order (the focus it gives a window that appears, or, when the
// focused window closes, to the one focused before it) count for nothing: the library draws the
// windows in this order. The overlay decides only where a window that appears comes among them:
// in front of the other plugin windows, behind the panel while the panel is open (the panel the
// player works in stays in front).
#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace overlay {

// The Trevn panel's id among the windows ordered.
inline constexpr std::uint32_t kPanelOrderId = std::numeric_limits<std::uint32_t>::max();

// One open window, given in the order in which those that appear were placed; the panel, when
// it is open, last.
struct OrderWindow {
    std::uint32_t id = 0;  // the panel's index, or kPanelOrderId
    bool seen = false;     // drawn in the frame before
    bool pressed = false;  // the player pressed inside it in this frame
};

// What the order keeps from one frame to the next.
struct OrderMemo {
    std::vector<std::uint32_t> drawn;  // the windows the last frame drew, back to front
};

// The order this frame draws the windows in: those drawn in the frame before in the order they
// were drawn; then those that appear: the panel in front, the others just behind it (or in
// front) in the order given; and the one pressed now in front of them all. Gives the indices of the
// windows, back to front, and keeps what the next frame needs.
std::vector<std::size_t> order_windows(const std::vector<OrderWindow>& windows, OrderMemo& memo);

// No window is open.
void forget_order(OrderMemo& memo);

}  // namespace overlay
