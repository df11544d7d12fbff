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
    {
        std::vector<std::pair<int, std::size_t>> seen;
        for (std::size_t i = 0; i < count; ++i) {
            if (windows[i].seen) seen.emplace_back(windows[i].library_at, i);
        }
        std::sort(seen.begin(), seen.end());
        for (const auto& [at, i] : seen) order.push_back(i);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!windows[i].seen && windows[i].by_player) order.push_back(i);
    }
    for (std::size_t i = count; i-- > 0;) {
        if (windows[i].seen || windows[i].by_player) continue;
        order.insert(std::find(order.begin(), order.end(), i + 1), i);
    }

    // The same windows at the same places and own sizes in the same scene, drawn in another
    // order than in the frame before: the player's click (or the close of the window clicked
    // last) changed it, and each window seen keeps the size it shows. Held until anything else
    // changes: rows come, room is given back, a window opens, closes or is dragged.
    memo.owns_now.clear();
    for (const OrderWindow& window : windows) memo.owns_now.emplace_back(window.id, window.own);
    const bool changed = !same_owns(memo.owns_now, memo.owns) || !(scene == memo.scene);
    bool reordered = false;
    if (!changed) {
        std::size_t left = 0;
        for (const std::size_t i : order) {
            if (!windows[i].seen) continue;
            reordered = reordered || left >= memo.drawn.size() || memo.drawn[left] != windows[i].id;
            ++left;
        }
    }
    if (changed) memo.held.clear();
    result.held.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t id = windows[i].id;
        bool held = std::find(memo.held.begin(), memo.held.end(), id) != memo.held.end();
        if (reordered && windows[i].seen && !held) {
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
