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
// does not show for being held narrower or shorter, then the rest of windows.
struct Cost {
    float titles = 0.0f;
    float readable = 0.0f;
    float cut = 0.0f;
    float hidden = 0.0f;
    float distance = 0.0f;
    bool operator<(const Cost& other) const {
        if (titles != other.titles) return titles < other.titles;
        if (readable != other.readable) return readable < other.readable;
        if (cut != other.cut) return cut < other.cut;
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
        for (const ImRect& r : others_.behind) cost.hidden += overlap(spaced, r);
        // The notices and the badge have their margins already.
        for (const ImRect& r : scene_.front) {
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
            best_cost.hidden <= 0.0f) {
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
        add_edges(others_.over);
        add_edges(others_.behind);
        add_edges(others_.behind_readable);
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
                    if (above_rows < c.size.y) consider(Placed{c.at, ImVec2(c.size.x, above_rows)});
                    const float above_titles =
                        clean_height(c, others_.behind_titles, title_height_);
                    if (above_titles < above_rows) {
                        consider(Placed{c.at, ImVec2(c.size.x, above_titles)});
                    }
                };
                consider_shorter_too(full);
                const float narrow = narrow_width(full);
                if (narrow < full.size.x)
                    consider_shorter_too(Placed{full.at, ImVec2(narrow, full.size.y)});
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
        return Placed{at, ImVec2(window_.size.x, height_at(at.y))};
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

}  // namespace

bool operator==(const PlaceWindow& a, const PlaceWindow& b) {
    return same(a.size, b.size) && a.min_width == b.min_width && same(a.wanted, b.wanted) &&
           a.kept == b.kept && same(a.at, b.at) && same(a.limit, b.limit);
}

bool operator==(const PlaceScene& a, const PlaceScene& b) {
    return same(a.area, b.area) &&
           std::equal(a.front.begin(), a.front.end(), b.front.begin(), b.front.end(),
                      [](const ImRect& x, const ImRect& y) { return same(x, y); }) &&
           a.gap == b.gap && a.title_height == b.title_height && a.row_height == b.row_height;
}

std::vector<Placed> plan_places(const std::vector<PlaceWindow>& windows, const PlaceScene& scene) {
    const std::size_t count = windows.size();
    std::vector<Placed> placed(count);
    // The player's windows stand where the player put them.
    for (std::size_t i = 0; i < count; ++i) {
        if (windows[i].kept == Kept::player) placed[i] = Placed{windows[i].at, windows[i].size};
    }
    for (std::size_t i = 0; i < count; ++i) {
        const PlaceWindow& window = windows[i];
        if (window.kept == Kept::player) continue;
        Others others;
        for (std::size_t j = 0; j < count; ++j) {
            const PlaceWindow& other = windows[j];
            if (j == i) continue;
            if (other.kept == Kept::player) {
                others.over.push_back(rect_of(other.at, other.size));
            } else if (j < i) {
                const ImRect rect = rect_of(placed[j].at, placed[j].size);
                others.behind.push_back(rect);
                others.behind_titles.push_back(readable_part(rect, scene.title_height, 0.0f));
                others.behind_readable.push_back(
                    readable_part(rect, scene.title_height, scene.row_height));
            } else if (other.kept == Kept::seen) {
                // A window in front that may well stay where it is.
                const float height = std::max(
                    std::min({other.size.y, other.limit.y, scene.area.Max.y - other.at.y}), 0.0f);
                others.over.push_back(
                    rect_of(other.at, ImVec2(std::min(other.size.x, other.limit.x), height)));
            }
        }
        const Search search(window, scene, others);
        if (window.kept == Kept::seen) {
            // It stays while it buries no title behind it and its own title stays on the screen
            // and clear of the notices and the badge: the windows in front of it move when they
            // cover its title. First rows that a window behind it grew under it stay covered
            // rather than the window jumping away from where the player saw it. Held smaller
            // before, it takes its own size again where that covers no title, else stays held.
            const float height = search.height_at(window.at.y);
            const Placed whole{window.at, ImVec2(window.size.x, height)};
            const Placed held{window.at, ImVec2(std::min(window.size.x, window.limit.x),
                                                std::min(height, window.limit.y))};
            if (search.cost(whole, window.at, false).titles <= 0.0f) {
                placed[i] = whole;
                continue;
            }
            if (search.cost(held, window.at, false).titles <= 0.0f) {
                placed[i] = held;
                continue;
            }
        }
        placed[i] = search.best(window.kept == Kept::seen ? window.at : window.wanted);
    }
    return placed;
}

ImRect readable_part(const ImRect& window, float title_height, float row_height) {
    const float height = std::min(window.GetHeight(), title_height + kReadableRows * row_height);
    return ImRect(window.Min, ImVec2(window.Max.x, window.Min.y + height));
}

}  // namespace overlay
