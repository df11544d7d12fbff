#include "window_places.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace overlay {
namespace {

// The area two rectangles share. Places are whole pixels and edges may not be: a share thinner
// than a hundredth of a pixel is none, so that windows side by side do not count as covering
// each other.
float overlap(const ImRect& a, const ImRect& b) {
    const float w = std::min(a.Max.x, b.Max.x) - std::max(a.Min.x, b.Min.x);
    const float h = std::min(a.Max.y, b.Max.y) - std::max(a.Min.y, b.Min.y);
    return w > 0.01f && h > 0.01f ? w * h : 0.0f;
}

ImRect rect_at(ImVec2 at, ImVec2 size) {
    return ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
}

ImRect widened(const ImRect& r, float by) {
    return ImRect(r.Min.x - by, r.Min.y - by, r.Max.x + by, r.Max.y + by);
}

// The corner of a window of `size` moved the least that keeps it inside `area`, where it fits.
ImVec2 inside(ImVec2 at, ImVec2 size, const ImRect& area) {
    const float right = std::max(area.Min.x, area.Max.x - size.x);
    const float bottom = std::max(area.Min.y, area.Max.y - size.y);
    return ImVec2(std::clamp(at.x, area.Min.x, right), std::clamp(at.y, area.Min.y, bottom));
}

bool fits(ImVec2 at, ImVec2 size, const ImRect& area) {
    return at.x >= area.Min.x && at.y >= area.Min.y && at.x + size.x <= area.Max.x + 0.01f &&
           at.y + size.y <= area.Max.y + 0.01f;
}

bool is_free(ImVec2 at, ImVec2 size, const PlaceScene& scene) {
    if (!fits(at, size, scene.area)) return false;
    const ImRect spaced = widened(rect_at(at, size), scene.gap);
    for (const ImRect& window : scene.windows) {
        if (overlap(spaced, window) > 0.0f) return false;
    }
    const ImRect rect = rect_at(at, size);
    for (const ImRect& front : scene.front) {
        if (overlap(rect, front) > 0.0f) return false;
    }
    return true;
}

// The places worth trying, as lines of whole pixels. A free window slides up and left until the
// area's edge, a window (by the gap) or the front stops it, so the first free place of a scan
// from the top, each line from the left, has its corner on the lines where those stop it:
// `free_lines`. Where no place is free, what a place covers changes its slope only where an
// edge of the window meets an edge of another window, of its title or of the front, or the
// area's: `all_lines` holds every such line, so that the least covered place is among them.
struct Grid {
    std::vector<float> xs;
    std::vector<float> ys;
};

void sorted_unique(std::vector<float>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

Grid free_lines(const PlaceScene& scene) {
    Grid grid;
    grid.xs.push_back(std::ceil(scene.area.Min.x));
    grid.ys.push_back(std::ceil(scene.area.Min.y));
    for (const ImRect& window : scene.windows) {
        grid.xs.push_back(std::ceil(window.Max.x + scene.gap));
        grid.ys.push_back(std::ceil(window.Max.y + scene.gap));
    }
    for (const ImRect& front : scene.front) {
        grid.xs.push_back(std::ceil(front.Max.x));
        grid.ys.push_back(std::ceil(front.Max.y));
    }
    sorted_unique(grid.xs);
    sorted_unique(grid.ys);
    return grid;
}

Grid all_lines(ImVec2 size, const PlaceScene& scene) {
    Grid grid;
    const float th = std::min(scene.title_height, size.y);
    const auto edges = [&](float low, float high, float extent, std::vector<float>& out) {
        for (const float edge : {low, high}) {
            out.push_back(edge);
            out.push_back(edge - extent);
        }
    };
    edges(scene.area.Min.x, scene.area.Max.x, size.x, grid.xs);
    edges(scene.area.Min.y, scene.area.Max.y, size.y, grid.ys);
    for (const ImRect& window : scene.windows) {
        edges(window.Min.x, window.Max.x, size.x, grid.xs);
        edges(window.Min.y, window.Max.y, size.y, grid.ys);
        const float title_bottom = window.Min.y + std::min(scene.title_height, window.GetHeight());
        edges(title_bottom, title_bottom, size.y, grid.ys);
    }
    for (const ImRect& front : scene.front) {
        edges(front.Min.x, front.Max.x, size.x, grid.xs);
        edges(front.Min.y, front.Max.y, size.y, grid.ys);
        edges(front.Min.y, front.Max.y, th, grid.ys);  // its own title meeting the front
    }
    // Whole pixels, within the places a window of that size has in the area: a line outside
    // it meets no edge there that the area's own lines do not.
    const ImVec2 last(std::max(scene.area.Min.x, scene.area.Max.x - size.x),
                      std::max(scene.area.Min.y, scene.area.Max.y - size.y));
    const auto keep_inside = [](std::vector<float>& values, float first, float end) {
        for (float& value : values) value = std::clamp(std::round(value), first, end);
        sorted_unique(values);
    };
    keep_inside(grid.xs, scene.area.Min.x, last.x);
    keep_inside(grid.ys, scene.area.Min.y, last.y);
    return grid;
}

// What a place costs where none is free: whether it covers a title (another window's, or its
// own under the front), then how much of the others and of the front it covers.
struct Cost {
    bool title = false;
    float covered = 0.0f;
    bool operator<(const Cost& other) const {
        if (title != other.title) return !title;
        return covered < other.covered;
    }
};

// Of a line of places at one height: what lies across it, each with how much of its height the
// window's rectangle (or its title) shares, so that a place along the line costs one product a
// thing.
struct Across {
    float left = 0.0f;
    float right = 0.0f;
    float shared = 0.0f;  // of its height with the window's, for the area covered
    bool title = false;   // the window lies over its title there, or its own title under it
};

float shared_span(float a0, float a1, float b0, float b1) {
    return std::min(a1, b1) - std::max(a0, b0);
}

std::vector<Across> across_line(float y, ImVec2 size, const PlaceScene& scene) {
    std::vector<Across> found;
    const float own_title = std::min(scene.title_height, size.y);
    const auto add = [&](const ImRect& r, bool window) {
        const float shared = shared_span(y, y + size.y, r.Min.y, r.Max.y);
        if (shared > 0.01f) found.push_back({r.Min.x, r.Max.x, shared, false});
        // A window's title under ours; the front over our own title.
        const bool title =
            window ? shared_span(y, y + size.y, r.Min.y,
                                 r.Min.y + std::min(scene.title_height, r.GetHeight())) > 0.01f
                   : shared_span(y, y + own_title, r.Min.y, r.Max.y) > 0.01f;
        if (title) found.push_back({r.Min.x, r.Max.x, 0.0f, true});
    };
    for (const ImRect& window : scene.windows) add(window, true);
    for (const ImRect& front : scene.front) add(front, false);
    return found;
}

}  // namespace

ImVec2 first_place(const PlaceAsk& ask, const PlaceScene& scene) {
    if (ask.was && is_free(*ask.was, ask.size, scene)) return *ask.was;
    if (is_free(ask.slot, ask.size, scene)) return ask.slot;
    const Grid free = free_lines(scene);
    for (const float y : free.ys) {
        for (const float x : free.xs) {
            if (is_free(ImVec2(x, y), ask.size, scene)) return ImVec2(x, y);
        }
    }
    // No free place: the least covered, over no title where there is such a place, the first
    // of equals in the same scan.
    const Grid grid = all_lines(ask.size, scene);
    std::optional<ImVec2> best;
    Cost best_cost;
    for (const float y : grid.ys) {
        const std::vector<Across> across = across_line(y, ask.size, scene);
        for (const float x : grid.xs) {
            Cost cost;
            for (const Across& thing : across) {
                const float wide = shared_span(x, x + ask.size.x, thing.left, thing.right);
                if (wide <= 0.01f) continue;
                if (thing.title) {
                    cost.title = true;
                } else {
                    cost.covered += wide * thing.shared;
                }
                // Worse than the best already: no need to count on.
                if (best && best_cost < cost) break;
            }
            if (!best || cost < best_cost) {
                best = ImVec2(x, y);
                best_cost = cost;
            }
        }
    }
    return *best;
}

ImVec2 kept_on_screen(ImVec2 at, ImVec2 size, ImVec2 display) {
    return inside(at, size, ImRect(ImVec2(0.0f, 0.0f), display));
}

}  // namespace overlay
