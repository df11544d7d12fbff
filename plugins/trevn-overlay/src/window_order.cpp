#include "window_order.h"

#include <algorithm>

namespace overlay {

std::vector<std::size_t> order_windows(const std::vector<OrderWindow>& windows, OrderMemo& memo) {
    const std::size_t count = windows.size();
    std::vector<std::size_t> order;
    order.reserve(count);
    // The windows seen, as the last frame drew them; one the last frame did not draw (none
    // should be) in front of them.
    const auto index_of = [&](std::uint32_t id) {
        for (std::size_t i = 0; i < count; ++i) {
            if (windows[i].id == id) return i;
        }
        return count;
    };
    for (const std::uint32_t id : memo.drawn) {
        const std::size_t i = index_of(id);
        if (i < count && windows[i].seen) order.push_back(i);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (windows[i].seen && std::find(order.begin(), order.end(), i) == order.end()) {
            order.push_back(i);
        }
    }
    // Those that appear: the panel in front; the others just behind it (or in front where it
    // is not open), in the order given, the last nearest the front. A window placed now is
    // placed in front of the others, over none of their titles.
    const std::size_t panel = index_of(kPanelOrderId);
    if (panel < count && !windows[panel].seen) order.push_back(panel);
    const auto behind_panel = [&] {
        return panel < count ? std::find(order.begin(), order.end(), panel) : order.end();
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!windows[i].seen && i != panel) order.insert(behind_panel(), i);
    }
    // The player's press brings its window to the front, of those that appear too: the library
    // brings a window pressed on its title or its empty space to the front as the frame ends.
    for (std::size_t i = 0; i < count; ++i) {
        if (!windows[i].seen || !windows[i].pressed) continue;
        order.erase(std::find(order.begin(), order.end(), i));
        order.push_back(i);
    }
    memo.drawn.clear();
    for (const std::size_t i : order) memo.drawn.push_back(windows[i].id);
    return order;
}

void forget_order(OrderMemo& memo) {
    memo.drawn.clear();
}

}  // namespace overlay
