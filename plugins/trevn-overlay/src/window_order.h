#pragma once
// The one order, back to front, of everything the overlay draws, decided frame by frame.
// While the Trevn panel is open, it stands in front of everything, and its own popups (a
// confirmation, a combo's list) in front of it. Behind it the main-menu badge, which is small,
// stays where it is and keeps the windows' titles clear of it. Behind that the notices and the
// plugins' windows stand in the order in which they came and the player pressed them: one that
// comes stands in front of those that stood, and a press anywhere inside one (its title, a row,
// a button, its empty space) brings it to the front of them all, where it stays until the next
// press or something that comes. Nothing else changes the order: not the UI library, whose own
// changes (the focus it gives a window pressed or appearing) are kept away from these windows,
// and not a notice drawn again as others above it go (it is the same notice).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace overlay {

enum class OrderKind : std::uint8_t {
    notice,
    plugin_window,
    badge,
    panel,
    panel_popup,  // a popup the panel opened, or one a popup of it opened
};

// One window drawn in this frame: those that came in it are given in the order they came, the
// panel's popups in the order the UI library shows them.
struct OrderWindow {
    OrderKind kind = OrderKind::plugin_window;
    std::uint32_t key = 0;  // what the window is, the same in every frame it is drawn
    bool pressed = false;   // the player pressed inside it in this frame
};

// What the order keeps from one frame to the next: the notices and plugin windows of the frame
// before, back to front.
struct OrderMemo {
    int frame = -1;  // the frame they were drawn in
    std::vector<std::uint32_t> keys;
};

// The order in which `frame` shows the windows given: their indices, back to front. The
// notices and plugin windows drawn in the frame before keep their order among themselves; those
// that come stand in front of them; the one pressed in front of all; then the badge, the panel
// and its popups. Keeps in `memo` what the next frame needs.
std::vector<std::size_t> order_windows(const std::vector<OrderWindow>& windows, int frame,
                                       OrderMemo& memo);

// The frame step, once everything of the frame is drawn: the UI library shows the overlay's
// windows in the order above. Other windows (tooltips, which the library draws over all) keep
// their places among them.
void keep_windows_in_order();

}  // namespace overlay
