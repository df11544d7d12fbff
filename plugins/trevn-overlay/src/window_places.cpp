#include "window_places.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace overlay {
namespace {

// Places are whole pixels, as the UI library floors a window's position; edges need not be:
// title bars and sizes are fractional at most scales. Two spans share a part only where it is
// thicker than a hundredth of a pixel, so that windows side by side do not cover each other by
// a rounding error.
constexpr float kThin = 0.01f;

// An open interval of corners along one axis.
struct Span {
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    bool empty() const { return !(lo < hi); }
    bool has(float at) const { return lo < at && at < hi; }
};

// The corners c at which [c - pad, c + length + pad] shares a part with [lo, hi].
Span across(float length, float pad, float lo, float hi) {
    if (length + 2.0f * pad <= kThin || hi - lo <= kThin) return {};
    return {lo - length - pad + kThin, hi + pad - kThin};
}

// Another window, or a piece of the front, as the window to place meets it: the corners at
// which it keeps the window from being free (a window by the gap), and those at which the window
// lies over a title (a window's, or its own under the front).
struct Thing {
    ImRect rect;
    Span near_x, near_y;
    Span title_x, title_y;
};

std::vector<Thing> things_for(ImVec2 size, const PlaceScene& scene) {
    std::vector<Thing> things;
    things.reserve(scene.windows.size() + scene.front.size());
    for (const ImRect& r : scene.windows) {
        const float title = std::min(scene.title_height, r.GetHeight());
        things.push_back({r, across(size.x, scene.gap, r.Min.x, r.Max.x),
                          across(size.y, scene.gap, r.Min.y, r.Max.y),
                          across(size.x, 0.0f, r.Min.x, r.Max.x),
                          across(size.y, 0.0f, r.Min.y, r.Min.y + title)});
    }
    const float own_title = std::min(scene.title_height, size.y);
    for (const ImRect& r : scene.front) {
        const Span x = across(size.x, 0.0f, r.Min.x, r.Max.x);
        things.push_back({r, x, across(size.y, 0.0f, r.Min.y, r.Max.y), x,
                          across(own_title, 0.0f, r.Min.y, r.Max.y)});
    }
    return things;
}

// The whole-pixel corners of a window of `length` within [lo, hi]; none when it is longer.
struct Places {
    float first;
    float last;
};

Places places_along(float length, float lo, float hi) {
    return {std::ceil(lo), std::floor(hi - length + kThin)};
}

// The first free place in a scan from the top, each line from the left. A free window slides up
// until the area's edge or a thing it keeps off stops it, and then left, so the first free place
// lies on the first whole pixel past such a stop.
std::optional<ImVec2> first_free(Places xs, Places ys, const std::vector<Thing>& things) {
    std::vector<float> lines{ys.first};
    lines.reserve(things.size() + 1);
    for (const Thing& t : things) {
        if (!t.near_y.empty() && t.near_y.hi > ys.first) lines.push_back(std::ceil(t.near_y.hi));
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::vector<const Thing*> from_left(things.size());
    for (std::size_t i = 0; i < things.size(); ++i) from_left[i] = &things[i];
    std::sort(from_left.begin(), from_left.end(),
              [](const Thing* a, const Thing* b) { return a->near_x.lo < b->near_x.lo; });
    for (const float y : lines) {
        if (y > ys.last) break;
        float x = xs.first;
        for (const Thing* t : from_left) {
            if (t->near_x.lo >= x) break;  // it and the things after it start past x
            if (t->near_y.has(y) && t->near_x.hi > x) x = std::ceil(t->near_x.hi);
        }
        if (x <= xs.last) return ImVec2(x, y);
    }
    return std::nullopt;
}

// The lines along one axis on which the least covered place lies. As a window passes a thing
// along a line of places, what it covers of it grows, holds and shrinks, so the sum over the
// things bends upward only where the window's far edge reaches a thing's near edge or its near
// edge leaves a thing's far edge. Between two such bends the least covered place of a stretch
// is at one of its ends: the first least covered place lies on the whole pixel at or beside a
// bend. The places over a title form an open span: a stretch over none ends on the last whole
// pixel before it or the first after it.
std::vector<float> lines_along(Places places, const std::vector<Thing>& things, bool across_x,
                               float length) {
    std::vector<float> lines{places.first, places.last};
    lines.reserve(2 + 6 * things.size());
    const auto add = [&](float line) {
        if (line > places.first && line < places.last) lines.push_back(line + 0.0f);  // not -0
    };
    const auto bend = [&](float at) {
        const float below = std::floor(at);
        add(below);
        if (below != at) add(below + 1.0f);
    };
    for (const Thing& t : things) {
        const float near = across_x ? t.rect.Min.x : t.rect.Min.y;
        const float far = across_x ? t.rect.Max.x : t.rect.Max.y;
        bend(near - length);
        bend(far);
        const Span& title = across_x ? t.title_x : t.title_y;
        if (!title.empty()) {
            add(std::floor(title.lo));
            add(std::ceil(title.hi));
        }
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// What a place costs where none is free: whether it lies over a title, then how much of the
// others and of the front it covers.
struct Cost {
    bool title = false;
    float covered = 0.0f;
    bool operator<(const Cost& other) const {
        if (title != other.title) return !title;
        return covered < other.covered;
    }
};

float shared_span(float a0, float a1, float b0, float b1) {
    return std::max(0.0f, std::min(a1, b1) - std::max(a0, b0));
}

// The run [first, end) of sorted lines that lie inside an open span.
struct Run {
    std::size_t first;
    std::size_t end;
};

Run run_in(const std::vector<float>& lines, const Span& span) {
    const auto first = std::upper_bound(lines.begin(), lines.end(), span.lo);
    const auto end = std::lower_bound(first, lines.end(), std::max(span.lo, span.hi));
    return {static_cast<std::size_t>(first - lines.begin()),
            static_cast<std::size_t>(end - lines.begin())};
}

// Where no place is free: the least covered, over no title where there is such a place, the
// first of equals in a scan from the top, each line from the left. What a place covers of a
// thing is the width the window shares with it times the height: the widths are worked out once
// for every column, and each line of places weighs them by the heights of the things across it.
ImVec2 least_covered(ImVec2 size, Places xs, Places ys, const std::vector<Thing>& things) {
    xs.last = std::max(xs.first, xs.last);
    ys.last = std::max(ys.first, ys.last);
    const std::vector<float> columns = lines_along(xs, things, true, size.x);
    const std::vector<float> rows = lines_along(ys, things, false, size.y);
    const std::size_t n = columns.size();
    // Of each thing: the columns at which the window shares part of its width, and those at
    // which it lies over its title.
    std::vector<Run> sharing(things.size());
    std::vector<Run> over_title(things.size());
    std::vector<float> widths(things.size() * n);
    for (std::size_t i = 0; i < things.size(); ++i) {
        const ImRect& r = things[i].rect;
        sharing[i] = run_in(columns, {r.Min.x - size.x, r.Max.x});
        for (std::size_t j = sharing[i].first; j < sharing[i].end; ++j) {
            widths[i * n + j] = shared_span(columns[j], columns[j] + size.x, r.Min.x, r.Max.x);
        }
        over_title[i] = run_in(columns, things[i].title_x);
    }
    std::vector<int> titles(n + 1);
    std::vector<float> covered(n);
    ImVec2 best(xs.first, ys.first);
    Cost best_cost{true, std::numeric_limits<float>::infinity()};
    for (const float y : rows) {
        std::fill(titles.begin(), titles.end(), 0);
        for (std::size_t i = 0; i < things.size(); ++i) {
            if (!things[i].title_y.has(y)) continue;
            ++titles[over_title[i].first];  // counted from here...
            --titles[over_title[i].end];    // ...to here
        }
        bool clear = false;  // of every title somewhere on this line
        for (std::size_t j = 0; j < n; ++j) {
            if (j > 0) titles[j] += titles[j - 1];
            clear = clear || titles[j] == 0;
        }
        if (!clear && !best_cost.title) continue;  // no place here beats one over no title
        std::fill(covered.begin(), covered.end(), 0.0f);
        for (std::size_t i = 0; i < things.size(); ++i) {
            const ImRect& r = things[i].rect;
            const float height = shared_span(y, y + size.y, r.Min.y, r.Max.y);
            if (height == 0.0f) continue;
            for (std::size_t j = sharing[i].first; j < sharing[i].end; ++j) {
                covered[j] += height * widths[i * n + j];
            }
        }
        for (std::size_t j = 0; j < n; ++j) {
            const Cost cost{titles[j] > 0, covered[j]};
            if (!(cost < best_cost)) continue;
            best = ImVec2(columns[j], y);
            best_cost = cost;
            if (!cost.title && cost.covered == 0.0f) return best;  // none comes before it
        }
    }
    return best;
}

bool is_free(ImVec2 at, ImVec2 size, const ImRect& area, const std::vector<Thing>& things) {
    if (at.x < area.Min.x || at.y < area.Min.y || at.x + size.x > area.Max.x + kThin ||
        at.y + size.y > area.Max.y + kThin) {
        return false;
    }
    return std::none_of(things.begin(), things.end(),
                        [&](const Thing& t) { return t.near_x.has(at.x) && t.near_y.has(at.y); });
}

}  // namespace

ImVec2 first_place(const PlaceAsk& ask, const PlaceScene& scene) {
    const std::vector<Thing> things = things_for(ask.size, scene);
    if (ask.was && is_free(*ask.was, ask.size, scene.area, things)) return *ask.was;
    if (is_free(ask.slot, ask.size, scene.area, things)) return ask.slot;
    const Places xs = places_along(ask.size.x, scene.area.Min.x, scene.area.Max.x);
    const Places ys = places_along(ask.size.y, scene.area.Min.y, scene.area.Max.y);
    if (const auto free = first_free(xs, ys, things)) return *free;
    return least_covered(ask.size, xs, ys, things);
}

ImRect window_rect(ImVec2 at, ImVec2 size) {
    return ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
}

ImVec2 kept_on_screen(ImVec2 at, ImVec2 size, ImVec2 display) {
    const float right = std::max(0.0f, display.x - size.x);
    const float bottom = std::max(0.0f, display.y - size.y);
    return ImVec2(std::clamp(at.x, 0.0f, right), std::clamp(at.y, 0.0f, bottom));
}

}  // namespace overlay
