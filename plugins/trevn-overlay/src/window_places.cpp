#include "window_places.h"

#include <algorithm>
#include <cmath>

namespace overlay {
namespace {

// Rows of a window the player must be able to read beside the title bar.
constexpr float kReadableRows = 3.0f;
// Edges of at most this many obstacles give candidate places: the search stays small however
// many windows a game's plugins open (the cost still counts them all).
constexpr std::size_t kMaxEdgeObstacles = 24;

float overlap(const ImRect& a, const ImRect& b) {
    const float w = std::min(a.Max.x, b.Max.x) - std::max(a.Min.x, b.Min.x);
    const float h = std::min(a.Max.y, b.Max.y) - std::max(a.Min.y, b.Min.y);
    return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

ImVec2 inside(ImVec2 at, ImVec2 size, const ImRect& area) {
    at.x = std::max(area.Min.x, std::min(at.x, area.Max.x - size.x));
    at.y = std::max(area.Min.y, std::min(at.y, area.Max.y - size.y));
    return ImFloor(at);
}

struct Cost {
    float readable = 0.0f;
    float windows = 0.0f;
    float distance = 0.0f;
    bool operator<(const Cost& other) const {
        if (readable != other.readable) return readable < other.readable;
        if (windows != other.windows) return windows < other.windows;
        return distance < other.distance;
    }
};

Cost cost_at(ImVec2 at, ImVec2 size, ImVec2 wanted, const PlaceObstacles& obstacles, float gap) {
    // The gap counts as part of the window: windows that touch read as one.
    const ImRect rect(at.x - gap, at.y - gap, at.x + size.x + gap, at.y + size.y + gap);
    Cost cost;
    for (const ImRect& part : obstacles.readable) cost.readable += overlap(rect, part);
    cost.readable += overlap(rect, obstacles.notices);
    for (const ImRect& window : obstacles.windows) cost.windows += overlap(rect, window);
    const float dx = at.x - wanted.x;
    const float dy = at.y - wanted.y;
    cost.distance = dx * dx + dy * dy;
    return cost;
}

}  // namespace

ImVec2 free_place(ImVec2 wanted, ImVec2 size, const PlaceObstacles& obstacles, ImRect area,
                  float gap) {
    const ImVec2 first = inside(wanted, size, area);
    Cost best = cost_at(first, size, wanted, obstacles, gap);
    if (best.readable <= 0.0f && best.windows <= 0.0f) return first;
    ImVec2 best_at = first;

    std::vector<float> xs{wanted.x, area.Min.x, area.Max.x - size.x};
    std::vector<float> ys{wanted.y, area.Min.y, area.Max.y - size.y};
    const auto add_edges = [&](const ImRect& r) {
        if (r.GetWidth() <= 0.0f || r.GetHeight() <= 0.0f) return;
        xs.push_back(r.Max.x + gap);
        xs.push_back(r.Min.x - gap - size.x);
        ys.push_back(r.Max.y + gap);
        ys.push_back(r.Min.y - gap - size.y);
    };
    add_edges(obstacles.notices);
    for (std::size_t i = 0; i < obstacles.windows.size() && i < kMaxEdgeObstacles; ++i) {
        add_edges(obstacles.windows[i]);
    }
    for (std::size_t i = 0; i < obstacles.readable.size() && i < kMaxEdgeObstacles; ++i) {
        add_edges(obstacles.readable[i]);
    }
    for (const float x : xs) {
        for (const float y : ys) {
            const ImVec2 at = inside(ImVec2(x, y), size, area);
            const Cost cost = cost_at(at, size, wanted, obstacles, gap);
            if (cost < best) {
                best = cost;
                best_at = at;
            }
        }
    }
    return best_at;
}

ImRect readable_part(const ImRect& window, float title_height, float row_height) {
    const float height = std::min(window.GetHeight(), title_height + kReadableRows * row_height);
    return ImRect(window.Min, ImVec2(window.Max.x, window.Min.y + height));
}

}  // namespace overlay
