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
    const ImRect spaced = widened(window_rect(at, size), scene.gap);
    for (const ImRect& window : scene.windows) {
        if (overlap(spaced, window) > 0.0f) return false;
    }
    const ImRect rect = window_rect(at, size);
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

float shared_span(float a0, float a1, float b0, float b1) {
    return std::min(a1, b1) - std::max(a0, b0);
}

// What a place along a line at one height costs, worked out in one sweep along the line. A thing
// lying across the line adds to a place's covered area in proportion to how far the window's
// span shares its own: piecewise linear, its slope changing only where an edge of the window
// meets an edge of the thing, by the height the two share on that line. A title is covered on
// an open span of the line. Where those changes lie along a line depends on the things' and the
// window's widths alone, so they are sorted once for every line; each line only weighs them.
struct Change {
    float where;
    int thing;
    float sign;  // of the slope's change, in shared heights
    bool operator<(const Change& other) const { return where < other.where; }
};

struct Sweep {
    std::vector<ImRect> things;  // the windows, then the front
    std::size_t windows = 0;
    std::vector<Change> slopes;
    std::vector<Change> title_starts;  // a title is covered past here...
    std::vector<Change> title_ends;    // ...and until here
};

Sweep sweep_for(float w, const PlaceScene& scene) {
    Sweep sweep;
    sweep.things = scene.windows;
    sweep.windows = scene.windows.size();
    sweep.things.insert(sweep.things.end(), scene.front.begin(), scene.front.end());
    for (std::size_t i = 0; i < sweep.things.size(); ++i) {
        const ImRect& r = sweep.things[i];
        const int thing = static_cast<int>(i);
        // Rising from where the window's right edge meets the thing's left, flat while one
        // holds the other, falling to nothing where the window's left edge leaves its right.
        sweep.slopes.push_back({r.Min.x - w, thing, 1.0f});
        sweep.slopes.push_back({std::min(r.Min.x, r.Max.x - w), thing, -1.0f});
        sweep.slopes.push_back({std::max(r.Min.x, r.Max.x - w), thing, -1.0f});
        sweep.slopes.push_back({r.Max.x, thing, 1.0f});
        // The window's span [x, x + w] shares more than a hundredth of a pixel with the thing's
        // just for x in (left - w + 0.01, right - 0.01), where the thing is wider than that.
        if (r.GetWidth() > 0.01f && w > 0.01f) {
            sweep.title_starts.push_back({r.Min.x - w + 0.01f, thing, 1.0f});
            sweep.title_ends.push_back({r.Max.x - 0.01f, thing, 1.0f});
        }
    }
    std::stable_sort(sweep.slopes.begin(), sweep.slopes.end());
    std::stable_sort(sweep.title_starts.begin(), sweep.title_starts.end());
    std::stable_sort(sweep.title_ends.begin(), sweep.title_ends.end());
    return sweep;
}

// Where no place is free: the least covered, over no title where there is such a place, the
// first of equals in a scan from the top, each line from the left.
ImVec2 least_covered(ImVec2 size, const PlaceScene& scene) {
    const Grid grid = all_lines(size, scene);
    std::optional<ImVec2> best;
    Cost best_cost;
    const Sweep sweep = sweep_for(size.x, scene);
    const float own_title = std::min(scene.title_height, size.y);
    std::vector<float> shared(sweep.things.size());
    std::vector<int> title(sweep.things.size());
    for (const float y : grid.ys) {
        // How much height each thing shares with the window on this line, and whether the
        // window lies over its title there (a window's), or its own title under it (the front's).
        for (std::size_t i = 0; i < sweep.things.size(); ++i) {
            const ImRect& r = sweep.things[i];
            const float on_line = shared_span(y, y + size.y, r.Min.y, r.Max.y);
            shared[i] = on_line > 0.01f ? on_line : 0.0f;
            title[i] = i < sweep.windows
                           ? shared_span(y, y + size.y, r.Min.y,
                                         r.Min.y + std::min(scene.title_height, r.GetHeight())) >
                                 0.01f
                           : shared_span(y, y + own_title, r.Min.y, r.Max.y) > 0.01f;
        }
        std::size_t change = 0;
        std::size_t started = 0;
        std::size_t ended = 0;
        int titles = 0;
        float at = -std::numeric_limits<float>::infinity();
        float covered = 0.0f;
        float slope = 0.0f;
        for (const float x : grid.xs) {  // from the left
            for (; change < sweep.slopes.size() && sweep.slopes[change].where <= x; ++change) {
                const Change& next = sweep.slopes[change];
                if (slope != 0.0f) covered += slope * (next.where - at);
                at = next.where;
                slope += next.sign * shared[next.thing];
            }
            if (slope != 0.0f) covered += slope * (x - at);
            at = x;
            for (; started < sweep.title_starts.size() && sweep.title_starts[started].where < x;
                 ++started) {
                titles += title[sweep.title_starts[started].thing];
            }
            for (; ended < sweep.title_ends.size() && sweep.title_ends[ended].where <= x; ++ended) {
                titles -= title[sweep.title_ends[ended].thing];
            }
            const Cost cost{titles > 0, std::max(covered, 0.0f)};
            if (!best || cost < best_cost) {
                best = ImVec2(x, y);
                best_cost = cost;
            }
        }
    }
    return *best;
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
    return least_covered(ask.size, scene);
}

ImRect window_rect(ImVec2 at, ImVec2 size) {
    return ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
}

ImVec2 kept_on_screen(ImVec2 at, ImVec2 size, ImVec2 display) {
    return inside(at, size, ImRect(ImVec2(0.0f, 0.0f), display));
}

}  // namespace overlay
