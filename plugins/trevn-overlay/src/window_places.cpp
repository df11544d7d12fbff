#include "window_places.h"

#include <algorithm>
#include <cmath>

namespace overlay {
namespace {

// Rows of a window the player must be able to read beside the title bar.
constexpr float kReadableRows = 3.0f;
// Edges of at most this many rectangles of each kind give candidate places: the search stays
// small however many windows a game's plugins open (the cost still counts them all).
constexpr std::size_t kMaxEdgeObstacles = 24;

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

// What a place hides, the worst first: titles, then first rows, then what the window itself
// does not show for being held narrower or shorter, then the room that windows behind it shorter
// than their first rows keep for them, then the rest of windows.
struct Cost {
    float titles = 0.0f;
    float readable = 0.0f;
    float cut = 0.0f;
    float rows_room = 0.0f;
    float hidden = 0.0f;
    float distance = 0.0f;
    bool operator<(const Cost& other) const {
        if (titles != other.titles) return titles < other.titles;
        if (readable != other.readable) return readable < other.readable;
        if (cut != other.cut) return cut < other.cut;
        if (rows_room != other.rows_room) return rows_room < other.rows_room;
        if (hidden != other.hidden) return hidden < other.hidden;
        return distance < other.distance;
    }
};

// The rest of the scene as one window's place must respect it.
struct Others {
    // The windows behind it, which it must not cover: their rectangles, titles and first rows.
    std::vector<ImRect> behind;
    std::vector<ImRect> behind_titles;
    std::vector<ImRect> behind_readable;
    // The room of their titles and first rows also where they show fewer rows now: a window that
    // grows later shows them before it goes under the windows in front.
    std::vector<ImRect> behind_rows_room;
    // Windows in front of it, whose rectangles its own title and first rows stay out of.
    std::vector<ImRect> over;
};

// The places one window may take and what each hides.
class Search {
public:
    Search(const PlaceWindow& window, const PlaceScene& scene, const Others& others)
        : window_(window), scene_(scene), others_(others) {
        readable_height_ =
            std::min(window.size.y, scene.title_height + kReadableRows * scene.row_height);
        title_height_ = std::min(window.size.y, scene.title_height);
        min_width_ = std::min(window.size.x, window.min_width);
    }

    // The height shown at a place: its own, or down to the area's bottom edge, never less than
    // its title and first rows.
    float height_at(float y) const {
        return std::max(std::min(window_.size.y, scene_.area.Max.y - y), readable_height_);
    }

    // With `with_over`, its own title and first rows count under the windows in front of it.
    Cost cost(const Placed& c, ImVec2 wanted, bool with_over) const {
        const ImRect rect = rect_of(c.at, c.size);
        const ImRect title(c.at,
                           ImVec2(rect.Max.x, c.at.y + std::min(scene_.title_height, c.size.y)));
        const ImRect readable(c.at,
                              ImVec2(rect.Max.x, c.at.y + std::min(readable_height_, c.size.y)));
        const float gap = scene_.gap;
        // The gap counts as part of the window: windows that touch read as one.
        const ImRect spaced = grown(rect, gap);
        Cost cost;
        for (const ImRect& r : others_.behind_titles) cost.titles += overlap(spaced, r);
        for (const ImRect& r : others_.behind_readable) cost.readable += overlap(spaced, r);
        for (const ImRect& r : others_.behind_rows_room) cost.rows_room += overlap(spaced, r);
        for (const ImRect& r : others_.behind) cost.hidden += overlap(spaced, r);
        // The notices and the badge have their margins already.
        for (const ImRect& r : scene_.front) {
            cost.titles += overlap(title, r);
            cost.readable += overlap(readable, r);
            cost.hidden += overlap(rect, r);
        }
        // The badge's place out of the menu: a window standing there would go under the badge
        // once the player is back in the menu.
        for (const ImRect& r : scene_.keep_clear) {
            cost.titles += overlap(title, r);
            cost.readable += overlap(readable, r);
            cost.hidden += overlap(rect, r);
        }
        if (with_over) {
            for (const ImRect& r : others_.over) {
                cost.titles += overlap(grown(title, gap), r);
                cost.readable += overlap(grown(readable, gap), r);
                cost.hidden += overlap(spaced, r);
            }
        }
        cost.titles += outside(title, scene_.area);
        cost.readable += outside(readable, scene_.area);
        // Held shorter than its title and first rows, it does not show them.
        cost.readable += std::max(readable_height_ - c.size.y, 0.0f) * c.size.x;
        cost.cut = window_.size.x * window_.size.y - c.size.x * c.size.y;
        cost.hidden += outside(rect, scene_.area);
        const float dx = c.at.x - wanted.x;
        const float dy = c.at.y - wanted.y;
        cost.distance = dx * dx + dy * dy;
        return cost;
    }

    // The place as near `wanted` as hides least.
    Placed best(ImVec2 wanted) const {
        Placed best_place = whole(wanted.x, wanted.y);
        Cost best_cost = cost(best_place, wanted, true);
        if (best_cost.titles <= 0.0f && best_cost.readable <= 0.0f && best_cost.cut <= 0.0f &&
            best_cost.rows_room <= 0.0f && best_cost.hidden <= 0.0f) {
            return best_place;
        }

        const ImRect& area = scene_.area;
        const float gap = scene_.gap;
        const ImVec2 size = window_.size;
        std::vector<float> xs{wanted.x, area.Min.x, area.Max.x - size.x};
        std::vector<float> ys{wanted.y, area.Min.y, area.Max.y - size.y};
        const auto add_edges = [&](const std::vector<ImRect>& rects) {
            for (std::size_t i = 0; i < rects.size() && i < kMaxEdgeObstacles; ++i) {
                const ImRect& r = rects[i];
                if (r.GetWidth() <= 0.0f || r.GetHeight() <= 0.0f) continue;
                xs.push_back(r.Max.x + gap);
                xs.push_back(r.Min.x - gap - size.x);
                ys.push_back(r.Max.y + gap);
                ys.push_back(r.Min.y - gap - size.y);
                ys.push_back(r.Min.y - gap - readable_height_);
            }
        };
        add_edges(scene_.front);
        add_edges(scene_.keep_clear);
        add_edges(others_.over);
        add_edges(others_.behind);
        add_edges(others_.behind_readable);
        add_edges(others_.behind_rows_room);
        add_edges(others_.behind_titles);
        for (std::vector<float>* values : {&xs, &ys}) {
            std::sort(values->begin(), values->end());
            values->erase(std::unique(values->begin(), values->end()), values->end());
        }
        const auto consider = [&](const Placed& c) {
            const Cost here = cost(c, wanted, true);
            if (here < best_cost) {
                best_cost = here;
                best_place = c;
            }
        };
        for (const float x : xs) {
            for (const float y : ys) {
                const Placed full = whole(x, y);
                // The same place narrower, its title and first rows ending before the notices
                // or a window in front; each of them also shorter, ending above the first title
                // below it.
                // Shorter, it ends above the first rows of the windows behind it that lie below
                // its own; on a screen too small for that, above their titles, showing its own
                // title at least.
                const auto consider_shorter_too = [&](const Placed& c) {
                    consider(c);
                    const float above_rows =
                        clean_height(c, others_.behind_readable, readable_height_);
                    if (above_rows < c.size.y) consider(Placed{c.at, ImVec2(c.size.x, above_rows), {}});
                    const float above_titles =
                        clean_height(c, others_.behind_titles, title_height_);
                    if (above_titles < above_rows) {
                        consider(Placed{c.at, ImVec2(c.size.x, above_titles), {}});
                    }
                };
                consider_shorter_too(full);
                const float narrow = narrow_width(full);
                if (narrow < full.size.x)
                    consider_shorter_too(Placed{full.at, ImVec2(narrow, full.size.y), {}});
            }
        }
        return best_place;
    }

private:
    // A place inside the area, on whole pixels, at the window's own width: its left edge and
    // title inside the area as far as the area is wide and tall.
    Placed whole(float x, float y) const {
        const ImRect& area = scene_.area;
        x = std::max(area.Min.x, std::min(x, area.Max.x - window_.size.x));
        y = std::max(area.Min.y, std::min(y, area.Max.y - title_height_));
        const ImVec2 at(std::ceil(x), std::ceil(y));
        return Placed{at, ImVec2(window_.size.x, height_at(at.y)), {}};
    }

    // The width at which the title and first rows of a window at that place end before the
    // nearest front rectangle or window in front to their right, and before the area's edge.
    float narrow_width(const Placed& c) const {
        const float top = c.at.y;
        const float bottom = c.at.y + readable_height_;
        float width = scene_.area.Max.x - c.at.x;
        const auto limit = [&](const ImRect& r, float margin) {
            if (r.Max.y + margin <= top || r.Min.y - margin >= bottom) return;
            const float room = r.Min.x - margin - c.at.x;
            if (room >= min_width_) width = std::min(width, room);
        };
        for (const ImRect& r : scene_.front) limit(r, 0.0f);
        for (const ImRect& r : others_.over) limit(r, scene_.gap);
        return std::max(std::floor(std::min(width, window_.size.x)), min_width_);
    }

    // The height at which a window at that place ends above the rectangles given (titles or
    // first rows of the windows behind it) that lie below its own first `least` pixels; never
    // less than those.
    float clean_height(const Placed& c, const std::vector<ImRect>& below, float least) const {
        const float gap = scene_.gap;
        float height = c.size.y;
        for (const ImRect& r : below) {
            const bool beside =
                std::min(c.at.x + c.size.x + gap, r.Max.x) - std::max(c.at.x - gap, r.Min.x) >=
                1.0f;
            if (!beside || r.Min.y < c.at.y + least + gap) continue;
            height = std::min(height, std::floor(r.Min.y - gap - c.at.y));
        }
        return std::max(height, least);
    }

    const PlaceWindow& window_;
    const PlaceScene& scene_;
    const Others& others_;
    float readable_height_ = 0.0f;  // its title and first rows
    float title_height_ = 0.0f;
    float min_width_ = 0.0f;
};

bool same(ImVec2 a, ImVec2 b) {
    return a.x == b.x && a.y == b.y;
}

bool same(const ImRect& a, const ImRect& b) {
    return same(a.Min, b.Min) && same(a.Max, b.Max);
}

ImRect title_bar(const ImRect& window, float title_height) {
    return readable_part(window, title_height, 0.0f);
}

// What a window at its place would do at a size: the measures that must not grow beyond what
// its room already does.
struct Reach {
    float outside = 0.0f;  // of the area
    float front = 0.0f;    // under the notices and the badge
    float behind = 0.0f;   // over the titles and first rows of the windows behind it
    float under = 0.0f;    // of its own title and first rows, under the windows in front of it
};

// The sizes of the windows, back to front, at their places: each its own size where that reaches
// no further than its room, else the largest size that does.
class Sizes {
public:
    // The titles and first rows of the windows behind, as shown; the rectangles of those in
    // front, as far as their rooms go.
    Sizes(const PlaceScene& scene, std::vector<ImRect> behind, std::vector<ImRect> in_front)
        : scene_(scene), behind_(std::move(behind)), in_front_(std::move(in_front)) {}

    Reach reach(ImVec2 at, ImVec2 size) const {
        const ImRect rect = rect_of(at, size);
        const ImRect spaced = grown(rect, scene_.gap);
        const ImRect readable =
            grown(readable_part(rect, scene_.title_height, scene_.row_height), scene_.gap);
        Reach reach;
        reach.outside = outside(rect, scene_.area);
        for (const ImRect& r : scene_.front) reach.front += overlap(rect, r);
        for (const ImRect& r : behind_) reach.behind += overlap(spaced, r);
        for (const ImRect& r : in_front_) reach.under += overlap(readable, r);
        return reach;
    }

    static bool within(const Reach& a, const Reach& limit) {
        constexpr float kSlack = 0.5f;
        return a.outside <= limit.outside + kSlack && a.front <= limit.front + kSlack &&
               a.behind <= limit.behind + kSlack && a.under <= limit.under + kSlack;
    }

    // Between its room and its own size; narrower than its room (down to `narrowest`) where
    // that lets it show more of itself, and then as tall as its wrapped rows ask where there is
    // room for that.
    ImVec2 best(ImVec2 at, ImVec2 own, ImVec2 base, float narrowest,
                const std::function<float(float)>& height_at) const {
        const Reach limit = reach(at, base);
        if (within(reach(at, own), limit)) return own;
        std::vector<float> widths = edges(at, own.x, std::min(narrowest, base.x), true);
        widths.insert(std::lower_bound(widths.begin(), widths.end(), base.x), base.x);
        const std::vector<float> heights = edges(at, own.y, base.y, false);
        // The most it can show: widths come widest first, and a narrower one wins only with
        // more to show.
        ImVec2 best = base;
        for (auto w = widths.rbegin(); w != widths.rend(); ++w) {
            for (auto h = heights.rbegin(); h != heights.rend(); ++h) {
                if (*w * *h <= best.x * best.y) break;
                if (within(reach(at, ImVec2(*w, *h)), limit)) {
                    best = ImVec2(*w, *h);
                    break;
                }
            }
        }
        if (best.x < own.x && height_at) {
            const float tall = height_at(best.x);
            if (tall > best.y) {
                for (const float h : edges(at, tall, best.y, false)) {
                    if (h > best.y && within(reach(at, ImVec2(best.x, h)), limit)) best.y = h;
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
        std::vector<float> values{most, (across ? scene_.area.Max.x : scene_.area.Max.y) - from};
        const auto add = [&](const std::vector<ImRect>& rects, float margin) {
            for (std::size_t i = 0; i < rects.size() && i < kMaxEdgeObstacles; ++i) {
                values.push_back(std::floor((across ? rects[i].Min.x : rects[i].Min.y) - margin - from));
            }
        };
        add(scene_.front, 0.0f);
        add(behind_, scene_.gap);
        add(in_front_, scene_.gap);
        for (float& value : values) value = std::max(least, std::min(value, most));
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        return values;
    }

    const PlaceScene& scene_;
    std::vector<ImRect> behind_;
    std::vector<ImRect> in_front_;
};

// Whether a window seen at its place must move after all: its title left the area or lies under
// the notices or the badge (the screen changed, a notice came), or, coming back after it was
// closed, its place buries a title behind it or its own title lies under a window in front.
bool must_move(const PlaceWindow& window, const PlaceScene& scene, const std::vector<ImRect>& behind,
               const std::vector<ImRect>& in_front) {
    const ImRect room = rect_of(window.at, window.reserved);
    const ImRect title = title_bar(room, scene.title_height);
    if (outside(title, scene.area) > 0.0f) return true;
    for (const ImRect& r : scene.front) {
        if (overlap(title, r) > 0.0f) return true;
    }
    if (!window.returning) return false;
    const ImRect spaced = grown(room, scene.gap);
    for (const ImRect& r : behind) {
        if (overlap(spaced, title_bar(r, scene.title_height)) > 0.0f) return true;
    }
    for (const ImRect& r : in_front) {
        if (overlap(grown(title, scene.gap), r) > 0.0f) return true;
    }
    return false;
}

}  // namespace

bool operator==(const PlaceWindow& a, const PlaceWindow& b) {
    return same(a.size, b.size) && a.min_width == b.min_width && same(a.wanted, b.wanted) &&
           a.kept == b.kept && same(a.at, b.at) && same(a.reserved, b.reserved) &&
           a.returning == b.returning && a.stamp == b.stamp;
}

bool operator==(const PlaceScene& a, const PlaceScene& b) {
    const auto same_rects = [](const std::vector<ImRect>& x, const std::vector<ImRect>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const ImRect& p, const ImRect& q) { return same(p, q); });
    };
    return same(a.area, b.area) && same_rects(a.front, b.front) &&
           same_rects(a.keep_clear, b.keep_clear) &&
           a.gap == b.gap && a.title_height == b.title_height && a.row_height == b.row_height;
}

std::vector<Placed> plan_places(const std::vector<PlaceWindow>& windows, const PlaceScene& scene) {
    const std::size_t count = windows.size();
    std::vector<Placed> placed(count);
    // The room each window holds once placed: where it was first shown (the player's windows:
    // all of their own size); a window that appears holds none until it is placed.
    std::vector<bool> holds(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const PlaceWindow& window = windows[i];
        if (window.kept == Kept::no) continue;
        const ImVec2 room = window.kept == Kept::player ? window.size : window.reserved;
        placed[i] = Placed{window.at, window.size, room};
        holds[i] = true;
    }
    const auto rooms = [&](std::size_t from, std::size_t to) {
        std::vector<ImRect> rects;
        for (std::size_t j = from; j < to; ++j) {
            if (holds[j]) rects.push_back(rect_of(placed[j].at, placed[j].reserved));
        }
        return rects;
    };
    // Seen windows that must move after all give up their room first: they are placed anew.
    for (std::size_t i = 0; i < count; ++i) {
        if (windows[i].kept == Kept::seen &&
            must_move(windows[i], scene, rooms(0, i), rooms(i + 1, count))) {
            holds[i] = false;
        }
    }
    // The windows that appear (or move after all), back to front, each around the rooms of the
    // others that hold one.
    for (std::size_t i = 0; i < count; ++i) {
        if (holds[i]) continue;
        const PlaceWindow& window = windows[i];
        Others others;
        for (std::size_t j = 0; j < count; ++j) {
            if (j == i || !holds[j]) continue;
            const ImRect rect = rect_of(placed[j].at, placed[j].reserved);
            if (j < i) {
                others.behind.push_back(rect);
                others.behind_titles.push_back(readable_part(rect, scene.title_height, 0.0f));
                others.behind_readable.push_back(
                    readable_part(rect, scene.title_height, scene.row_height));
                others.behind_rows_room.push_back(ImRect(
                    rect.Min, ImVec2(rect.Max.x, rect.Min.y + scene.title_height +
                                                     kReadableRows * scene.row_height)));
            } else {
                others.over.push_back(rect);
            }
        }
        const Search search(window, scene, others);
        const Placed found = search.best(window.kept == Kept::no ? window.wanted : window.at);
        // Its room is as tall as its title and first rows where nothing lies under them yet: a
        // window that opens before its plugin gave it rows grows into them.
        ImVec2 room = found.size;
        float tallest = std::min(scene.title_height + kReadableRows * scene.row_height,
                                 scene.area.Max.y - found.at.y);
        const ImRect shown = grown(rect_of(found.at, found.size), scene.gap);
        const auto below = [&](const ImRect& r) {
            if (r.Max.x <= shown.Min.x || r.Min.x >= shown.Max.x || r.Min.y < shown.Max.y) return;
            tallest = std::min(tallest, r.Min.y - scene.gap - found.at.y);
        };
        for (const ImRect& r : scene.front) below(r);
        for (std::size_t j = 0; j < count; ++j) {
            if (j != i && holds[j]) below(rect_of(placed[j].at, placed[j].reserved));
        }
        room.y = std::max(room.y, tallest);
        placed[i] = Placed{found.at, found.size, room};
        holds[i] = true;
    }
    // The sizes, back to front: a window is shown as large as its own size allows without
    // reaching further than its room does: over the titles and first rows the windows behind it
    // show now, with its own under the rooms of those in front, off the screen or under the
    // notices and the badge.
    for (std::size_t i = 0; i < count; ++i) {
        const PlaceWindow& window = windows[i];
        if (window.kept == Kept::player) continue;
        std::vector<ImRect> behind;
        for (std::size_t j = 0; j < i; ++j) {
            behind.push_back(readable_part(rect_of(placed[j].at, placed[j].size),
                                           scene.title_height, scene.row_height));
        }
        std::vector<ImRect> in_front;
        for (std::size_t j = i + 1; j < count; ++j) {
            const ImVec2 shown = windows[j].kept == Kept::player
                                     ? placed[j].reserved
                                     : ImMin(placed[j].reserved, windows[j].size);
            in_front.push_back(rect_of(placed[j].at, shown));
        }
        const ImVec2 base = ImMin(placed[i].reserved, window.size);
        const Sizes sizes(scene, std::move(behind), std::move(in_front));
        placed[i].size =
            sizes.best(placed[i].at, window.size, base, window.min_width, window.height_at);
    }
    return placed;
}

ImRect readable_part(const ImRect& window, float title_height, float row_height) {
    const float height = std::min(window.GetHeight(), title_height + kReadableRows * row_height);
    return ImRect(window.Min, ImVec2(window.Max.x, window.Min.y + height));
}

}  // namespace overlay
