#include "window_order.h"

#include <algorithm>

namespace overlay {
namespace {

bool same_owns(const std::vector<std::pair<std::uint32_t, ImRect>>& a,
               const std::vector<std::pair<std::uint32_t, ImRect>>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && x.second.Min.x == y.second.Min.x &&
               x.second.Min.y == y.second.Min.y && x.second.Max.x == y.second.Max.x &&
               x.second.Max.y == y.second.Max.y;
    });
}

}  // namespace

WindowOrder order_windows(const std::vector<OrderWindow>& windows, const PlaceScene& scene,
                          OrderMemo& memo) {
    const std::size_t count = windows.size();
    WindowOrder result;
    std::vector<std::size_t>& order = result.order;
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
    // The player's press brings its window to the front.
    for (std::size_t i = 0; i < count; ++i) {
        if (!windows[i].seen || !windows[i].pressed) continue;
        order.erase(std::find(order.begin(), order.end(), i));
        order.push_back(i);
    }
    // Those that appear: the panel in front; the player's just behind it (or in front where it
    // is not open), the last opened nearest; a plugin's just behind the window after it in rank,
    // or behind the panel.
    const std::size_t panel = index_of(kPanelOrderId);
    if (panel < count && !windows[panel].seen) order.push_back(panel);
    const auto behind_panel = [&] {
        return panel < count ? std::find(order.begin(), order.end(), panel) : order.end();
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!windows[i].seen && windows[i].by_player && i != panel) order.insert(behind_panel(), i);
    }
    for (std::size_t i = count; i-- > 0;) {
        if (windows[i].seen || windows[i].by_player || i == panel) continue;
        const auto next = std::find(order.begin(), order.end(), i + 1);
        order.insert(next != order.end() ? next : behind_panel(), i);
    }

    // The same windows at the same places and own sizes in the same scene, their order among
    // them changed: the player's press changed it, and each window seen keeps the size it shows.
    // Held until anything else changes: rows come, room is given back, a window opens, closes
    // or is dragged. The panel, which is not placed, counts for nothing.
    memo.owns_now.clear();
    for (const OrderWindow& window : windows) {
        if (window.id != kPanelOrderId) memo.owns_now.emplace_back(window.id, window.own);
    }
    const bool changed = !same_owns(memo.owns_now, memo.owns) || !(scene == memo.scene);
    bool reordered = false;
    if (!changed) {
        std::size_t left = 0;
        for (const std::size_t i : order) {
            if (!windows[i].seen || i == panel) continue;
            while (left < memo.drawn.size() && memo.drawn[left] == kPanelOrderId) ++left;
            reordered = reordered || left >= memo.drawn.size() || memo.drawn[left] != windows[i].id;
            ++left;
        }
    }
    if (changed) memo.held.clear();
    result.held.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t id = windows[i].id;
        bool held = std::find(memo.held.begin(), memo.held.end(), id) != memo.held.end();
        if (reordered && windows[i].seen && i != panel && !held) {
            memo.held.push_back(id);
            held = true;
        }
        result.held[i] = held;
    }
    std::swap(memo.owns, memo.owns_now);
    if (changed) memo.scene = scene;
    memo.drawn.clear();
    for (const std::size_t i : order) memo.drawn.push_back(windows[i].id);
    return result;
}

void forget_order(OrderMemo& memo) {
    memo.drawn.clear();
    memo.owns.clear();
    memo.held.clear();
}

}  // namespace overlay
