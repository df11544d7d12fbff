#include "window_places.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace overlay {
namespace {

// Rows of a window the player must be able to read beside the title bar.
constexpr float kReadableRows = 3.0f;

// The area two rectangles share; a sliver under a pixel is none, so that places on whole pixels
// beside an edge do not count as covering it.
float overlap(const ImRect& a, const ImRect& b) {
    const float w = std::min(a.Max.x, b.Max.x) - std::max(a.Min.x, b.Min.x);
    const float h = std::min(a.Max.y, b.Max.y) - std::max(a.Min.y, b.Min.y);
    return w >= 1.0f && h >= 1.0f ? w * h : 0.0f;
}

// About the area of a rectangle that lies outside `area`, slivers under a pixel left out.
float outside(const ImRect& r, const ImRect& area) {
    float dx = std::max(0.0f, area.Min.x - r.Min.x) + std::max(0.0f, r.Max.x - area.Max.x);
    float dy = std::max(0.0f, area.Min.y - r.Min.y) + std::max(0.0f, r.Max.y - area.Max.y);
    if (dx < 1.0f) dx = 0.0f;
    if (dy < 1.0f) dy = 0.0f;
    return std::min(dx, r.GetWidth()) * r.GetHeight() + std::min(dy, r.GetHeight()) * r.GetWidth();
}

ImRect grown(const ImRect& r, float by) {
    return ImRect(r.Min.x - by, r.Min.y - by, r.Max.x + by, r.Max.y + by);
}

ImRect rect_of(ImVec2 at, ImVec2 size) {
    return ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
}

bool same(ImVec2 a, ImVec2 b) {
    return a.x == b.x && a.y == b.y;
}

bool same(const ImRect& a, const ImRect& b) {
    return same(a.Min, b.Min) && same(a.Max, b.Max);
}

ImRect title_bar(const ImRect& window, float title_height) {
    return readable_part(window, title_height, 0.0f);
}

// From the top of the area down to the rectangle's bottom: what a window standing above it,
// across it, would grow into.
ImRect with_what_lies_above(const ImRect& r, const ImRect& area) {
    return ImRect(r.Min.x, std::min(area.Min.y, r.Min.y), r.Max.x, r.Max.y);
}

// What a window's place keeps clear: its top `part` pixels (all of it for 0) off `obstacle`,
// with `margin` around.
struct Keep {
    ImRect obstacle;
    float part = 0.0f;
    float margin = 0.0f;
};

using Keeps = std::vector<Keep>;

bool keeps_clear(const Keeps& keeps, ImVec2 at, ImVec2 size) {
    for (const Keep& keep : keeps) {
        const float height = keep.part > 0.0f ? std::min(keep.part, size.y) : size.y;
        if (overlap(grown(rect_of(at, ImVec2(size.x, height)), keep.margin), keep.obstacle) >
            0.0f) {
            return false;
        }
    }
    return true;
}

// The corner nearest the one wanted at which a window of a size keeps every keep. Each keep
// rules out a box of corners (whole pixels); the nearest free corner lies in the column of the
// wanted x or just beside a box, and in that column at the wanted y or just beside a box. The
// columns are taken nearest first, from a heap on each side (most searches end after a few),
// until one lies further than the best corner found. The buffers stay between searches: a plan
// allocates little.
class CornerSearch {
public:
    bool nearest(const Keeps& keeps, ImVec2 size, ImVec2 want, ImVec2 lo, ImVec2 hi,
                 ImVec2& found) {
        if (lo.x > hi.x || lo.y > hi.y) return false;
        boxes_.clear();
        for (const Keep& keep : keeps) add_box(keep, size);
        // By their tops: a column's spans come in order.
        std::sort(boxes_.begin(), boxes_.end(),
                  [](const Box& a, const Box& b) { return a.y0 < b.y0; });
        const float wx = std::clamp(std::round(want.x), lo.x, hi.x);
        const float wy = std::clamp(std::round(want.y), lo.y, hi.y);
        left_.clear();
        right_.clear();
        const auto add_column = [&](float x) {
            if (x < lo.x || x > hi.x) return;
            (x < wx ? left_ : right_).push_back(x);
        };
        add_column(wx);
        add_column(lo.x);
        add_column(hi.x);
        for (const Box& box : boxes_) {
            add_column(box.x0 - 1.0f);
            add_column(box.x1 + 1.0f);
        }
        // Left: the largest first; right: the smallest first.
        std::make_heap(left_.begin(), left_.end());
        std::make_heap(right_.begin(), right_.end(), std::greater<>());
        float best = std::numeric_limits<float>::infinity();
        float last = std::numeric_limits<float>::quiet_NaN();
        while (!left_.empty() || !right_.empty()) {
            // The nearer side; of two as near, the left one.
            const bool take_left =
                right_.empty() || (!left_.empty() && wx - left_.front() <= right_.front() - wx);
            float x = 0.0f;
            if (take_left) {
                std::pop_heap(left_.begin(), left_.end());
                x = left_.back();
                left_.pop_back();
            } else {
                std::pop_heap(right_.begin(), right_.end(), std::greater<>());
                x = right_.back();
                right_.pop_back();
            }
            if (x == last) continue;
            last = x;
            const float dx = x - wx;
            if (dx * dx >= best) break;
            float y = 0.0f;
            if (!nearest_in_column(x, wy, lo.y, hi.y, y)) continue;
            const float d = dx * dx + (y - wy) * (y - wy);
            if (d < best) {
                best = d;
                found = ImVec2(x, y);
            }
        }
        return best < std::numeric_limits<float>::infinity();
    }

private:
    // Corners x0..x1 by y0..y1, both ends taken.
    struct Box {
        float x0, y0, x1, y1;
    };

    // The corners at which the part lies over the obstacle by a pixel or more: a hair more on
    // each side than the exact bounds, so that a corner found never covers it.
    void add_box(const Keep& keep, ImVec2 size) {
        const ImRect& o = keep.obstacle;
        const float m = keep.margin;
        const float height = keep.part > 0.0f ? std::min(keep.part, size.y) : size.y;
        if (o.GetWidth() < 1.0f || o.GetHeight() < 1.0f) return;
        if (size.x + 2.0f * m < 1.0f || height + 2.0f * m < 1.0f) return;
        constexpr float kHair = 1e-3f;
        const Box box{std::ceil(o.Min.x - m - size.x + 1.0f - kHair),
                      std::ceil(o.Min.y - m - height + 1.0f - kHair),
                      std::floor(o.Max.x + m - 1.0f + kHair),
                      std::floor(o.Max.y + m - 1.0f + kHair)};
        if (box.x0 <= box.x1 && box.y0 <= box.y1) boxes_.push_back(box);
    }

    // The free y nearest `wy` in the column at x, between lo and hi: one pass over the boxes
    // that hold the column, in order of their tops, joining those that touch (the corner just
    // beside a joined span is free).
    bool nearest_in_column(float x, float wy, float lo, float hi, float& y) {
        float top = 0.0f;
        float bottom = -1.0f;
        bool held = false;
        const auto beside = [&] {
            const bool above = top - 1.0f >= lo;
            const bool below = bottom + 1.0f <= hi;
            if (!above && !below) return false;
            y = !below || (above && wy - (top - 1.0f) <= bottom + 1.0f - wy) ? top - 1.0f
                                                                             : bottom + 1.0f;
            return true;
        };
        // The boxes that hold the column first, without a branch per box.
        holding_.resize(boxes_.size());
        std::size_t count = 0;
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            holding_[count] = static_cast<std::uint32_t>(i);
            count += static_cast<std::size_t>(boxes_[i].x0 <= x) &
                     static_cast<std::size_t>(x <= boxes_[i].x1);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const Box& box = boxes_[holding_[k]];
            if (held && box.y0 <= bottom + 1.0f) {
                bottom = std::max(bottom, box.y1);
                continue;
            }
            if (held && wy >= top && wy <= bottom) return beside();
            // The spans come in order: one that begins below the wanted y leaves it free.
            if (box.y0 > wy) break;
            top = box.y0;
            bottom = box.y1;
            held = true;
        }
        if (held && wy >= top && wy <= bottom) return beside();
        y = wy;
        return true;
    }

    std::vector<Box> boxes_;
    std::vector<std::uint32_t> holding_;
    std::vector<float> left_;
    std::vector<float> right_;
};

// The largest extent from `least` to `most` at which a window at `at` keeps every keep and
// stays inside the area: its width (at height `other`) or its height (at width `other`).
float largest_extent(const Keeps& keeps, const ImRect& area, ImVec2 at, float least, float most,
                     float other, bool across) {
    const float from = across ? at.x : at.y;
    std::vector<float> values{least, most, (across ? area.Max.x : area.Max.y) - from};
    // Where it would begin to lie over an obstacle beside it across the other way.
    for (const Keep& keep : keeps) {
        const ImRect& o = keep.obstacle;
        const float part = keep.part > 0.0f ? std::min(keep.part, other) : other;
        const bool beside =
            across ? o.Max.y > at.y - keep.margin && o.Min.y < at.y + part + keep.margin
                   : o.Max.x > at.x - keep.margin && o.Min.x < at.x + other + keep.margin;
        const float edge = (across ? o.Min.x : o.Min.y) - keep.margin - from;
        if (beside && edge > least && edge < most) values.push_back(edge);
    }
    for (float& value : values) value = std::clamp(value, least, most);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const auto fits = [&](float value) {
        const ImVec2 size = across ? ImVec2(value, other) : ImVec2(other, value);
        return outside(rect_of(at, size), area) <= 0.0f && keeps_clear(keeps, at, size);
    };
    // Fitting holds for every extent below one that fits: the largest is found by halves.
    std::size_t lo = 0;
    std::size_t hi = values.size();
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (fits(values[mid])) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return values[lo];
}

// Sizes at which a search of one kind found no place in this plan: the rooms only grow while a
// plan places windows, so a place at least as large finds none either. For the searches that
// keep clear of every room alike, whichever window asks.
class NoRoom {
public:
    bool known(int kind, ImVec2 size) const {
        return std::any_of(sizes_.begin(), sizes_.end(), [&](const auto& entry) {
            return entry.first == kind && entry.second.x <= size.x && entry.second.y <= size.y;
        });
    }
    void note(int kind, ImVec2 size) { sizes_.emplace_back(kind, size); }

private:
    std::vector<std::pair<int, ImVec2>> sizes_;
};

// What one window's place keeps clear, from the rooms the others hold, by kind of search.
struct PlaceKeeps {
    Keeps below;        // as `grow`, and off what lies below the windows seen before this plan
                        // (none without such a window: the same as `grow`)
    Keeps clear_below;  // as `clear`, and off what lies below the windows seen
    Keeps grow;         // off every room, the notices and the badge, and off what lies above those
    Keeps clear;        // off every room, the notices and the badge
    Keeps rows;         // off the titles and first rows behind; its own under no room in front
    Keeps titles;       // off the titles behind; its own title under no room in front
    // As `below` and `clear`, touching the rooms: only the gap between windows is missing.
    Keeps below_touching;
    Keeps touching;
};

// The places of one plan as they are found, back to front: each window's place and the room it
// holds once placed (`holds`).
struct Planner {
    // The searches whose failures hold for every window after: those off every room, and, for
    // a window with no room held in front of it (the windows that arrive together), those off
    // the titles or first rows of the others, which all stand behind it and every later one.
    enum { kBelow, kClearBelow, kGrow, kClear, kBelowTouching, kTouching, kTitles, kRows };

    // One kind of place a window may take: the keeps its place keeps, the size searched for, and
    // how it is shown there: at its own size, or grown from `least` as far as the keeps allow
    // (across first, or down only).
    enum class Shown { whole, grown_down, grown_across };
    struct Tier {
        Keeps PlaceKeeps::*keeps;
        int kind;
        ImVec2 size;
        Shown shown = Shown::whole;
        ImVec2 least;
    };

    Planner(const std::vector<PlaceWindow>& all, const PlaceScene& in)
        : windows(all),
          scene(in),
          placed(all.size()),
          holds(all.size(), false),
          placed_now(all.size(), false) {}

    const std::vector<PlaceWindow>& windows;
    const PlaceScene& scene;
    std::vector<Placed> placed;
    std::vector<bool> holds;
    std::vector<bool> stays;          // seen windows that hold their places in this plan
    std::vector<bool> placed_now;     // placed in this plan: appeared, came back or moved
    bool shown_beyond_rooms = false;  // a window that stays shows beyond its room
    CornerSearch search;
    NoRoom no_room;
    PlaceKeeps keeps;         // the window's being placed
    std::vector<Tier> tiers;  // and the tiers of places it may take
    // What lies below each window placed before this plan, down to the area's bottom, as wide
    // as the widest of its room, its shown size and its own size (as its texts wrap while it
    // shows fewer than its first rows): where it grows when its rows come, which the windows
    // that appear keep clear of where they can. Those that
    // appear together are placed by rank around each other's rooms only: none has been read.
    std::vector<std::pair<std::size_t, ImRect>> columns;  // the window's index, and its column

    float readable_height() const { return scene.title_height + kReadableRows * scene.row_height; }

    // What a window that holds its place covers of the screen beyond its room: for a seen window
    // that stays, as far as it shows (a size shown a moment, not its room yet, shows titles all
    // the same); none where that lies within its room.
    std::optional<ImRect> shown_beyond_room(std::size_t j) const {
        const PlaceWindow& window = windows[j];
        const ImVec2 room = placed[j].reserved;
        if (window.kept != Kept::seen || placed_now[j] || window.shown.x <= 0.0f ||
            window.shown.y <= 0.0f || (window.shown.x <= room.x && window.shown.y <= room.y)) {
            return std::nullopt;
        }
        return rect_of(placed[j].at, window.shown);
    }

    // Made again for each window in the buffers of the last: off the others that hold their
    // rooms, and those still to be placed anew in this plan where they stand now (all of them
    // for `off_shown`; else those the player opened a moment ago: they come back there where
    // they can). `off_shown`: off every other window as it shows now as well as its room (a
    // place that is free on the screen).
    void keeps_of(std::size_t i, PlaceKeeps& keeps, bool off_shown = false) const {
        for (Keeps* list : {&keeps.below, &keeps.clear_below, &keeps.grow, &keeps.clear,
                            &keeps.rows, &keeps.titles, &keeps.below_touching, &keeps.touching}) {
            list->clear();
        }
        const float gap = scene.gap;
        for (std::size_t j = 0; j < windows.size(); ++j) {
            const bool standing = windows[j].kept == Kept::seen && !windows[j].returning &&
                                  !placed_now[j] && (off_shown || windows[j].opened_by_player);
            if (j == i || !(holds[j] || standing)) continue;
            const ImRect room = rect_of(placed[j].at, placed[j].reserved);
            keeps.grow.push_back({room, 0.0f, gap});
            keeps.clear.push_back({room, 0.0f, gap});
            keeps.touching.push_back({room, 0.0f, 0.0f});
            // Its title, as far as its room goes and as it shows: behind, covered by nothing of
            // this window; in front, over none of this window's title.
            const auto title_of = [&](const ImRect& rect) {
                return j < i ? Keep{title_bar(rect, scene.title_height), 0.0f, gap}
                             : Keep{rect, scene.title_height, gap};
            };
            const auto rows_of = [&](const ImRect& rect) {
                return j < i ? Keep{readable_part(rect, scene.title_height, scene.row_height), 0.0f,
                                    gap}
                             : Keep{rect, readable_height(), gap};
            };
            keeps.titles.push_back(title_of(room));
            keeps.rows.push_back(rows_of(room));
            const std::optional<ImRect> shown = shown_beyond_room(j);
            if (!shown) continue;
            const Keep title = title_of(*shown);
            keeps.titles.push_back(title);
            keeps.rows.push_back(rows_of(*shown));
            if (off_shown) {
                keeps.grow.push_back({*shown, 0.0f, gap});
                keeps.clear.push_back({*shown, 0.0f, gap});
                keeps.touching.push_back({*shown, 0.0f, 0.0f});
            } else {
                keeps.grow.push_back(title);
                keeps.clear.push_back(title);
                keeps.touching.push_back({title.obstacle, title.part, 0.0f});
            }
        }
        for (const ImRect& r : scene.front) {
            keeps.grow.push_back({with_what_lies_above(r, scene.area), 0.0f, 0.0f});
            keeps.clear.push_back({r, 0.0f, 0.0f});
            keeps.touching.push_back({r, 0.0f, 0.0f});
            keeps.rows.push_back({r, 0.0f, 0.0f});
            keeps.titles.push_back({r, 0.0f, 0.0f});
        }
        // The badge's place out of the menu: a window's title and first rows there would go
        // under the badge once the player is back in the menu.
        for (const ImRect& r : scene.keep_clear) {
            keeps.grow.push_back({with_what_lies_above(r, scene.area), 0.0f, 0.0f});
            keeps.clear.push_back({r, 0.0f, 0.0f});
            keeps.touching.push_back({r, 0.0f, 0.0f});
            keeps.rows.push_back({r, readable_height(), 0.0f});
            keeps.titles.push_back({r, scene.title_height, 0.0f});
        }
        if (!columns.empty()) {
            keeps.below.assign(keeps.grow.begin(), keeps.grow.end());
            keeps.clear_below.assign(keeps.clear.begin(), keeps.clear.end());
            keeps.below_touching.assign(keeps.touching.begin(), keeps.touching.end());
            for (const auto& [j, r] : columns) {
                if (j == i) continue;
                keeps.below.push_back({r, 0.0f, gap});
                keeps.clear_below.push_back({r, 0.0f, gap});
                keeps.below_touching.push_back({r, 0.0f, 0.0f});
            }
        }
    }

    // The corners inside the area at which a window of that size lies wholly inside it.
    std::pair<ImVec2, ImVec2> corners_for(ImVec2 size) const {
        const ImRect& area = scene.area;
        return {ImVec2(std::ceil(area.Min.x), std::ceil(area.Min.y)),
                ImVec2(std::floor(area.Max.x - size.x), std::floor(area.Max.y - size.y))};
    }

    // A search of one kind (`kind` >= 0: one whose keeps are alike for every window, and whose
    // failures are remembered).
    bool find(const Keeps& keeps, int kind, ImVec2 size, ImVec2 want, ImVec2& found) {
        if (kind >= 0 && no_room.known(kind, size)) return false;
        const auto [lo, hi] = corners_for(size);
        if (search.nearest(keeps, size, want, lo, hi, found)) return true;
        if (kind >= 0) no_room.note(kind, size);
        return false;
    }

    // Smaller than its own size: `least` placed, grown across (first when `across_first`) and
    // down as far as the keeps allow.
    Placed grow_from(const Keeps& keeps, ImVec2 at, ImVec2 least, ImVec2 own, bool across_first) {
        ImVec2 size = least;
        if (across_first) {
            size.x = largest_extent(keeps, scene.area, at, size.x, own.x, size.y, true);
        }
        size.y = largest_extent(keeps, scene.area, at, size.y, own.y, size.x, false);
        return Placed{at, size, {}};
    }

    // The tiers of places, best first, walked in one loop by place(): off every window (kept off
    // the room below the windows seen, with room below to grow or not, then with room below to
    // grow, or clear only); over the others' lower rows; over nothing but their bodies; each at
    // the size with its first rows, with a row, and at its own; and smaller, where no place
    // keeps every title clear at its own size.
    void tiers_of(const PlaceWindow& window, std::vector<Tier>& out) const {
        const ImVec2 own = window.size;
        // A window with fewer rows than its first ones is placed as if it had them, where the
        // screen has room for that: it shows them, unburied, when its rows come.
        const float rows = std::min(readable_height(), std::floor(scene.area.GetHeight()));
        const ImVec2 with_rows(own.x, std::max(own.y, rows));
        // Else a place with room for a row at least, where it is shorter: one that opens before
        // its plugin gave it rows shows a row when they come, over no title. Else its own size.
        const ImVec2 one_row(own.x, std::max(own.y, std::min(scene.least_height, rows)));
        const ImVec2 sizes[] = {with_rows, one_row, own};
        const auto each_size = [&](const auto& take) {
            for (std::size_t k = 0; k < 3; ++k) {
                if (k == 0 || sizes[k].y < sizes[k - 1].y) take(sizes[k]);
            }
        };
        out.clear();
        const auto add = [&](Keeps PlaceKeeps::*keeps, int kind, ImVec2 size,
                             Shown shown = Shown::whole, ImVec2 least = ImVec2()) {
            out.push_back(Tier{keeps, kind, size, shown, least});
        };
        // Off what lies below the windows seen (where they show, and grow into), at any of the
        // sizes, before room to grow below the notices and the badge. Without a seen window
        // the first two kinds are the last two: searched once.
        if (!columns.empty()) {
            each_size([&](ImVec2 size) {
                add(&PlaceKeeps::below, kBelow, size);
                add(&PlaceKeeps::clear_below, kClearBelow, size);
            });
        }
        each_size([&](ImVec2 size) {
            add(&PlaceKeeps::grow, kGrow, size);
            add(&PlaceKeeps::clear, kClear, size);
        });
        // Touching the rooms: only the gap between windows missing, which a window over another
        // one's rows loses as well.
        each_size([&](ImVec2 size) {
            if (!columns.empty()) add(&PlaceKeeps::below_touching, kBelowTouching, size);
            add(&PlaceKeeps::touching, kTouching, size);
        });
        each_size([&](ImVec2 size) { add(&PlaceKeeps::rows, kRows, size); });
        each_size([&](ImVec2 size) { add(&PlaceKeeps::titles, kTitles, size); });
        // No room for all of it: its title and first rows off every window, then its title
        // alone off every window, then over no title.
        const float narrowest = std::min(own.x, window.min_width);
        const float shown_rows = std::min(own.y, rows);
        // Its title with a row where it has one, else as tall as it is.
        const float title_height = std::max(scene.title_height, scene.least_height);
        const ImVec2 title(narrowest, std::min(one_row.y, title_height));
        const ImVec2 bare_title(narrowest, std::min(own.y, title_height));
        add(&PlaceKeeps::clear, kClear, ImVec2(own.x, rows), Shown::grown_down,
            ImVec2(own.x, shown_rows));
        add(&PlaceKeeps::clear, kClear, ImVec2(narrowest, rows), Shown::grown_across,
            ImVec2(narrowest, shown_rows));
        for (Keeps PlaceKeeps::*keeps : {&PlaceKeeps::clear, &PlaceKeeps::titles}) {
            const int kind = keeps == &PlaceKeeps::clear ? kClear : kTitles;
            add(keeps, kind, title, Shown::grown_across, title);
            if (bare_title.y < title.y) {
                add(keeps, kind, bare_title, Shown::grown_across, bare_title);
            }
        }
    }

    // Whether a window at `at` finds room for all of it there, off every other window's room
    // and the size it shows, the notices and the badge.
    bool free_at(std::size_t i, ImVec2 at) {
        keeps_of(i, keeps);
        const ImVec2 size = windows[i].size;
        if (outside(rect_of(at, size), scene.area) > 0.0f || !keeps_clear(keeps.clear, at, size)) {
            return false;
        }
        const ImRect spaced = grown(rect_of(at, size), scene.gap);
        for (std::size_t j = 0; j < windows.size(); ++j) {
            if (j == i || !stays[j] || windows[j].kept != Kept::seen) continue;
            if (overlap(spaced, rect_of(placed[j].at, windows[j].shown)) > 0.0f) return false;
        }
        return true;
    }

    Placed place(std::size_t i, ImVec2 want) {
        const PlaceWindow& window = windows[i];
        const ImVec2 own = window.size;
        keeps_of(i, keeps);
        bool front_most = true;
        for (std::size_t j = i + 1; j < windows.size(); ++j) front_most = front_most && !holds[j];
        tiers_of(window, tiers);
        // Whether a size has a place over no title (each keep of the others holds it too): where
        // it has none, the searches of that size that keep more clear are left out. Searched
        // once a size reaches the places off every room only (below and with room to grow, the
        // nearest free places are searched first).
        struct TitlesClear {
            ImVec2 size;
            bool found;
            ImVec2 at;
        };
        std::array<TitlesClear, 3> titles_clear{};
        std::size_t sizes_known = 0;
        const auto search = [&](const Tier& tier, ImVec2& at) {
            // The searches over the others' titles or rows hold for later windows only where
            // every other window stands behind this one; so do all where a window shows beyond
            // its room, whose title counts as the window's does.
            const bool alike = tier.kind != kTitles && tier.kind != kRows && !shown_beyond_rooms;
            return find(keeps.*tier.keeps, alike || front_most ? tier.kind : -1, tier.size, want,
                        at);
        };
        for (const Tier& tier : tiers) {
            ImVec2 at;
            if (tier.shown == Shown::whole &&
                (tier.kind == kClear || tier.kind == kRows || tier.kind == kTitles)) {
                TitlesClear* known = nullptr;
                for (std::size_t k = 0; k < sizes_known; ++k) {
                    const ImVec2 size = titles_clear[k].size;
                    if (size.x == tier.size.x && size.y == tier.size.y) known = &titles_clear[k];
                }
                if (known == nullptr && sizes_known < titles_clear.size()) {
                    known = &titles_clear[sizes_known++];
                    known->size = tier.size;
                    known->found = search(
                        Tier{&PlaceKeeps::titles, kTitles, tier.size, Shown::whole, ImVec2()},
                        known->at);
                }
                if (known != nullptr && !known->found) continue;
                if (known != nullptr && tier.kind == kTitles) return Placed{known->at, own, {}};
            }
            if (!search(tier, at)) continue;
            if (tier.shown == Shown::whole) return Placed{at, own, {}};
            return grow_from(keeps.*tier.keeps, at, tier.least, own,
                             tier.shown == Shown::grown_across);
        }
        // The screen has no room left for its title: its slot, its title inside the area.
        const ImVec2 title = tiers.back().size;
        const ImRect& area = scene.area;
        const float x =
            std::floor(std::clamp(want.x, area.Min.x, std::max(area.Min.x, area.Max.x - own.x)));
        const float y =
            std::floor(std::clamp(want.y, area.Min.y, std::max(area.Min.y, area.Max.y - title.y)));
        return Placed{ImVec2(x, y),
                      ImVec2(std::min(own.x, std::max(title.x, area.Max.x - x)),
                             std::min(own.y, std::max(title.y, area.Max.y - y))),
                      {}};
    }

    // The nearest place of a free kind (off every window as it shows and the room it holds, by
    // the gap or touching) for a window of `size`.
    bool free_place(std::size_t i, ImVec2 size, ImVec2 want, ImVec2& found) {
        keeps_of(i, keeps, true);
        tiers_of(windows[i], tiers);
        for (const Tier& tier : tiers) {
            if (tier.shown != Shown::whole || tier.kind == kRows || tier.kind == kTitles) continue;
            // Its own room left out, the searches of this window are not those of every window.
            if (tier.size.x == size.x && tier.size.y == size.y &&
                find(keeps.*tier.keeps, -1, size, want, found)) {
                return true;
            }
        }
        return false;
    }

    // A window the player opened: at its own size (as the screen has room for), at a free place
    // nearest the one it wants (off every window as it shows and the room it holds), else where
    // it covers least of the others. Its title stays off
    // the notices and the badge: where no place of its own size has it so, it is as wide as
    // the room beside them (its texts wrap).
    Placed place_for_player(std::size_t i, ImVec2 want) {
        const PlaceWindow& window = windows[i];
        const ImVec2 screen(std::floor(scene.area.GetWidth()), std::floor(scene.area.GetHeight()));
        const ImVec2 own = ImMin(window.size, screen);
        tiers_of(window, tiers);
        keeps_of(i, keeps, true);
        for (const Tier& tier : tiers) {
            if (tier.shown != Shown::whole || tier.kind == kRows || tier.kind == kTitles) continue;
            ImVec2 at;
            if (find(keeps.*tier.keeps, -1, tier.size, want, at)) return Placed{at, own, {}};
        }
        bool title_clear = false;
        const ImVec2 at = least_covering(i, own, want, title_clear);
        if (title_clear) return Placed{at, own, {}};
        // As wide as the room left of each front rectangle, the widest first.
        std::vector<float> widths;
        for (const ImRect& r : scene.front) {
            const float width = std::floor(r.Min.x - scene.area.Min.x);
            if (width < own.x && width >= std::min(own.x, window.min_width))
                widths.push_back(width);
        }
        std::sort(widths.begin(), widths.end(), std::greater<>());
        for (const float width : widths) {
            const float height = window.height_at ? window.height_at(width) : own.y;
            const ImVec2 size(width, std::min(std::max(height, own.y), screen.y));
            const ImVec2 narrow = least_covering(i, size, want, title_clear);
            if (title_clear) return Placed{narrow, size, {}};
        }
        return Placed{at, own, {}};
    }

    // The place of a window of `size` inside the area at which it stays readable and covers
    // least of the other windows (of the rooms they hold): its title off the front
    // rectangles where any place has it so, then off the windows in front of it, then as little
    // of it under the front rectangles as can be, then as little of the others under it; of two
    // alike, the nearer the one wanted. Every place worth
    // trying lies at an edge of the area or beside an edge of a window or a front rectangle (by
    // the gap), or at the wanted one.
    ImVec2 least_covering(std::size_t i, ImVec2 size, ImVec2 want, bool& title_clear) const {
        const ImRect& area = scene.area;
        const float gap = scene.gap;
        std::vector<ImRect> others;
        std::vector<ImRect> in_front;
        for (std::size_t j = 0; j < windows.size(); ++j) {
            if (j == i || !holds[j]) continue;
            others.push_back(rect_of(placed[j].at, placed[j].reserved));
            if (j < i) continue;
            in_front.push_back(others.back());
            if (const std::optional<ImRect> shown = shown_beyond_room(j))
                in_front.push_back(*shown);
        }
        const ImVec2 lo(std::ceil(area.Min.x), std::ceil(area.Min.y));
        const ImVec2 hi(std::max(lo.x, std::floor(area.Max.x - size.x)),
                        std::max(lo.y, std::floor(area.Max.y - size.y)));
        std::vector<float> xs{lo.x, hi.x, std::round(want.x)};
        std::vector<float> ys{lo.y, hi.y, std::round(want.y)};
        const auto add_edges = [&](const ImRect& r, float by) {
            xs.push_back(std::ceil(r.Max.x + by));
            xs.push_back(std::floor(r.Min.x - by - size.x));
            ys.push_back(std::ceil(r.Max.y + by));
            ys.push_back(std::floor(r.Min.y - by - size.y));
        };
        for (const ImRect& r : others) add_edges(r, gap);
        for (const ImRect& r : scene.front) add_edges(r, 0.0f);
        for (std::vector<float>* values : {&xs, &ys}) {
            const float low = values == &xs ? lo.x : lo.y;
            const float high = values == &xs ? hi.x : hi.y;
            for (float& value : *values) value = std::clamp(value, low, high);
            std::sort(values->begin(), values->end());
            values->erase(std::unique(values->begin(), values->end()), values->end());
        }
        ImVec2 best = ImVec2(std::clamp(std::round(want.x), lo.x, hi.x),
                             std::clamp(std::round(want.y), lo.y, hi.y));
        constexpr float kWorst = std::numeric_limits<float>::infinity();
        std::array<float, 5> best_cost{kWorst, kWorst, kWorst, kWorst, kWorst};
        for (const float x : xs) {
            for (const float y : ys) {
                const ImRect rect = rect_of(ImVec2(x, y), size);
                const ImRect title = title_bar(rect, scene.title_height);
                std::array<float, 5> cost{};
                for (const ImRect& r : scene.front) {
                    cost[0] += overlap(title, r);
                    cost[2] += overlap(rect, r);
                }
                for (const ImRect& r : in_front) cost[1] += overlap(grown(title, gap), r);
                for (const ImRect& r : others) cost[3] += overlap(rect, r);
                cost[4] = (x - want.x) * (x - want.x) + (y - want.y) * (y - want.y);
                if (cost < best_cost) {
                    best = ImVec2(x, y);
                    best_cost = cost;
                }
            }
        }
        title_clear = best_cost[0] <= 0.0f;
        return best;
    }

    // Whether a window shown at its own size where it stands stays inside the area, off the
    // front rectangles, over no title behind it and with its own title under no window in
    // front.
    bool own_size_fits(std::size_t i) {
        keeps_of(i, keeps);
        const ImVec2 at = placed[i].at;
        const ImVec2 own = windows[i].size;
        return outside(rect_of(at, own), scene.area) <= 0.0f && keeps_clear(keeps.titles, at, own);
    }

    // Its room is as tall as its title and first rows where nothing lies under them yet (at
    // most `rows` tall): a window that opens before its plugin gave it rows grows into them.
    ImVec2 room_of(std::size_t i, const Placed& found, float rows) const {
        ImVec2 room = found.size;
        float tallest = std::min({rows, readable_height(), scene.area.Max.y - found.at.y});
        const ImRect shown = grown(rect_of(found.at, found.size), scene.gap);
        // Below it: beside it across (by the gap), and lower than its bottom, also where less
        // than the gap lies between (a sliver under a pixel of the gap counts as clear).
        const auto below = [&](const ImRect& r) {
            if (r.Max.x <= shown.Min.x || r.Min.x >= shown.Max.x ||
                r.Min.y < found.at.y + found.size.y) {
                return;
            }
            tallest = std::min(tallest, r.Min.y - scene.gap - found.at.y);
        };
        for (const ImRect& r : scene.front) below(r);
        for (std::size_t j = 0; j < windows.size(); ++j) {
            if (j != i && holds[j]) below(rect_of(placed[j].at, placed[j].reserved));
        }
        room.y = std::max(room.y, tallest);
        return room;
    }
};

// The sizes of the windows, back to front, at their places: each its own size where that
// reaches no further than its room, else the largest size that does. What counts, each apart
// (a window may not bury one title for having left another): how far it lies outside the area,
// under each notice or the badge, over each title of a window behind it, and its own title
// under each window in front of it.
class Sizes {
public:
    explicit Sizes(const PlaceScene& scene) : scene_(scene) {}

    // What counts for the window `i` of the plan at its place: the titles of the windows behind
    // as shown and as far as their rooms go, what those in front hold (their rooms, and as far
    // as they show where they stay: `shown`). Only what a window of up to `reach` could touch.
    void gather(const std::vector<Placed>& placed, const std::vector<std::optional<ImRect>>& shown,
                std::size_t i, const ImRect& reach) {
        front_.clear();
        behind_.clear();
        in_front_.clear();
        const ImRect near = grown(reach, scene_.gap);
        const auto add = [&](std::vector<ImRect>& to, const ImRect& r) {
            if (overlap(near, r) > 0.0f) to.push_back(r);
        };
        for (const ImRect& r : scene_.front) add(front_, r);
        for (std::size_t j = 0; j < placed.size(); ++j) {
            if (j < i) {
                add(behind_, title_bar(rect_of(placed[j].at, placed[j].size), scene_.title_height));
                add(behind_,
                    title_bar(rect_of(placed[j].at, placed[j].reserved), scene_.title_height));
            } else if (j > i) {
                add(in_front_, rect_of(placed[j].at, placed[j].reserved));
                if (shown[j]) add(in_front_, *shown[j]);
            }
        }
    }

    // How far a window of that size at `at` reaches, measure by measure, in the order above,
    // over each title behind and under each window in front twice: with the gap around and
    // without (one reaching no further into the gap beside a title may not lie over more of
    // the title itself for that).
    void reach(ImVec2 at, ImVec2 size, std::vector<float>& out) const {
        const ImRect rect = rect_of(at, size);
        const ImRect spaced = grown(rect, scene_.gap);
        const ImRect title = title_bar(rect, scene_.title_height);
        const ImRect spaced_title = grown(title, scene_.gap);
        out.clear();
        out.push_back(outside(rect, scene_.area));
        for (const ImRect& r : front_) out.push_back(overlap(rect, r));
        for (const ImRect& r : behind_) {
            out.push_back(overlap(spaced, r));
            out.push_back(overlap(rect, r));
        }
        for (const ImRect& r : in_front_) {
            out.push_back(overlap(spaced_title, r));
            out.push_back(overlap(title, r));
        }
    }

    // Between the smaller of `base` and `titles_base` and its own size; narrower (down to
    // `narrowest`) where that lets it show more of itself, and then as tall as its wrapped rows
    // ask where there is room for that. Reaching further only grows with the size, so the sizes
    // that fit form a staircase, walked once: widest first within each width's tallest.
    ImVec2 best(ImVec2 at, ImVec2 own, ImVec2 base, ImVec2 titles_base, float narrowest,
                const std::function<float(float)>& height_at) {
        std::vector<float>& limit = limit_;
        std::vector<float>& measured = measured_;
        // How far it may reach out of the area and under the notices and the badge: as far as
        // `base` does; over the titles behind and under what stands in front: as far as
        // `titles_base` does (what it showed: it lies over no title it did not lie over).
        reach(at, base, limit);
        reach(at, titles_base, measured);
        for (std::size_t i = 1 + front_.size(); i < limit.size(); ++i) limit[i] = measured[i];
        base = ImMin(base, titles_base);
        const auto fits = [&](ImVec2 size) {
            constexpr float kSlack = 0.5f;
            reach(at, size, measured);
            for (std::size_t i = 0; i < measured.size(); ++i) {
                if (measured[i] > limit[i] + kSlack) return false;
            }
            return true;
        };
        if (fits(own)) return own;
        std::vector<float> widths = edges(at, own.x, std::min(narrowest, base.x), true);
        widths.push_back(base.x);
        std::sort(widths.begin(), widths.end());
        widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
        const std::vector<float> heights = edges(at, own.y, base.y, false);
        ImVec2 best = base;
        std::size_t h = heights.size();
        for (const float w : widths) {
            while (h > 0 && !fits(ImVec2(w, heights[h - 1]))) --h;
            if (h == 0) break;
            if (w * heights[h - 1] >= best.x * best.y) best = ImVec2(w, heights[h - 1]);
        }
        if (best.x < own.x && height_at) {
            const float tall = height_at(best.x);
            if (tall > best.y) {
                for (const float value : edges(at, tall, best.y, false)) {
                    if (value > best.y && fits(ImVec2(best.x, value))) best.y = value;
                }
            }
        }
        return best;
    }

private:
    // Where a right edge (`across`) or a bottom edge may end: before each obstacle, at the area's
    // edge, at `most`; between `least` and `most`, ascending.
    std::vector<float> edges(ImVec2 at, float most, float least, bool across) const {
        const float from = across ? at.x : at.y;
        std::vector<float> values{most, least,
                                  (across ? scene_.area.Max.x : scene_.area.Max.y) - from};
        const auto add = [&](const std::vector<ImRect>& rects, float margin) {
            for (const ImRect& r : rects) {
                values.push_back(std::floor((across ? r.Min.x : r.Min.y) - margin - from));
            }
        };
        add(front_, 0.0f);
        add(behind_, scene_.gap);
        if (across) add(in_front_, scene_.gap);
        for (float& value : values) value = std::max(least, std::min(value, most));
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        return values;
    }

    const PlaceScene& scene_;
    std::vector<ImRect> front_;
    std::vector<ImRect> behind_;
    std::vector<ImRect> in_front_;
    std::vector<float> limit_;
    std::vector<float> measured_;
};

// Whether a window seen at its place must move after all: its title left the area or lies under
// the notices or the badge (the screen changed, a notice came).
bool must_move(const PlaceWindow& window, const ImVec2 room, const PlaceScene& scene) {
    const ImRect title = title_bar(rect_of(window.at, room), scene.title_height);
    if (outside(title, scene.area) > 0.0f) return true;
    for (const ImRect& r : scene.front) {
        if (overlap(title, r) > 0.0f) return true;
    }
    return false;
}

}  // namespace

bool operator==(const PlaceWindow& a, const PlaceWindow& b) {
    // The size shown counts too: a window grows no further over a title than it did.
    return same(a.size, b.size) && a.min_width == b.min_width && same(a.wanted, b.wanted) &&
           a.kept == b.kept && same(a.at, b.at) && same(a.reserved, b.reserved) &&
           same(a.shown, b.shown) && a.settled == b.settled && a.returning == b.returning &&
           a.held == b.held && a.opened_by_player == b.opened_by_player &&
           a.under_mouse == b.under_mouse && a.stamp == b.stamp;
}

bool operator==(const PlaceScene& a, const PlaceScene& b) {
    const auto same_rects = [](const std::vector<ImRect>& x, const std::vector<ImRect>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const ImRect& p, const ImRect& q) { return same(p, q); });
    };
    return same(a.area, b.area) && same_rects(a.front, b.front) &&
           same_rects(a.keep_clear, b.keep_clear) && a.gap == b.gap &&
           a.title_height == b.title_height && a.row_height == b.row_height &&
           a.least_height == b.least_height && a.text_width == b.text_width;
}

std::vector<Placed> plan_places(const std::vector<PlaceWindow>& windows, const PlaceScene& scene) {
    const std::size_t count = windows.size();
    Planner planner(windows, scene);
    std::vector<Placed>& placed = planner.placed;
    std::vector<bool>& holds = planner.holds;
    // The room each window holds once placed: what it has shown (the player's windows: all of
    // their own size); a window that appears holds none until it is placed.
    for (std::size_t i = 0; i < count; ++i) {
        const PlaceWindow& window = windows[i];
        if (window.kept == Kept::no) continue;
        const ImVec2 room = window.kept == Kept::player ? window.size : window.reserved;
        placed[i] = Placed{window.at, window.size, room};
        holds[i] = true;
    }
    // A seen window's room becomes what it has shown for a while, still as tall as its title
    // and first rows (as far as its room was) where nothing lies under them.
    for (std::size_t i = 0; i < count; ++i) {
        const PlaceWindow& window = windows[i];
        if (window.kept != Kept::seen || !window.settled || window.shown.x <= 0.0f ||
            window.shown.y <= 0.0f) {
            continue;
        }
        placed[i].reserved =
            planner.room_of(i, Placed{window.at, window.shown, {}}, window.reserved.y);
    }
    // Seen windows that must move after all give up their room first, and so do those that come
    // back after they were closed and those the player opened a moment ago: they are placed
    // anew.
    for (std::size_t i = 0; i < count; ++i) {
        if (windows[i].kept == Kept::seen && (windows[i].returning || windows[i].opened_by_player ||
                                              must_move(windows[i], placed[i].reserved, scene))) {
            holds[i] = false;
        }
    }
    // What the windows that stay may grow into: as wide as they would show all of themselves,
    // and one that shows fewer than its first rows yet as wide as its texts wrap, which it
    // takes when its rows come (a window placed beside it now would hold it narrow then).
    for (std::size_t i = 0; i < count; ++i) {
        if (!holds[i]) continue;
        float width = std::max({placed[i].reserved.x, windows[i].shown.x, windows[i].size.x});
        if (windows[i].size.y < planner.readable_height()) {
            width = std::max(width, scene.text_width);
        }
        const ImVec2 at = placed[i].at;
        if (width >= 1.0f && at.y < scene.area.Max.y) {
            planner.columns.emplace_back(i, ImRect(at.x, at.y, at.x + width, scene.area.Max.y));
        }
    }
    std::vector<bool>& placed_now = planner.placed_now;
    // A seen window shown cramped by what stood around it only a while takes its own size when
    // room comes: where it stands if it can (below, as it is sized), else at the nearest free
    // place of that size, unless the player points at it or presses the mouse. A press that
    // brought another window forward (the windows held) moves none. One a plan: the next one
    // moves in the frame after, around it.
    for (std::size_t i = 0; i < count; ++i) {
        const PlaceWindow& window = windows[i];
        if (window.kept != Kept::seen || !holds[i] || window.under_mouse || window.held ||
            !shown_cramped(window, scene) || planner.own_size_fits(i)) {
            continue;
        }
        ImVec2 at;
        if (!planner.free_place(i, window.size, window.at, at)) continue;
        const Placed found{at, window.size, {}};
        placed[i] = Placed{at, window.size,
                           planner.room_of(i, found, std::numeric_limits<float>::infinity())};
        placed_now[i] = true;
        auto& columns = planner.columns;
        columns.erase(std::remove_if(columns.begin(), columns.end(),
                                     [&](const auto& column) { return column.first == i; }),
                      columns.end());
        break;
    }
    // The windows that appear (or move after all), back to front, each around the rooms of the
    // others that hold one.
    for (std::size_t i = 0; i < count; ++i) {
        planner.shown_beyond_rooms =
            planner.shown_beyond_rooms || (holds[i] && planner.shown_beyond_room(i));
    }
    planner.stays = holds;
    for (std::size_t i = 0; i < count; ++i) planner.stays[i] = holds[i] && !placed_now[i];
    const std::vector<bool>& stays = planner.stays;
    std::vector<ImVec2> found_sizes(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (holds[i]) {
            found_sizes[i] = placed[i].size;
            continue;
        }
        const PlaceWindow& window = windows[i];
        const ImVec2 want = window.kept == Kept::no ? window.wanted : window.at;
        // The player's: at its own size, free or covering least. A window that comes back is
        // placed as one that appears, nearest its old place, unless that place still has room
        // for all of it (free_at).
        Placed found;
        // One the player opened a moment ago stays where it shows all of itself.
        const bool opening = window.opened_by_player && window.kept == Kept::seen;
        if ((window.returning || opening) &&
            ((opening && same(window.shown, window.size)) || planner.free_at(i, window.at))) {
            found = Placed{window.at, window.size, {}};
        } else if (window.opened_by_player) {
            found = planner.place_for_player(i, want);
        } else {
            found = planner.place(i, want);
        }
        placed[i] = Placed{found.at, found.size,
                           planner.room_of(i, found, std::numeric_limits<float>::infinity())};
        found_sizes[i] = found.size;
        holds[i] = true;
        placed_now[i] = true;
    }
    // The sizes, back to front: a window is shown as large as its own size allows without
    // reaching further than it did: over the titles the windows behind it show now or hold room
    // for, with its own under what those in front hold, off the screen or under the notices and
    // the badge. A window placed now reaches as far as its place was found at.
    std::vector<std::optional<ImRect>> held(count);
    for (std::size_t i = 0; i < count; ++i) held[i] = planner.shown_beyond_room(i);
    Sizes sizes(scene);
    for (std::size_t i = 0; i < count; ++i) {
        const PlaceWindow& window = windows[i];
        if (window.kept == Kept::player) continue;
        // The player opened it: at its own size, whatever it covers.
        if (window.opened_by_player && placed_now[i]) {
            placed[i].size = found_sizes[i];
            continue;
        }
        // Out of the area or under the notices as far as its room (or the place it was found
        // at) reaches; over titles as far as it showed, where it stays.
        ImVec2 own = window.size;
        ImVec2 base = ImMin(placed_now[i] ? found_sizes[i] : placed[i].reserved, own);
        ImVec2 titles_base = base;
        if (window.kept == Kept::seen && stays[i] && window.shown.x > 0.0f &&
            window.shown.y > 0.0f) {
            titles_base = ImMin(window.shown, own);
        }
        // Held where it stands, it shows as it showed: a change of order alone resizes no
        // window, whatever the windows now in front of it hold (the player's windows stand where
        // the player put them). Its own size then is what its rows ask for at the width it showed,
        // as tall as it showed at most.
        if (window.held && window.kept == Kept::seen && stays[i] && window.shown.x > 0.0f &&
            window.shown.y > 0.0f) {
            if (window.shown.x < own.x) {
                own.x = window.shown.x;
                if (window.height_at) own.y = window.height_at(own.x);
            }
            own.y = std::min(own.y, window.shown.y);
            base = own;
            titles_base = own;
        }
        const float tallest = std::max(own.y, scene.area.Max.y - placed[i].at.y);
        sizes.gather(placed, held, i, rect_of(placed[i].at, ImVec2(own.x, tallest)));
        placed[i].size =
            sizes.best(placed[i].at, own, base, titles_base, window.min_width, window.height_at);
    }
    return placed;
}

bool shown_cramped(const PlaceWindow& window, const PlaceScene& scene) {
    if (window.shown.x <= 0.0f || window.shown.y <= 0.0f) return false;
    const float rows = scene.title_height + kReadableRows * scene.row_height;
    const float least = std::min(window.size.y, std::max(rows, 0.5f * window.size.y));
    return window.shown.x + 0.5f < window.size.x || window.shown.y + 0.5f < least;
}

ImRect readable_part(const ImRect& window, float title_height, float row_height) {
    const float height = std::min(window.GetHeight(), title_height + kReadableRows * row_height);
    return ImRect(window.Min, ImVec2(window.Max.x, window.Min.y + height));
}

}  // namespace overlay
