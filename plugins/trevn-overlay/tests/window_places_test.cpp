// The plugin windows' order and the plan of their places, frame by frame, through the overlay's
// own order and plan, fed as the overlay feeds them: random screens and UI scales, windows that
// plugins or the player open in random orders over random frames, that grow, shrink, get their
// rows (their heights follow from them), close and come back, that the player presses (a window
// pressed comes to the front) or points at with the mouse, the notices' column that grows and
// shrinks, the main-menu badge. In every frame the rules the player sees hold, in the order the
// windows are drawn in:
//   - the same input gives the same places and sizes;
//   - a window seen in the frame before stands where it stood (unless its title came under the
//     notices or the badge, or it shows less than its own size with the mouse elsewhere and
//     moves to a free place of that size, or the player opened it a moment ago), and a frame in
//     which nothing changed changes nothing;
//   - the windows are drawn in the order the player chose: the one pressed last in front; the
//     one the player opened in front of those there before;
//   - a title lies under no window in front of it, under no notice and off no edge of the
//     screen, unless the window that came there had no place for its title anywhere, or the
//     player's press brought the window over it to the front, or the player opened it there;
//     nothing the overlay does by itself (growing a window within the room it holds) buries one;
//   - a window that appears stands off the other windows where the screen has room for all of
//     it (by the gap kept between windows, else touching them), then off what lies below the
//     windows seen (what they show and grow into), and where the notices and the badge leave it
//     room to grow down; a window opened again is one that appears, unless its old place still
//     has room for all of it off every window; one the player opens is shown at its own size;
//   - a window is shown smaller than its own size only where the screen has no room for it:
//     one that appears nowhere, one seen not at its place (room given back), and where it shows
//     less than its first rows or than its width, at no free place of its own size unless the
//     mouse is over it;
//   - a press resizes no window: a window brought forward shows as it did until rows come or
//     room is given back.
// Every input a failure was found with is kept as a row of the table below.
#include "window_places.h"
#include "random_numbers.h"
#include "window_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace overlay::testing {
namespace {

// What happens in a frame of a history.
enum class Act {
    plugin_opens,  // window `window` opens, opened by its plugin: `a` x `b`, narrowest `c`
                   // (`a` 0: as it was, rows and all, when it closed)
    player_opens,  // the same, ticked by the player in the panel's list: it comes in front
    resizes,       // its rows change: its own size becomes `a` x `b`
    closes,        // it closes (opened again with plugin_opens/player_opens, it comes back)
    notices,       // the notices' column now ends `a` below the top (0: no notice)
    drags,         // the player drags it to (`a`, `b`): it stays there, at its own size
    clicks,        // the player presses it: it comes to the front
    rows,          // its plugin sends `a` rows of a text `b` wide: its size follows from them
    points,        // the mouse is over it from now on (-1: over none)
};

struct Step {
    int frame;
    Act act;
    int window;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
};

// Where the main-menu badge is.
enum class Badge { none, shown, kept_clear };

struct History {
    const char* name;
    float width;
    float height;
    float scale;
    Badge badge;
    int frames;
    std::vector<Step> steps;
};

std::string history_text(const History& history) {
    static const char* const kActs[] = {"plugin_opens", "player_opens", "resizes",
                                        "closes",       "notices",      "drags",
                                        "clicks",       "rows",         "points"};
    static const char* const kBadges[] = {"none", "shown", "kept_clear"};
    char line[200];
    std::snprintf(line, sizeof line, "{\"%s\", %g, %g, %g, Badge::%s, %d, {\n", history.name,
                  history.width, history.height, history.scale,
                  kBadges[static_cast<int>(history.badge)], history.frames);
    std::string text = line;
    for (const Step& step : history.steps) {
        std::snprintf(line, sizeof line, "    {%d, Act::%s, %d, %g, %g, %g},\n", step.frame,
                      kActs[static_cast<int>(step.act)], step.window, step.a, step.b, step.c);
        text += line;
    }
    return text + "}},";
}

// The scene's measures at a UI scale, as the overlay's frame makes them; `least`: the shortest a
// window is drawn (its title bar, padding and a row).
// `text`: how wide a window grows as its texts wrap (40 x a font of 17, and the padding);
// `padding` around a window's content, `line` the height of a line of its text.
struct Measures {
    float gap, title, row, margin, least, text, padding, line;
};

Measures measures_at(float scale) {
    return {8.0f * scale,  25.0f * scale,  31.0f * scale, 12.0f * scale,
            64.0f * scale, 696.0f * scale, 8.0f * scale,  21.0f * scale};
}

// A scene of that area with nothing in front, at those measures.
PlaceScene scene_of(ImRect area, const Measures& m) {
    PlaceScene scene;
    scene.area = area;
    scene.gap = m.gap;
    scene.title_height = m.title;
    scene.row_height = m.row;
    scene.least_height = m.least;
    scene.text_width = m.text;
    return scene;
}

float overlap(const ImRect& a, const ImRect& b) {
    const float w = std::min(a.Max.x, b.Max.x) - std::max(a.Min.x, b.Min.x);
    const float h = std::min(a.Max.y, b.Max.y) - std::max(a.Min.y, b.Min.y);
    return w >= 1.0f && h >= 1.0f ? w * h : 0.0f;
}

// Past an edge of the area by a pixel or more: windows stand on whole pixels.
bool off_area(const ImRect& r, const ImRect& area) {
    return area.Min.x - r.Min.x >= 1.0f || area.Min.y - r.Min.y >= 1.0f ||
           r.Max.x - area.Max.x >= 1.0f || r.Max.y - area.Max.y >= 1.0f;
}

ImRect grown(const ImRect& r, float by) {
    return ImRect(r.Min.x - by, r.Min.y - by, r.Max.x + by, r.Max.y + by);
}

ImRect rect_of(ImVec2 at, ImVec2 size) {
    return ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
}

// What a window must keep clear: its top `part` pixels (0: all of it) off `obstacle`, with
// `margin` around.
struct Keep {
    ImRect obstacle;
    float part;
    float margin;
};

// Whether a window of `size` has a place in the area (whole pixels) at which every keep holds:
// each place a window can take is pushed left and up until an obstacle stops it, so the edges
// just right of and below each obstacle, and the area's corner, are every place worth trying.
bool room_somewhere(ImVec2 size, const ImRect& area, const std::vector<Keep>& keeps) {
    const ImVec2 lo(std::ceil(area.Min.x), std::ceil(area.Min.y));
    const ImVec2 hi(std::floor(area.Max.x - size.x), std::floor(area.Max.y - size.y));
    if (hi.x < lo.x || hi.y < lo.y) return false;
    std::vector<float> xs{lo.x};
    std::vector<float> ys{lo.y};
    for (const Keep& keep : keeps) {
        xs.push_back(std::floor(keep.obstacle.Max.x + keep.margin - 1.0f) + 1.0f);
        ys.push_back(std::floor(keep.obstacle.Max.y + keep.margin - 1.0f) + 1.0f);
    }
    for (const float x : xs) {
        if (x < lo.x || x > hi.x) continue;
        for (const float y : ys) {
            if (y < lo.y || y > hi.y) continue;
            const bool clear = std::none_of(keeps.begin(), keeps.end(), [&](const Keep& keep) {
                const float height = keep.part > 0.0f ? std::min(keep.part, size.y) : size.y;
                return overlap(grown(rect_of(ImVec2(x, y), ImVec2(size.x, height)), keep.margin),
                               keep.obstacle) > 0.0f;
            });
            if (clear) return true;
        }
    }
    return false;
}

// One window of a history as the overlay keeps it between frames.
struct Window {
    bool open = false;
    bool by_player = false;
    int opened = 0;  // for the player's: the order they were opened in
    bool drawn = false;
    bool drawn_last = false;  // in the frame before
    bool returning = false;
    ImVec2 own;
    float min_width = 0.0f;
    // Its rows, where its plugin sent them (-1: its own size is given): that many of a text
    // that wide, each wrapped at the window's width.
    int rows = -1;
    float text = 0.0f;
    bool dragged = false;
    ImVec2 at;
    ImVec2 reserved;
    ImVec2 shown;
    int shown_frames = 0;  // frames in a row it was shown at `shown`
    // When the player opened it, and its own size it was last placed at as the player's.
    int opened_frame = -1000;
    ImVec2 opened_own;
};

// Frames a size must be shown before the overlay counts it as seen (it asks for half a second
// as well: both come with more frames in a game).
constexpr int kSettleFrames = 5;

// A history played frame by frame; the failures of its first failing frame.
class Play {
public:
    explicit Play(const History& history) : history_(history), m_(measures_at(history.scale)) {
        const float s = history.scale;
        scene_ =
            scene_of(ImRect(0.0f, 0.0f, history.width - m_.margin, history.height - m_.margin), m_);
        // The badge at the left edge, halfway down, widened by the gap.
        const ImRect badge(12.0f * s - m_.gap, history.height * 0.5f - 22.0f * s - m_.gap,
                           150.0f * s + m_.gap, history.height * 0.5f + 22.0f * s + m_.gap);
        if (history.badge == Badge::shown) badge_front_.push_back(badge);
        if (history.badge == Badge::kept_clear) scene_.keep_clear.push_back(badge);
        for (const Step& step : history.steps) {
            windows_count_ = std::max(windows_count_, step.window + 1);
        }
        windows_.resize(static_cast<std::size_t>(windows_count_));
        previous_.resize(static_cast<std::size_t>(windows_count_));
    }

    std::vector<std::string> run() {
        // After the last step, frames enough for every size to be seen and every room taken:
        // then nothing may change any more.
        int last_step = 0;
        for (const Step& step : history_.steps) {
            if (step.frame < history_.frames) last_step = std::max(last_step, step.frame);
        }
        const int still_from = last_step + 4 * kSettleFrames;
        for (int frame = 0; frame < still_from + 10 && failures_.empty(); ++frame) {
            frame_ = frame;
            if (frame < history_.frames) apply_steps();
            play_frame(frame > still_from);
        }
        return failures_;
    }

private:
    void apply_steps() {
        for (const Step& step : history_.steps) {
            if (step.frame != frame_) continue;
            Window& window = windows_[static_cast<std::size_t>(step.window)];
            switch (step.act) {
                case Act::plugin_opens:
                case Act::player_opens:
                    window.open = true;
                    window.by_player = step.act == Act::player_opens;
                    window.opened = ++openings_;
                    window.returning = window.drawn;
                    if (step.a <= 0.0f) break;
                    window.own = ImVec2(step.a, step.b);
                    window.rows = -1;
                    window.min_width = step.c;
                    break;
                case Act::resizes:
                    window.own = ImVec2(step.a, step.b);
                    window.rows = -1;
                    break;
                case Act::closes:
                    window.open = false;
                    break;
                case Act::notices:
                    notices_bottom_ = step.a;
                    break;
                case Act::drags:
                    if (!window.drawn_last || !window.open) break;
                    window.dragged = true;
                    window.at = ImVec2(step.a, step.b);
                    to_front(step.window);
                    break;
                case Act::clicks:
                    if (window.drawn_last && window.open) to_front(step.window);
                    break;
                case Act::rows:
                    window.rows = static_cast<int>(step.a);
                    window.text = step.b;
                    window.own = own_of(window);
                    break;
                case Act::points:
                    pointer_ = step.window;
                    break;
            }
        }
    }

    // The player's press: the window comes to the front of the order the player chose (a
    // frame sees one press; of several in a frame, the one last in rank comes to the front).
    void to_front(int id) { pressed_.push_back(id); }

    // The height of a window of rows at a width: each row's text wrapped at it, at most 0.8 x
    // the screen's height.
    float height_of(int rows, float text, float width) const {
        const float inner = std::max(1.0f, width - 2.0f * m_.padding);
        const float lines = static_cast<float>(rows) * std::max(1.0f, std::ceil(text / inner));
        return std::min(m_.title + 2.0f * m_.padding + lines * m_.line,
                        std::floor(0.8f * history_.height));
    }

    // Its own size from its rows: as wide as its text, as wide as it wraps at most.
    ImVec2 own_of(const Window& window) const {
        if (window.rows <= 0) {
            return ImVec2(window.min_width, m_.title + 2.0f * m_.padding);
        }
        const float width =
            std::max(window.min_width, std::min(window.text + 2.0f * m_.padding, m_.text));
        return ImVec2(width, height_of(window.rows, window.text, width));
    }

    // The windows open in the overlay's order of ranks: those the plugins opened by rank, then
    // the player's in the order opened.
    std::vector<int> ranked() const {
        std::vector<int> ids;
        for (int i = 0; i < windows_count_; ++i) {
            if (windows_[static_cast<std::size_t>(i)].open) ids.push_back(i);
        }
        std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
            const Window& x = windows_[static_cast<std::size_t>(a)];
            const Window& y = windows_[static_cast<std::size_t>(b)];
            if (x.by_player != y.by_player) return !x.by_player;
            return x.by_player ? x.opened < y.opened : a < b;
        });
        return ids;
    }

    PlaceScene scene_now() const {
        PlaceScene scene = scene_;
        if (notices_bottom_ > 0.0f) {
            const float s = history_.scale;
            scene.front.push_back(ImRect(history_.width - 12.0f * s - 440.0f * s - m_.gap, 0.0f,
                                         history_.width, notices_bottom_ + m_.gap));
        }
        scene.front.insert(scene.front.end(), badge_front_.begin(), badge_front_.end());
        return scene;
    }

    PlaceWindow input_of(int id, bool held) const {
        const Window& window = windows_[static_cast<std::size_t>(id)];
        PlaceWindow input;
        input.size = window.own;
        input.min_width = window.min_width;
        if (window.rows > 0) {
            const int rows = window.rows;
            const float text = window.text;
            input.height_at = [this, rows, text](float width) {
                return height_of(rows, text, width);
            };
        }
        const float s = history_.scale;
        input.wanted = ImVec2(
            (static_cast<float>(id % 4) * 330.0f + 48.0f + static_cast<float>(id / 4) * 28.0f) * s,
            (static_cast<float>(id / 4) * 28.0f + 220.0f) * s);
        // Opened by the player in the panel's list, it appears now.
        input.opened_by_player = window.by_player && !window.drawn_last;
        if (!window.drawn) return input;
        input.kept = window.dragged ? Kept::player : Kept::seen;
        input.at = window.at;
        input.reserved = window.reserved;
        input.shown = window.shown;
        input.settled = window.shown_frames >= kSettleFrames;
        input.returning = window.returning;
        input.held = held;
        if (!input.opened_by_player && window.by_player && window.drawn_last && !window.dragged &&
            frame_ - window.opened_frame < kSettleFrames && pointer_ != id &&
            (window.own.x != window.opened_own.x || window.own.y != window.opened_own.y)) {
            input.opened_by_player = true;
        }
        input.under_mouse = pointer_ == id && shown_cramped(input, scene_now());
        return input;
    }

    void fail(const std::string& what) {
        if (failures_.size() >= 4) return;
        failures_.push_back("frame " + std::to_string(frame_) + ": " + what);
    }

    void play_frame(bool still) {
        const std::vector<int> ranks = ranked();
        for (const int id : ranks) {
            if (std::find(pressed_.begin(), pressed_.end(), id) == pressed_.end()) continue;
            if (!windows_[static_cast<std::size_t>(id)].drawn_last) continue;
            chosen_.erase(std::remove(chosen_.begin(), chosen_.end(), id), chosen_.end());
            chosen_.push_back(id);
        }
        const PlaceScene scene = scene_now();
        // The overlay's order of the windows, from the library's.
        std::vector<OrderWindow> open;
        for (const int id : ranks) {
            const Window& window = windows_[static_cast<std::size_t>(id)];
            OrderWindow entry;
            entry.id = static_cast<std::uint32_t>(id);
            entry.seen = window.drawn_last;
            entry.pressed = window.drawn_last &&
                            std::find(pressed_.begin(), pressed_.end(), id) != pressed_.end();
            entry.by_player = window.by_player;
            entry.own = rect_of(window.at, window.own);
            open.push_back(entry);
        }
        const WindowOrder order = order_windows(open, scene, order_);
        std::vector<int> given;
        std::vector<PlaceWindow> inputs;
        std::vector<int> appeared;
        for (const std::size_t i : order.order) {
            given.push_back(ranks[i]);
            inputs.push_back(input_of(ranks[i], order.held[i]));
            if (!open[i].seen) appeared.push_back(ranks[i]);
        }
        const std::vector<Placed> plan = plan_places(inputs, scene);
        if (plan.size() != inputs.size()) {
            fail("the plan has " + std::to_string(plan.size()) + " places for " +
                 std::to_string(inputs.size()) + " windows");
            return;
        }
        const std::vector<Placed> again = plan_places(inputs, scene);
        for (std::size_t i = 0; i < plan.size(); ++i) {
            if (plan[i].at.x != again[i].at.x || plan[i].at.y != again[i].at.y ||
                plan[i].size.x != again[i].size.x || plan[i].size.y != again[i].size.y) {
                fail("the same input gives window " + std::to_string(given[i]) +
                     " another place or size");
            }
        }
        // The windows the frame before drew stay in the order the player chose.
        std::vector<int> library_seen;
        for (const int id : chosen_) {
            const Window& window = windows_[static_cast<std::size_t>(id)];
            if (window.open && window.drawn_last) library_seen.push_back(id);
        }
        std::vector<int> drawn_seen;
        for (const int id : given) {
            if (windows_[static_cast<std::size_t>(id)].drawn_last) drawn_seen.push_back(id);
        }
        if (drawn_seen != library_seen) {
            const auto listed = [](const std::vector<int>& order) {
                std::string text;
                for (const int id : order) text += (text.empty() ? "" : ", ") + std::to_string(id);
                return text;
            };
            fail("the windows the player ordered " + listed(library_seen) +
                 " (back to front) are drawn " + listed(drawn_seen));
        }
        check(given, inputs, plan, scene, still);
        inputs_ = nullptr;
        fresh_ = nullptr;
        // What the overlay keeps for the next frame, and the order the player chose: the
        // windows drawn in the order given.
        previous_covers_ = covers_;
        previous_.assign(static_cast<std::size_t>(windows_count_), std::nullopt);
        for (Window& window : windows_) window.drawn_last = false;
        for (std::size_t i = 0; i < given.size(); ++i) {
            Window& window = windows_[static_cast<std::size_t>(given[i])];
            window.drawn = true;
            window.drawn_last = true;
            window.returning = false;
            window.at = plan[i].at;
            window.reserved = plan[i].reserved;
            const bool same = window.shown.x == plan[i].size.x && window.shown.y == plan[i].size.y;
            window.shown_frames = same ? window.shown_frames + 1 : 1;
            window.shown = plan[i].size;
            if (inputs[i].opened_by_player) {
                if (std::find(appeared.begin(), appeared.end(), given[i]) != appeared.end()) {
                    window.opened_frame = frame_;
                }
                window.opened_own = window.own;
            }
            previous_[static_cast<std::size_t>(given[i])] = plan[i];
        }
        chosen_ = given;
        pressed_.clear();
    }

    std::string name_of(int id, const Placed& placed) const {
        char text[160];
        std::snprintf(text, sizeof text, "window %d at (%g,%g) %g x %g", id, placed.at.x,
                      placed.at.y, placed.size.x, placed.size.y);
        return text;
    }

    ImRect title_of(const Placed& placed) const {
        return rect_of(placed.at, ImVec2(placed.size.x, std::min(m_.title, placed.size.y)));
    }

    // What a window keeps clear of the others when only titles count: its whole rectangle off
    // the titles of the windows behind it, its own title off the windows in front, as they show
    // and as far as their rooms go; off the notices and the badge, its title off the badge's
    // place.
    std::vector<Keep> title_keeps(std::size_t k, const std::vector<Placed>& plan,
                                  const PlaceScene& scene) const {
        std::vector<Keep> keeps;
        for (std::size_t j = 0; j < plan.size(); ++j) {
            if (j == k) continue;
            const ImRect shown = rect_of(plan[j].at, plan[j].size);
            const ImRect room = rect_of(plan[j].at, plan[j].reserved);
            if (j < k) {
                keeps.push_back({title_of(plan[j]), 0.0f, m_.gap});
                keeps.push_back(
                    {rect_of(plan[j].at,
                             ImVec2(plan[j].reserved.x, std::min(m_.title, plan[j].reserved.y))),
                     0.0f, m_.gap});
            } else {
                keeps.push_back({shown, m_.title, m_.gap});
                keeps.push_back({room, m_.title, m_.gap});
            }
        }
        for (const ImRect& r : scene.front) keeps.push_back({r, 0.0f, 0.0f});
        for (const ImRect& r : scene.keep_clear) keeps.push_back({r, m_.title, 0.0f});
        // And as far as the others showed in the frame before, where they stay; the windows the
        // player opened a moment ago, placed again after it, where they stood.
        if (inputs_ != nullptr) {
            for (const Keep& keep : held_titles(k, *inputs_, plan, *fresh_, m_.gap)) {
                keeps.push_back(keep);
            }
            for (std::size_t j = k + 1; j < plan.size(); ++j) {
                const auto& stood = previous_[static_cast<std::size_t>(ids_[j])];
                if ((*inputs_)[j].opened_by_player && (*inputs_)[j].kept == Kept::seen && stood) {
                    keeps.push_back({rect_of(stood->at, stood->reserved), m_.title, m_.gap});
                }
            }
        }
        return keeps;
    }

    // The title bars a window placed now keeps clear of, as far as the others show (a seen
    // window that stays: as it showed in the frame before) beyond the rooms they hold: its whole
    // place off the titles of those behind it, its own title off those in front.
    std::vector<Keep> held_titles(std::size_t k, const std::vector<PlaceWindow>& inputs,
                                  const std::vector<Placed>& plan, const std::vector<bool>& fresh,
                                  float margin) const {
        std::vector<Keep> keeps;
        for (std::size_t j = 0; j < plan.size(); ++j) {
            if (j == k) continue;
            std::vector<ImRect> held{rect_of(plan[j].at, plan[j].reserved)};
            if (inputs[j].kept == Kept::seen && !fresh[j]) {
                held.push_back(rect_of(plan[j].at, inputs[j].shown));
            }
            for (const ImRect& r : held) {
                if (j < k) {
                    keeps.push_back(
                        {rect_of(r.Min, ImVec2(r.GetWidth(), std::min(m_.title, r.GetHeight()))),
                         0.0f, margin});
                } else {
                    keeps.push_back({r, m_.title, margin});
                }
            }
        }
        return keeps;
    }

    static bool at_own(const Placed& placed, const PlaceWindow& input) {
        return placed.size.x + 0.5f >= input.size.x && placed.size.y + 0.5f >= input.size.y;
    }

    // What a window's free place keeps off: the others as they show and the rooms they hold,
    // the notices and the badge, the badge's place; touching them is free.
    std::vector<Keep> free_keeps(std::size_t k, const std::vector<Placed>& plan,
                                 const PlaceScene& scene) const {
        std::vector<Keep> keeps;
        for (std::size_t j = 0; j < plan.size(); ++j) {
            if (j == k) continue;
            keeps.push_back({rect_of(plan[j].at, plan[j].size), 0.0f, 0.0f});
            keeps.push_back({rect_of(plan[j].at, plan[j].reserved), 0.0f, 0.0f});
        }
        for (const std::vector<ImRect>* rects : {&scene.front, &scene.keep_clear}) {
            for (const ImRect& r : *rects) keeps.push_back({r, 0.0f, 0.0f});
        }
        return keeps;
    }

    // Whether a window's own size where it stands stays inside the area, off the notices and
    // the badge, over no title behind it, its title under no window in front.
    bool own_fits(std::size_t i, ImVec2 own, const std::vector<Placed>& plan,
                  const PlaceScene& scene) const {
        const ImRect whole = rect_of(plan[i].at, own);
        const ImRect title = rect_of(plan[i].at, ImVec2(own.x, std::min(m_.title, own.y)));
        bool blocked = off_area(whole, scene.area);
        for (const ImRect& r : scene.front) blocked = blocked || overlap(whole, r) > 0.0f;
        for (const Keep& keep : title_keeps(i, plan, scene)) {
            const ImRect part = keep.part > 0.0f ? title : whole;
            blocked = blocked || overlap(grown(part, keep.margin), keep.obstacle) > 0.0f;
        }
        return !blocked;
    }

    void check(const std::vector<int>& ids, const std::vector<PlaceWindow>& inputs,
               const std::vector<Placed>& plan, const PlaceScene& scene, bool still) {
        const std::size_t count = ids.size();
        // Placed in this frame: appeared, or moved, or come back after it was closed (as one
        // that appears, where it stood only where that has room for all of it). A seen window
        // whose title the screen's edge, the notices or the badge came over is placed anew,
        // wherever it then stands.
        std::vector<bool> must_move(count, false);
        std::vector<bool> fresh(count, false);
        std::vector<bool> back(count, false);
        // Moved to show its own size at a free place (it showed cramped, the mouse elsewhere),
        // or placed as the window the player opened.
        std::vector<bool> relocated(count, false);
        std::vector<bool> players(count, false);
        for (std::size_t i = 0; i < count; ++i) {
            const Window& window = windows_[static_cast<std::size_t>(ids[i])];
            const auto& before = previous_[static_cast<std::size_t>(ids[i])];
            if (window.drawn && !window.dragged) {
                // Its room: what it has shown a while, else what it held.
                const ImVec2 room = inputs[i].settled ? inputs[i].shown : inputs[i].reserved;
                const ImRect title = rect_of(window.at, ImVec2(room.x, std::min(m_.title, room.y)));
                must_move[i] = off_area(title, scene.area);
                for (const ImRect& r : scene.front) {
                    must_move[i] = must_move[i] || overlap(title, r) > 0.0f;
                }
            }
            // Where the player dragged a window, it stays, also when it comes back.
            back[i] = !before && window.drawn && !window.dragged;
            fresh[i] =
                !window.drawn || must_move[i] || back[i] ||
                (!window.dragged && (window.at.x != plan[i].at.x || window.at.y != plan[i].at.y));
            players[i] = inputs[i].opened_by_player;
            relocated[i] = !players[i] && fresh[i] && !must_move[i] && !back[i] && window.drawn &&
                           inputs[i].kept == Kept::seen && shown_cramped(inputs[i], scene) &&
                           !inputs[i].under_mouse && at_own(plan[i], inputs[i]);
        }
        inputs_ = &inputs;
        fresh_ = &fresh;
        ids_ = ids;
        // Seen windows still; long after the last change, nothing changes.
        for (std::size_t i = 0; i < count; ++i) {
            const auto& before = previous_[static_cast<std::size_t>(ids[i])];
            if (!before) continue;
            if (fresh[i] && !must_move[i] && !relocated[i] && !players[i]) {
                fail(name_of(ids[i], plan[i]) + " moved from (" + std::to_string(before->at.x) +
                     "," + std::to_string(before->at.y) + ")");
            }
            // Moved to show its own size: at a free place of it, as the others stood (those
            // behind it may grow under it; the player's stand at their own sizes).
            if (relocated[i]) {
                // The windows placed around it after it (those that appear, come back or must
                // move) count for nothing here.
                std::vector<Placed> stood;
                for (std::size_t j = 0; j < count; ++j) {
                    if (j == i || (fresh[j] && !relocated[j])) continue;
                    Placed place = plan[j];
                    const auto& shown = previous_[static_cast<std::size_t>(ids[j])];
                    if (shown && !fresh[j] && inputs[j].kept == Kept::seen) {
                        place.size = shown->size;
                    }
                    stood.push_back(place);
                }
                stood.insert(stood.begin(), plan[i]);
                for (const Keep& keep : free_keeps(0, stood, scene)) {
                    if (overlap(rect_of(plan[i].at, plan[i].size), keep.obstacle) > 0.0f) {
                        fail(name_of(ids[i], plan[i]) + " moved to show its own size over " +
                             "another window, the notices or the badge");
                        break;
                    }
                }
            }
            if (still && (before->size.x != plan[i].size.x || before->size.y != plan[i].size.y)) {
                fail(name_of(ids[i], plan[i]) +
                     " still changes its size, long after the last change");
            }
            // The order alone (a click) resizes no window it leaves where it is.
            if (inputs[i].held && inputs[i].kept == Kept::seen && !fresh[i] &&
                (before->size.x != plan[i].size.x || before->size.y != plan[i].size.y)) {
                fail(name_of(ids[i], plan[i]) + " changed its size from " +
                     std::to_string(before->size.x) + " x " + std::to_string(before->size.y) +
                     " as the order of the windows changed");
            }
        }
        // Titles clear. What lies over a title in one frame and the next, whichever of the two
        // is drawn in front, lies so by no doing of the overlay's: the player's order put it in
        // front, or it was so already.
        covers_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const ImRect title = title_of(plan[i]);
            std::vector<std::pair<int, std::string>> over;  // the window's id, or -1, and what
            for (std::size_t j = 0; j < count; ++j) {
                if (j == i || overlap(title, rect_of(plan[j].at, plan[j].size)) <= 0.0f) continue;
                covers_.emplace(ids[i], ids[j]);
                if (j > i) over.emplace_back(static_cast<int>(j), name_of(ids[j], plan[j]));
            }
            for (const ImRect& r : scene.front) {
                if (overlap(title, r) > 0.0f) over.emplace_back(-1, "the notices or the badge");
            }
            if (off_area(title, scene.area)) over.emplace_back(-1, "the screen's edge");
            for (const auto& [j, what] : over) {
                const std::pair<int, int> cover(ids[i],
                                                j < 0 ? -1 : ids[static_cast<std::size_t>(j)]);
                covers_.insert(cover);
                // Placed in this frame: a window that comes back is placed again where it stood,
                // or elsewhere where it would bury a title there.
                const auto placed_now = [&](std::size_t at) {
                    return fresh[at] || back[at] || players[at];
                };
                if (previous_covers_.count(cover) != 0 && !placed_now(i) &&
                    (j < 0 || !placed_now(static_cast<std::size_t>(j)))) {
                    continue;  // as it was: no window moved
                }
                // Of two placed in this frame, the one in front came second, around the other.
                std::vector<std::size_t> newcomers;
                if (j >= 0 && placed_now(static_cast<std::size_t>(j))) {
                    newcomers.push_back(static_cast<std::size_t>(j));
                } else if (placed_now(i)) {
                    newcomers.push_back(i);
                }
                if (newcomers.empty()) {
                    // Where the player dragged a window, the player put it. A window grown
                    // within the room it holds buries no title all the same.
                    const bool dragged =
                        windows_[static_cast<std::size_t>(ids[i])].dragged ||
                        (j >= 0 && windows_[static_cast<std::size_t>(cover.second)].dragged);
                    if (!dragged) {
                        fail(name_of(ids[i], plan[i]) + ": its title came under " + what +
                             ", which grew over it");
                    }
                    continue;
                }
                for (const std::size_t k : newcomers) {
                    // The player opened it there: his act.
                    if (players[k]) continue;
                    const ImVec2 least(std::min(inputs[k].size.x, inputs[k].min_width),
                                       std::min(inputs[k].size.y, std::max(m_.title, m_.least)));
                    if (room_somewhere(least, scene.area, title_keeps(k, plan, scene))) {
                        fail(name_of(ids[i], plan[i]) + ": its title lies under " + what +
                             ", with room elsewhere for " + name_of(ids[k], plan[k]) + "'s title");
                    }
                }
            }
        }
        // Held smaller only without room. The window the player opened is shown at its own
        // size, as the screen has room, where no notice or badge stands.
        for (std::size_t i = 0; i < count; ++i) {
            const ImVec2 own = inputs[i].size;
            if (players[i] && scene.front.empty() &&
                (plan[i].size.x != std::min(own.x, std::floor(scene.area.GetWidth())) ||
                 plan[i].size.y != std::min(own.y, std::floor(scene.area.GetHeight())))) {
                fail(name_of(ids[i], plan[i]) + ", opened by the player, not at its own size");
            }
            // Long after the last change, a window shown cramped with the mouse elsewhere has no
            // free place of its own size where its own size has no room.
            if (still && !players[i] && inputs[i].kept == Kept::seen && !inputs[i].under_mouse &&
                !inputs[i].held &&
                shown_cramped(inputs[i], scene) && !own_fits(i, own, plan, scene) &&
                room_somewhere(own, scene.area, free_keeps(i, plan, scene))) {
                fail(name_of(ids[i], plan[i]) + " shown cramped, its own " +
                     std::to_string(static_cast<int>(own.x)) + " x " +
                     std::to_string(static_cast<int>(own.y)) + " free elsewhere");
            }
            if (plan[i].size.x + 0.5f >= own.x && plan[i].size.y + 0.5f >= own.y) continue;
            // Held since a click changed the order: it shows as it did (checked above).
            if (inputs[i].held && inputs[i].kept == Kept::seen) continue;
            const std::string held = name_of(ids[i], plan[i]) + " held smaller than its own " +
                                     std::to_string(static_cast<int>(own.x)) + " x " +
                                     std::to_string(static_cast<int>(own.y));
            if (fresh[i] || players[i]) {
                if (room_somewhere(own, scene.area, title_keeps(i, plan, scene))) {
                    fail(held + " with room for it elsewhere");
                }
                continue;
            }
            if (own_fits(i, own, plan, scene)) {
                fail(held + " at its place, where its own size has room");
            }
        }
        // A window that appears stands off the others where there is room for all of it, off
        // what lies below the windows seen before, and where the notices and the badge leave
        // it room to grow down; one with fewer rows than its first ones as if it had them.
        for (std::size_t k = 0; k < count; ++k) {
            if (!fresh[k]) continue;
            std::vector<Keep> clear = held_titles(k, inputs, plan, fresh, m_.gap);
            // The window the player opened, and one moved to show its own size, keep off the
            // others as they show, too.
            const auto as_shown = [&](std::vector<Keep>& keeps, float margin) {
                if (!players[k] && !relocated[k]) return;
                for (std::size_t j = 0; j < count; ++j) {
                    if (j != k && inputs[j].kept == Kept::seen && !fresh[j]) {
                        keeps.push_back({rect_of(plan[j].at, inputs[j].shown), 0.0f, margin});
                    }
                }
            };
            as_shown(clear, m_.gap);
            // The windows the player opened a moment ago, placed again after it, where they
            // stood.
            // One moved to show its own size keeps off all those placed again after it.
            const auto standing = [&](std::vector<Keep>& keeps, float margin) {
                for (std::size_t j = 0; j < count; ++j) {
                    const auto& stood = previous_[static_cast<std::size_t>(ids[j])];
                    if (j == k || !stood || inputs[j].kept != Kept::seen || inputs[j].returning ||
                        relocated[j]) {
                        continue;
                    }
                    if ((relocated[k] && fresh[j]) || (players[j] && j > k)) {
                        keeps.push_back({rect_of(stood->at, stood->reserved), 0.0f, margin});
                        if (relocated[k]) {
                            keeps.push_back({rect_of(stood->at, stood->size), 0.0f, margin});
                        }
                    }
                }
            };
            standing(clear, m_.gap);
            // Placed before it: those that stay; the windows moved to show their own sizes come
            // first (in order), then those that appear (in order).
            const auto before_it = [&](std::size_t j) {
                if (!fresh[j]) return true;
                if (relocated[k]) return relocated[j] && j < k;
                return relocated[j] || j < k;
            };
            std::string over;
            const float rows =
                std::min(m_.title + 3.0f * m_.row, std::floor(scene.area.GetHeight()));
            const ImVec2 need(inputs[k].size.x, std::max(inputs[k].size.y, rows));
            const ImRect rect = rect_of(plan[k].at, plan[k].size);
            for (std::size_t j = 0; j < count; ++j) {
                if (j == k) continue;
                const ImRect room = rect_of(plan[j].at, plan[j].reserved);
                clear.push_back({room, 0.0f, m_.gap});
                // Those placed after it in this frame stand around it.
                if (before_it(j) && overlap(grown(rect, m_.gap), room) > 0.0f) {
                    over = name_of(ids[j], plan[j]);
                }
            }
            std::vector<Keep> growing = clear;
            bool kept_from_growing = false;
            const ImRect below(plan[k].at, ImVec2(plan[k].at.x + plan[k].size.x, scene.area.Max.y));
            for (const std::vector<ImRect>* rects : {&scene.front, &scene.keep_clear}) {
                for (const ImRect& r : *rects) {
                    clear.push_back({r, 0.0f, 0.0f});
                    growing.push_back(
                        {ImRect(r.Min.x, scene.area.Min.y, r.Max.x, r.Max.y), 0.0f, 0.0f});
                    kept_from_growing = kept_from_growing || overlap(below, r) > 0.0f;
                }
            }
            // At its own size, as tall as its title, padding and a row at least.
            const ImVec2 least(inputs[k].size.x,
                               std::max(inputs[k].size.y, std::min(m_.least, rows)));
            if (!over.empty() && (room_somewhere(need, scene.area, clear) ||
                                  room_somewhere(least, scene.area, clear))) {
                fail(name_of(ids[k], plan[k]) + " appears over " + over +
                     ", with room off every window");
            }
            // Nor over another window's room where a place touching them is free: only the gap
            // kept between windows is missing there.
            std::vector<Keep> touching = held_titles(k, inputs, plan, fresh, 0.0f);
            as_shown(touching, 0.0f);
            standing(touching, 0.0f);
            std::string on;
            for (std::size_t j = 0; j < count; ++j) {
                if (j == k) continue;
                const ImRect room = rect_of(plan[j].at, plan[j].reserved);
                touching.push_back({room, 0.0f, 0.0f});
                if (before_it(j) && overlap(rect, room) > 0.0f) on = name_of(ids[j], plan[j]);
            }
            for (const std::vector<ImRect>* rects : {&scene.front, &scene.keep_clear}) {
                for (const ImRect& r : *rects) touching.push_back({r, 0.0f, 0.0f});
            }
            if (!on.empty() && (room_somewhere(need, scene.area, touching) ||
                                room_somewhere(least, scene.area, touching))) {
                fail(name_of(ids[k], plan[k]) + " appears over " + on +
                     ", with room touching the others");
            }
            // Nor over a window seen before, as it shows, where the screen has room for it off
            // every window and off what lies below those seen (where they show, and grow: down
            // to the bottom, as wide as their rooms, as they show, as their own sizes, and as
            // their texts wrap while they show fewer than their first rows).
            std::string over_seen;
            std::vector<Keep> off_seen = clear;
            for (std::size_t j = 0; j < count; ++j) {
                if (j == k || fresh[j]) continue;
                if (overlap(grown(rect, m_.gap), rect_of(plan[j].at, plan[j].size)) > 0.0f) {
                    over_seen = name_of(ids[j], plan[j]);
                }
                float width = std::max({plan[j].reserved.x, inputs[j].shown.x, inputs[j].size.x});
                if (inputs[j].size.y < rows) width = std::max(width, m_.text);
                const Keep below_seen{
                    ImRect(plan[j].at.x, plan[j].at.y, plan[j].at.x + width, scene.area.Max.y),
                    0.0f, m_.gap};
                off_seen.push_back(below_seen);
                growing.push_back(below_seen);
            }
            // Come back where it stood with room for all of it there, off every window as it
            // showed in the frame before, it need not move.
            const Window& window = windows_[static_cast<std::size_t>(ids[k])];
            bool where_it_stood =
                back[k] && window.at.x == plan[k].at.x && window.at.y == plan[k].at.y;
            for (std::size_t j = 0; j < count && where_it_stood; ++j) {
                const auto& shown = previous_[static_cast<std::size_t>(ids[j])];
                where_it_stood =
                    j == k || fresh[j] || !shown ||
                    overlap(grown(rect, m_.gap), rect_of(shown->at, shown->size)) <= 0.0f;
            }
            if (!where_it_stood && !over_seen.empty() &&
                (room_somewhere(need, scene.area, off_seen) ||
                 room_somewhere(least, scene.area, off_seen))) {
                fail(name_of(ids[k], plan[k]) + " appears over " + over_seen +
                     " as it shows, with room off every window and below none seen");
            }
            // Room to grow below it counts after that: where the screen has it off every window
            // and below none seen.
            if (kept_from_growing && !where_it_stood && room_somewhere(need, scene.area, growing)) {
                fail(name_of(ids[k], plan[k]) +
                     " appears where the notices or the badge keep it from growing, with room "
                     "elsewhere");
            }
        }
    }

    const History& history_;
    Measures m_;
    PlaceScene scene_;
    std::vector<ImRect> badge_front_;
    float notices_bottom_ = 0.0f;
    int windows_count_ = 0;
    int openings_ = 0;
    int frame_ = 0;
    std::vector<Window> windows_;
    // The library's order of the windows drawn (back to front) and its focus (the last on top);
    // what the overlay's order keeps between frames.
    // The order the player chose (back to front), the windows pressed in this frame, and the
    // window the mouse is over (-1: none).
    std::vector<int> chosen_;
    std::vector<int> pressed_;
    int pointer_ = -1;
    // The frame being checked: its input, and which windows it placed.
    const std::vector<PlaceWindow>* inputs_ = nullptr;
    const std::vector<bool>* fresh_ = nullptr;
    std::vector<int> ids_;
    OrderMemo order_;
    std::vector<std::optional<Placed>> previous_;
    std::set<std::pair<int, int>> covers_;
    std::set<std::pair<int, int>> previous_covers_;
    std::vector<std::string> failures_;
};

History random_history(std::uint64_t seed) {
    Random r(seed);
    static const float kScreens[][2] = {{640, 480},   {800, 600},  {1024, 768}, {1280, 720},
                                        {1280, 800},  {1366, 768}, {1600, 900}, {1920, 1080},
                                        {2560, 1440}, {3840, 2160}};
    History history{"random", 0, 0, 1, Badge::none, 40, {}};
    if (r.chance(30)) {
        history.width = std::round(r.between(640, 3840));
        history.height = std::round(r.between(480, 2160));
    } else {
        const auto& screen = kScreens[r.below(10)];
        history.width = screen[0];
        history.height = screen[1];
    }
    static const float kScales[] = {1.0f, 1.0f, 1.25f, 1.5f, 2.0f};
    history.scale = std::min(kScales[r.below(5)], std::max(1.0f, history.height / 600.0f));
    history.badge = static_cast<Badge>(r.below(3));
    const float s = history.scale;
    const auto size = [&] {
        const float w =
            std::round(r.between(120.0f * s, std::min(720.0f * s, 0.9f * history.width)));
        const float t = r.between(0.0f, 1.0f);
        const float h = std::round(60.0f * s + t * t * (0.8f * history.height - 60.0f * s));
        return ImVec2(w, h);
    };
    const int windows = 1 + r.below(12);
    for (int i = 0; i < windows; ++i) {
        const int open = r.chance(50) ? 0 : r.below(30);
        ImVec2 first = size();
        const float narrowest = std::round(std::min(first.x, r.between(90.0f * s, 200.0f * s)));
        // Some open without rows, as wide as their title, and get their rows later, a frame or
        // many after: their height follows from the rows at the width they are shown at.
        const bool with_rows = r.chance(30);
        if (with_rows) first = ImVec2(narrowest, 41.0f * s);
        history.steps.push_back({open, r.chance(25) ? Act::player_opens : Act::plugin_opens, i,
                                 first.x, first.y, narrowest});
        for (int changes = r.below(3); changes > 0; --changes) {
            if (with_rows) {
                history.steps.push_back({open + 1 + r.below(20), Act::rows, i,
                                         static_cast<float>(1 + r.below(40)),
                                         std::round(r.between(40.0f * s, 1400.0f * s)), 0});
                continue;
            }
            const ImVec2 next = size();
            history.steps.push_back({open + 1 + r.below(30), Act::resizes, i, next.x, next.y, 0});
        }
        for (int clicks = r.chance(40) ? 1 + r.below(3) : 0; clicks > 0; --clicks) {
            history.steps.push_back({open + 1 + r.below(35), Act::clicks, i, 0, 0, 0});
        }
        if (r.chance(10)) {
            history.steps.push_back({open + 1 + r.below(30), Act::drags, i,
                                     std::round(r.between(0.0f, history.width - first.x)),
                                     std::round(r.between(0.0f, history.height - 60.0f * s)), 0});
        }
        if (r.chance(20)) {
            const int closed = open + 1 + r.below(20);
            history.steps.push_back({closed, Act::closes, i, 0, 0, 0});
            if (r.chance(50)) {
                history.steps.push_back({closed + 1 + r.below(10), Act::plugin_opens, i,
                                         with_rows ? 0.0f : first.x, first.y, narrowest});
            }
        }
    }
    for (int changes = r.below(4); changes > 0; --changes) {
        const float bottom =
            r.chance(25) ? 0.0f : std::round(r.between(100.0f * s, history.height - 24.0f * s));
        history.steps.push_back({r.below(36), Act::notices, 0, bottom, 0, 0});
    }
    // A step on a window before it opened, or closed, means nothing: the player sees steps in
    // the order they come.
    std::stable_sort(history.steps.begin(), history.steps.end(),
                     [](const Step& a, const Step& b) { return a.frame < b.frame; });
    return history;
}

// Histories a failure was found with, each with the first failure today's rules found in it
// when it was found.
const History kFound[] = {
    // The main menu: script errors opens with few messages where the badge below it would keep
    // it from growing ("appears where the notices or the badge keep it from growing"), then
    // grows to 9 messages: it was held 130 px tall, its messages out of sight.
    {"script errors alone in the main menu",
     1024,
     768,
     1,
     Badge::shown,
     40,
     {
         {0, Act::plugin_opens, 0, 258, 130, 160},
         {10, Act::resizes, 0, 258, 400, 0},
     }},
    // 1920 x 1080 at scale 1.25, a window at (60,275) 857 wide: one whose own size is
    // 200 x 864 was held at 200 x 790 with most of the screen free ("held smaller than its own
    // 200 x 864 with room for it elsewhere").
    {"a tall window beside a wide one at scale 1.25",
     1920,
     1080,
     1.25,
     Badge::none,
     30,
     {
         {0, Act::plugin_opens, 0, 857, 531, 200},
         {0, Act::notices, 0, 824, 0, 0},
         {0, Act::plugin_opens, 2, 608, 475, 150},
         {0, Act::plugin_opens, 3, 528, 206, 150},
         {4, Act::plugin_opens, 1, 200, 864, 177},
     }},
    // "window 0 at (60,275) 213 x 151 appears where the notices or the badge keep it from
    // growing, with room elsewhere"
    {"seed 104",
     977,
     1846,
     1.25,
     Badge::shown,
     40,
     {
         {6, Act::plugin_opens, 0, 213, 151, 113},
         {6, Act::player_opens, 1, 462, 108, 161},
         {32, Act::resizes, 0, 246, 135, 0},
     }},
    // "window 2 at (508,433) 757 x 352 held smaller than its own 757 x 391 with room for it
    // elsewhere"
    {"seed 15",
     1280,
     800,
     1.25,
     Badge::none,
     40,
     {
         {0, Act::plugin_opens, 0, 509, 324, 246},
         {0, Act::plugin_opens, 4, 786, 83, 240},
         {8, Act::plugin_opens, 2, 757, 391, 169},
         {9, Act::plugin_opens, 3, 692, 91, 167},
         {11, Act::resizes, 2, 861, 92, 0},
         {14, Act::closes, 0, 0, 0, 0},
         {14, Act::resizes, 4, 278, 377, 0},
         {15, Act::plugin_opens, 0, 509, 324, 246},
         {16, Act::plugin_opens, 1, 205, 288, 120},
         {20, Act::resizes, 2, 553, 371, 0},
         {24, Act::resizes, 1, 230, 76, 0},
     }},
    // "window 0 at (244,212) 299 x 141 held smaller than its own 926 x 141 at its place, where
    // its own size has room"
    {"seed 470",
     3083,
     880,
     1.46667f,
     Badge::shown,
     40,
     {
         {0, Act::plugin_opens, 1, 830, 227, 254},
         {9, Act::plugin_opens, 0, 226, 617, 226},
         {20, Act::resizes, 0, 926, 141, 0},
         {36, Act::resizes, 0, 392, 131, 0},
     }},
    // "window 3 at (97,231) 531 x 78: its title lies under window 2 at (0,117) 138 x 150, with
    // room elsewhere for window 2's title"
    {"seed 418",
     640,
     480,
     1,
     Badge::none,
     40,
     {
         {0, Act::player_opens, 1, 255, 95, 165},
         {0, Act::plugin_opens, 3, 531, 78, 164},
         {0, Act::plugin_opens, 4, 391, 63, 183},
         {5, Act::plugin_opens, 0, 346, 128, 140},
         {16, Act::player_opens, 2, 331, 150, 138},
         {21, Act::resizes, 1, 494, 332, 0},
         {27, Act::notices, 0, 215, 0, 0},
         {28, Act::resizes, 2, 463, 218, 0},
     }},
    // "window 5 at (306,385) 261 x 203 appears over window 6 at (521,219) 172 x 69, with room
    // off every window"
    {"seed 1728",
     800,
     600,
     1,
     Badge::none,
     40,
     {
         {0, Act::plugin_opens, 0, 250, 60, 164},
         {0, Act::player_opens, 4, 184, 453, 142},
         {0, Act::player_opens, 6, 267, 369, 180},
         {3, Act::plugin_opens, 3, 373, 99, 100},
         {9, Act::player_opens, 2, 257, 75, 130},
         {10, Act::resizes, 6, 172, 69, 0},
         {12, Act::resizes, 0, 453, 200, 0},
         {13, Act::resizes, 2, 129, 265, 0},
         {14, Act::plugin_opens, 1, 311, 383, 170},
         {16, Act::resizes, 0, 550, 118, 0},
         {19, Act::closes, 0, 0, 0, 0},
         {23, Act::resizes, 1, 372, 148, 0},
         {27, Act::resizes, 4, 552, 105, 0},
         {27, Act::player_opens, 5, 261, 203, 138},
         {28, Act::notices, 0, 469, 0, 0},
     }},
    // "window 6 at (0,444) 715 x 308.64: its title came under window 4 at (98,195)
    // 251 x 557.64, which grew over it"
    {"seed 2996",
     1366,
     768,
     1.28f,
     Badge::none,
     40,
     {
         {0, Act::plugin_opens, 1, 418, 159, 221},
         {0, Act::plugin_opens, 2, 243, 104, 149},
         {0, Act::plugin_opens, 3, 556, 168, 186},
         {0, Act::player_opens, 4, 859, 77, 211},
         {0, Act::plugin_opens, 6, 776, 412, 243},
         {1, Act::resizes, 6, 715, 364, 0},
         {2, Act::resizes, 4, 703, 483, 0},
         {9, Act::plugin_opens, 5, 349, 268, 146},
         {11, Act::resizes, 4, 633, 576, 0},
         {14, Act::resizes, 3, 787, 409, 0},
         {21, Act::resizes, 2, 377, 110, 0},
         {21, Act::notices, 0, 156, 0, 0},
         {23, Act::plugin_opens, 0, 830, 83, 207},
         {28, Act::resizes, 0, 550, 468, 0},
         {28, Act::resizes, 2, 887, 148, 0},
         {29, Act::notices, 0, 564, 0, 0},
     }},
    // The player clicks a window placed above another, empty; a window the player opened and
    // clicked last closes, and the one clicked before it is drawn in front again; its rows come
    // much later. In front, it grows down only as far as the title below it (the plan drew it
    // behind the other, in the order of their ranks, and it grew 496 x 293 over that title).
    {"the window clicked before comes forward when the one clicked last closes",
     3307,
     879,
     1,
     Badge::none,
     80,
     {
         {0, Act::plugin_opens, 2, 600, 300, 150},
         {5, Act::plugin_opens, 1, 506, 41, 150},
         {20, Act::clicks, 1, 0, 0, 0},
         {25, Act::player_opens, 9, 400, 200, 150},
         {43, Act::closes, 9, 0, 0, 0},
         {72, Act::rows, 1, 12, 480, 0},
     }},
    // A window opened without rows just above a seen window's title, whose rows come: "window 4
    // at (74,65) 106 x 78: its title came under window 1 at (48,16) 132 x 64, which grew over
    // it" (a window was never shown shorter than its title, padding and a row, and grew so over
    // the title below its room).
    {"seed 13833",
     640,
     480,
     1,
     Badge::shown,
     40,
     {
         {0, Act::player_opens, 2, 442, 357, 200},
         {0, Act::plugin_opens, 3, 407, 277, 158},
         {0, Act::plugin_opens, 4, 498, 78, 106},
         {4, Act::resizes, 4, 538, 60, 0},
         {4, Act::notices, 0, 449, 0, 0},
         {9, Act::closes, 4, 0, 0, 0},
         {11, Act::plugin_opens, 4, 498, 78, 106},
         {11, Act::plugin_opens, 5, 266, 195, 198},
         {13, Act::clicks, 3, 0, 0, 0},
         {15, Act::plugin_opens, 0, 158, 133, 135},
         {18, Act::notices, 0, 280, 0, 0},
         {20, Act::plugin_opens, 1, 132, 41, 132},
         {22, Act::closes, 0, 0, 0, 0},
         {22, Act::rows, 1, 28, 824, 0},
         {23, Act::resizes, 4, 351, 145, 0},
         {26, Act::closes, 5, 0, 0, 0},
         {27, Act::notices, 0, 400, 0, 0},
         {28, Act::rows, 1, 36, 436, 0},
         {29, Act::clicks, 3, 0, 0, 0},
         {31, Act::plugin_opens, 5, 266, 195, 198},
         {33, Act::clicks, 1, 0, 0, 0},
         {34, Act::resizes, 0, 462, 101, 0},
     }},
    // The player clicks window 3, which stands over the lower rows of window 2, twice: "frame
    // 10: the windows the player ordered 4, 2, 3 (back to front) are drawn 3, 4, 2" (the window
    // clicked was drawn back behind those whose titles it lay over).
    {"seed 2",
     1366,
     768,
     1.28f,
     Badge::none,
     40,
     {
         {0, Act::plugin_opens, 1, 195, 287, 195},
         {0, Act::player_opens, 2, 313, 534, 130},
         {0, Act::plugin_opens, 3, 643, 287, 203},
         {0, Act::plugin_opens, 4, 256, 52.48f, 256},
         {2, Act::notices, 0, 680, 0, 0},
         {8, Act::clicks, 1, 0, 0, 0},
         {9, Act::closes, 1, 0, 0, 0},
         {10, Act::resizes, 3, 183, 166, 0},
         {10, Act::clicks, 3, 0, 0, 0},
         {11, Act::clicks, 3, 0, 0, 0},
         {13, Act::plugin_opens, 5, 511, 135, 207},
         {14, Act::resizes, 3, 801, 95, 0},
         {15, Act::plugin_opens, 0, 263, 513, 213},
         {16, Act::plugin_opens, 1, 195, 287, 195},
         {20, Act::rows, 4, 14, 690, 0},
         {29, Act::notices, 0, 271, 0, 0},
         {33, Act::notices, 0, 469, 0, 0},
         {35, Act::clicks, 3, 0, 0, 0},
         {37, Act::resizes, 5, 900, 610, 0},
         {39, Act::resizes, 0, 464, 392, 0},
     }},
    // Window 1 shut with its rows and opened again a frame later, where the windows around it
    // have grown: "frame 22: window 1 at (473,118) 870 x 147 held smaller than its own
    // 870 x 1051 with room for it elsewhere" (a window opened again came back at its old place,
    // however little room that had left).
    {"seed 140",
     2492,
     1314,
     1.25f,
     Badge::shown,
     40,
     {
         {0, Act::plugin_opens, 0, 538, 77, 133},
         {0, Act::plugin_opens, 2, 175, 51.25f, 175},
         {0, Act::plugin_opens, 6, 237, 51.25f, 237},
         {0, Act::plugin_opens, 7, 155, 1029, 155},
         {7, Act::player_opens, 3, 693, 710, 163},
         {7, Act::notices, 0, 0, 0, 0},
         {9, Act::rows, 6, 35, 665, 0},
         {10, Act::plugin_opens, 4, 185, 763, 185},
         {11, Act::resizes, 7, 774, 173, 0},
         {13, Act::rows, 2, 36, 1556, 0},
         {17, Act::plugin_opens, 1, 205, 51.25f, 205},
         {17, Act::rows, 2, 10, 1469, 0},
         {18, Act::resizes, 7, 329, 436, 0},
         {19, Act::rows, 1, 27, 1683, 0},
         {21, Act::closes, 1, 0, 0, 0},
         {22, Act::plugin_opens, 1, 0, 51.25f, 205},
         {25, Act::resizes, 3, 601, 77, 0},
         {27, Act::resizes, 4, 639, 228, 0},
         {27, Act::plugin_opens, 5, 478, 327, 129},
         {28, Act::notices, 0, 0, 0, 0},
         {32, Act::notices, 0, 0, 0, 0},
         {38, Act::resizes, 5, 873, 705, 0},
         {56, Act::resizes, 5, 185, 188, 0},
     }},
    // Window 8 shut and opened again ten frames later, its old place taken meanwhile: "frame
    // 30: window 8 at (1536,72) 123 x 562 appears over window 10 at (1054,10) 565 x 230, with
    // room off every window".
    {"seed 85",
     3288,
     706,
     1,
     Badge::none,
     40,
     {
         {0, Act::plugin_opens, 0, 367, 65, 92},
         {0, Act::player_opens, 4, 541, 501, 119},
         {0, Act::plugin_opens, 5, 551, 429, 152},
         {0, Act::plugin_opens, 7, 462, 190, 102},
         {4, Act::plugin_opens, 2, 294, 202, 95},
         {6, Act::clicks, 2, 0, 0, 0},
         {7, Act::plugin_opens, 1, 269, 469, 151},
         {9, Act::clicks, 2, 0, 0, 0},
         {9, Act::clicks, 7, 0, 0, 0},
         {11, Act::plugin_opens, 9, 474, 463, 131},
         {12, Act::clicks, 7, 0, 0, 0},
         {16, Act::resizes, 4, 307, 360, 0},
         {16, Act::drags, 4, 1596, 642, 0},
         {17, Act::plugin_opens, 8, 123, 562, 123},
         {18, Act::plugin_opens, 3, 147, 541, 147},
         {19, Act::resizes, 3, 690, 250, 0},
         {20, Act::resizes, 7, 175, 521, 0},
         {20, Act::closes, 8, 0, 0, 0},
         {21, Act::plugin_opens, 10, 565, 230, 191},
         {23, Act::clicks, 7, 0, 0, 0},
         {26, Act::plugin_opens, 6, 302, 112, 96},
         {27, Act::resizes, 7, 359, 212, 0},
         {27, Act::notices, 0, 391, 0, 0},
         {28, Act::resizes, 6, 261, 374, 0},
         {28, Act::clicks, 8, 0, 0, 0},
         {28, Act::clicks, 9, 0, 0, 0},
         {28, Act::notices, 0, 0, 0, 0},
         {29, Act::resizes, 1, 555, 89, 0},
         {30, Act::clicks, 1, 0, 0, 0},
         {30, Act::plugin_opens, 8, 123, 562, 123},
         {36, Act::clicks, 8, 0, 0, 0},
         {42, Act::resizes, 8, 576, 182, 0},
         {46, Act::resizes, 3, 338, 189, 0},
         {50, Act::clicks, 6, 0, 0, 0},
         {50, Act::clicks, 8, 0, 0, 0},
         {55, Act::clicks, 6, 0, 0, 0},
         {56, Act::resizes, 6, 368, 61, 0},
         {58, Act::clicks, 6, 0, 0, 0},
     }},
    // A window that appears while a seen window grew a moment ago, not yet its room, and the
    // badge's place keeps the free places at the top from room to grow: "frame 18: window 7 at
    // (81,561) 242 x 61.5 appears over window 4 at (114,372) 517 x 412 as it shows, with room off
    // every window and below none seen" (room to grow came before what a seen window grows
    // into).
    {"seed 49",
     1600,
     900,
     1.5f,
     Badge::none,
     40,
     {
         {0, Act::player_opens, 0, 242, 691, 140},
         {0, Act::player_opens, 3, 223, 61.5f, 223},
         {0, Act::plugin_opens, 4, 477, 378, 179},
         {0, Act::plugin_opens, 5, 481, 321, 285},
         {0, Act::plugin_opens, 8, 766, 555, 276},
         {2, Act::resizes, 4, 412, 155, 0},
         {4, Act::clicks, 0, 0, 0, 0},
         {4, Act::closes, 8, 0, 0, 0},
         {5, Act::plugin_opens, 10, 267, 542, 219},
         {9, Act::closes, 3, 0, 0, 0},
         {10, Act::player_opens, 2, 164, 61.5f, 164},
         {11, Act::player_opens, 1, 297, 61.5f, 297},
         {11, Act::plugin_opens, 9, 755, 552, 230},
         {13, Act::notices, 0, 370, 0, 0},
         {14, Act::resizes, 4, 1067, 412, 0},
         {16, Act::clicks, 0, 0, 0, 0},
         {18, Act::plugin_opens, 7, 242, 61.5f, 242},
         {20, Act::clicks, 9, 0, 0, 0},
         {22, Act::notices, 0, 697, 0, 0},
         {23, Act::resizes, 0, 743, 601, 0},
         {23, Act::clicks, 0, 0, 0, 0},
         {23, Act::rows, 7, 38, 923, 0},
         {24, Act::resizes, 10, 518, 680, 0},
         {25, Act::clicks, 7, 0, 0, 0},
         {25, Act::resizes, 10, 492, 91, 0},
         {26, Act::plugin_opens, 6, 483, 335, 270},
         {27, Act::drags, 2, 903, 85, 0},
         {27, Act::clicks, 7, 0, 0, 0},
         {29, Act::resizes, 5, 716, 211, 0},
         {31, Act::resizes, 6, 500, 373, 0},
         {36, Act::rows, 7, 34, 805, 0},
         {38, Act::clicks, 2, 0, 0, 0},
         {38, Act::clicks, 9, 0, 0, 0},
         {39, Act::clicks, 6, 0, 0, 0},
         {41, Act::clicks, 2, 0, 0, 0},
         {45, Act::clicks, 7, 0, 0, 0},
         {57, Act::clicks, 6, 0, 0, 0},
     }},
    // A window shorter than its title and first rows that must move from under the notices:
    // "window 1 at (110,270) 518 x 62 appears over window 0 at (48,237) 444 x 147, with room off
    // every window" (the places over other windows came before a free place at its own size).
    {"seed 12551",
     640,
     480,
     1,
     Badge::none,
     40,
     {
         {5, Act::plugin_opens, 0, 444, 147, 169},
         {19, Act::plugin_opens, 1, 293, 113, 141},
         {23, Act::resizes, 1, 518, 62, 0},
         {25, Act::notices, 0, 229, 0, 0},
         {26, Act::notices, 0, 112, 0, 0},
         {48, Act::resizes, 1, 253, 137, 0},
     }},
    // The screen full but for a strip at its top as tall as the window that appears, which is
    // shorter than its title and first rows: "window 0 at (48,89) 685 x 114 appears over window
    // 1 at (378,122) 900 x 600, with room off every window" (the search asked for room for the
    // first rows at every free place before it took one at the window's own size).
    {"a window as tall as the free strip at the top of a full screen",
     1366,
     768,
     1,
     Badge::none,
     40,
     {
         {0, Act::plugin_opens, 1, 900, 600, 200},
         {2, Act::drags, 1, 378, 122, 0},
         {34, Act::plugin_opens, 0, 685, 114, 200},
     }},
    // A window in front, its rows changed, shown narrower and taller: "frame 10: window 0 at
    // (202,121) 250 x 52.48: its title came under window 10 at (0,0) 241 x 345, which grew over
    // it" (it reached no further over the title with the gap around than it did, and so lay over
    // the title itself).
    {"seed 3404",
     1366,
     768,
     1.28f,
     Badge::shown,
     40,
     {
         {0, Act::player_opens, 0, 250, 52.48f, 250},
         {0, Act::plugin_opens, 1, 871, 455, 156},
         {0, Act::plugin_opens, 2, 217, 383, 198},
         {0, Act::player_opens, 3, 185, 52.48f, 185},
         {0, Act::plugin_opens, 5, 118, 52.48f, 118},
         {0, Act::plugin_opens, 6, 460, 536, 159},
         {0, Act::player_opens, 10, 644, 338, 155},
         {4, Act::rows, 5, 36, 955, 0},
         {6, Act::resizes, 10, 542, 121, 0},
         {6, Act::notices, 0, 297, 0, 0},
         {8, Act::rows, 3, 13, 1020, 0},
         {8, Act::plugin_opens, 8, 472, 270, 139},
         {9, Act::resizes, 1, 472, 171, 0},
         {9, Act::resizes, 1, 742, 306, 0},
         {10, Act::plugin_opens, 9, 428, 87, 221},
         {10, Act::resizes, 10, 591, 359, 0},
         {12, Act::drags, 10, 367, 499, 0},
         {13, Act::rows, 5, 14, 1038, 0},
         {17, Act::resizes, 8, 185, 390, 0},
         {17, Act::closes, 9, 0, 0, 0},
         {18, Act::rows, 0, 15, 273, 0},
         {19, Act::drags, 9, 319, 207, 0},
         {20, Act::plugin_opens, 11, 184, 512, 184},
         {24, Act::resizes, 11, 472, 80, 0},
         {25, Act::resizes, 9, 592, 120, 0},
         {28, Act::player_opens, 7, 123, 52.48f, 123},
         {29, Act::player_opens, 4, 544, 240, 212},
         {29, Act::resizes, 6, 539, 477, 0},
         {29, Act::resizes, 11, 472, 348, 0},
         {38, Act::clicks, 4, 0, 0, 0},
         {42, Act::closes, 7, 0, 0, 0},
         {47, Act::rows, 7, 20, 357, 0},
         {51, Act::clicks, 7, 0, 0, 0},
     }},
    // Windows that must move from under the notices that came: "frame 20: window 7 at (303,366)
    // 171 x 60 appears over window 5 at (20,248) 608 x 220, with room off every window" (a
    // search that found no room for a window placed before it, which kept the title of a window
    // showing beyond its room otherwise, was taken for its own).
    {"seed 14796",
     640,
     480,
     1,
     Badge::none,
     40,
     {
         {0, Act::plugin_opens, 1, 475, 270, 117},
         {0, Act::plugin_opens, 2, 122, 41, 122},
         {0, Act::plugin_opens, 4, 487, 124, 167},
         {0, Act::plugin_opens, 5, 125, 41, 125},
         {0, Act::plugin_opens, 7, 325, 60, 162},
         {2, Act::plugin_opens, 3, 541, 62, 139},
         {3, Act::clicks, 4, 0, 0, 0},
         {9, Act::rows, 5, 22, 1368, 0},
         {11, Act::player_opens, 0, 125, 218, 125},
         {12, Act::clicks, 1, 0, 0, 0},
         {12, Act::closes, 1, 0, 0, 0},
         {13, Act::resizes, 3, 552, 203, 0},
         {13, Act::resizes, 7, 198, 61, 0},
         {14, Act::clicks, 1, 0, 0, 0},
         {14, Act::resizes, 7, 171, 60, 0},
         {16, Act::resizes, 0, 557, 228, 0},
         {16, Act::closes, 3, 0, 0, 0},
         {17, Act::drags, 4, 25, 232, 0},
         {18, Act::plugin_opens, 6, 474, 152, 99},
         {19, Act::plugin_opens, 1, 475, 270, 117},
         {19, Act::closes, 4, 0, 0, 0},
         {20, Act::clicks, 6, 0, 0, 0},
         {20, Act::notices, 0, 197, 0, 0},
         {25, Act::plugin_opens, 4, 487, 124, 167},
         {26, Act::resizes, 6, 528, 134, 0},
         {36, Act::clicks, 6, 0, 0, 0},
         {40, Act::resizes, 0, 365, 218, 0},
         {41, Act::resizes, 6, 353, 327, 0},
     }},
    // The player's window, opened a moment ago and placed again as its rows came: "frame 14:
    // window 5 at (456,281) 189 x 76.67 appears over window 0 at (296,0) 652 x 539, with room off
    // every window" (it gave up its place to a window a plugin opened behind it).
    {"seed 6653",
     2590,
     1122,
     1.87f,
     Badge::shown,
     40,
     {
         {0, Act::plugin_opens, 2, 1054, 830, 366},
         {0, Act::plugin_opens, 3, 651, 318, 289},
         {0, Act::plugin_opens, 7, 645, 536, 353},
         {5, Act::resizes, 2, 1237, 772, 0},
         {7, Act::plugin_opens, 8, 1108, 509, 364},
         {10, Act::plugin_opens, 1, 261, 76.67f, 261},
         {10, Act::resizes, 8, 1068, 482, 0},
         {11, Act::player_opens, 0, 985, 510, 329},
         {14, Act::resizes, 0, 652, 539, 0},
         {14, Act::plugin_opens, 5, 189, 76.67f, 189},
         {15, Act::resizes, 3, 450, 596, 0},
         {16, Act::clicks, 5, 0, 0, 0},
         {17, Act::rows, 1, 4, 1868, 0},
         {17, Act::drags, 7, 1329, 444, 0},
         {18, Act::resizes, 2, 645, 175, 0},
         {18, Act::resizes, 7, 235, 290, 0},
         {21, Act::rows, 1, 39, 1861, 0},
         {21, Act::plugin_opens, 6, 300, 76.67f, 300},
         {24, Act::clicks, 7, 0, 0, 0},
         {27, Act::resizes, 7, 1129, 119, 0},
         {28, Act::plugin_opens, 4, 285, 76.67f, 285},
         {32, Act::clicks, 6, 0, 0, 0},
         {33, Act::rows, 5, 31, 137, 0},
         {40, Act::resizes, 0, 917, 112, 0},
         {40, Act::clicks, 5, 0, 0, 0},
         {42, Act::rows, 4, 32, 803, 0},
         {47, Act::clicks, 6, 0, 0, 0},
         {48, Act::rows, 4, 17, 88, 0},
         {56, Act::clicks, 6, 0, 0, 0},
     }},
    // The notices come over a window shown wider than its room: "frame 20: window 2 at (885,275)
    // 682 x 77: its title came under the notices or the badge, which grew over it" (a window
    // reached under the notices as far as it showed).
    {"seed 100",
     1920,
     1080,
     1.25f,
     Badge::kept_clear,
     40,
     {
         {0, Act::plugin_opens, 0, 137, 51.25f, 137},
         {0, Act::player_opens, 1, 165, 51.25f, 165},
         {0, Act::player_opens, 2, 413, 109, 155},
         {5, Act::rows, 0, 32, 95, 0},
         {6, Act::closes, 0, 0, 0, 0},
         {7, Act::rows, 1, 18, 1679, 0},
         {10, Act::plugin_opens, 4, 170, 51.25f, 170},
         {12, Act::rows, 1, 35, 924, 0},
         {12, Act::resizes, 2, 401, 97, 0},
         {14, Act::plugin_opens, 0, 0, 51.25f, 137},
         {16, Act::clicks, 0, 0, 0, 0},
         {18, Act::resizes, 2, 682, 77, 0},
         {19, Act::rows, 0, 9, 1666, 0},
         {20, Act::notices, 0, 533, 0, 0},
         {24, Act::plugin_opens, 3, 869, 751, 239},
         {25, Act::clicks, 2, 0, 0, 0},
         {25, Act::drags, 4, 1727, 718, 0},
         {26, Act::rows, 4, 15, 1376, 0},
         {27, Act::rows, 4, 4, 391, 0},
         {29, Act::plugin_opens, 5, 446, 334, 227},
         {31, Act::clicks, 2, 0, 0, 0},
         {34, Act::resizes, 3, 232, 829, 0},
         {41, Act::closes, 3, 0, 0, 0},
         {53, Act::resizes, 5, 364, 138, 0},
         {56, Act::resizes, 5, 337, 304, 0},
     }},
    // A window that comes back beside one shown beyond its room: "frame 29: window 2 at
    // (1724,954) 812 x 462 held smaller than its own 1389 x 334 with room for it elsewhere" (the
    // other's room and what it shows were kept clear as one rectangle around both).
    {"seed 90",
     2560,
     1440,
     2,
     Badge::shown,
     40,
     {
         {0, Act::plugin_opens, 3, 832, 741, 295},
         {0, Act::notices, 0, 0, 0, 0},
         {6, Act::plugin_opens, 6, 312, 82, 312},
         {8, Act::resizes, 3, 731, 896, 0},
         {9, Act::player_opens, 5, 874, 955, 308},
         {12, Act::player_opens, 0, 222, 82, 222},
         {14, Act::plugin_opens, 2, 312, 82, 312},
         {14, Act::player_opens, 8, 199, 82, 199},
         {16, Act::plugin_opens, 7, 605, 314, 226},
         {16, Act::rows, 8, 34, 773, 0},
         {18, Act::resizes, 3, 945, 498, 0},
         {18, Act::closes, 6, 0, 0, 0},
         {18, Act::resizes, 7, 1328, 152, 0},
         {20, Act::clicks, 6, 0, 0, 0},
         {21, Act::rows, 0, 29, 1374, 0},
         {21, Act::clicks, 2, 0, 0, 0},
         {21, Act::rows, 6, 16, 488, 0},
         {21, Act::clicks, 6, 0, 0, 0},
         {23, Act::rows, 2, 30, 1142, 0},
         {23, Act::rows, 8, 2, 2684, 0},
         {23, Act::notices, 0, 226, 0, 0},
         {24, Act::plugin_opens, 4, 211, 82, 211},
         {25, Act::player_opens, 1, 245, 774, 245},
         {25, Act::rows, 2, 6, 1357, 0},
         {25, Act::closes, 7, 0, 0, 0},
         {27, Act::closes, 2, 0, 0, 0},
         {27, Act::clicks, 6, 0, 0, 0},
         {29, Act::plugin_opens, 2, 0, 82, 312},
         {30, Act::rows, 4, 28, 632, 0},
         {30, Act::plugin_opens, 7, 605, 314, 226},
         {31, Act::resizes, 5, 425, 120, 0},
         {32, Act::clicks, 2, 0, 0, 0},
         {33, Act::clicks, 7, 0, 0, 0},
         {36, Act::clicks, 7, 0, 0, 0},
         {38, Act::closes, 4, 0, 0, 0},
         {38, Act::resizes, 5, 774, 129, 0},
         {39, Act::resizes, 1, 1296, 373, 0},
         {41, Act::plugin_opens, 4, 0, 82, 211},
         {42, Act::clicks, 2, 0, 0, 0},
         {48, Act::clicks, 8, 0, 0, 0},
         {52, Act::resizes, 1, 1225, 857, 0},
         {57, Act::clicks, 1, 0, 0, 0},
     }},
};

TEST(WindowPlaces, FoundHistoriesHoldTheRules) {
    for (const History& history : kFound) {
        const std::vector<std::string> failures = Play(history).run();
        std::string text;
        for (const std::string& failure : failures) text += failure + "\n";
        EXPECT_TRUE(failures.empty()) << history.name << "\n" << text;
    }
}

// The plan of two windows in `area` at scale 1: one the player has seen at `at`, of its own
// size `size`, shown at and holding `room`, and one that appears.
std::vector<Placed> plan_beside_seen(ImRect area, ImVec2 at, ImVec2 size, ImVec2 room,
                                     const PlaceWindow& appears) {
    const PlaceScene scene = scene_of(area, measures_at(1.0f));
    PlaceWindow seen;
    seen.size = size;
    seen.kept = Kept::seen;
    seen.at = at;
    seen.reserved = room;
    seen.shown = room;
    return plan_places({seen, appears}, scene);
}

// A window that appears beside one the player has seen keeps off the room below it, into which
// the seen one grows: as wide as it shows or as its own size, and, while it shows fewer than
// its first rows (its plugin has not sent them yet), as wide as its texts wrap. Where the
// screen has room elsewhere; the window that appears wants the place just below or beside it.
TEST(WindowPlaces, AWindowThatAppearsKeepsOffWhereASeenOneGrows) {
    struct Case {
        const char* name;
        ImVec2 seen_size;  // its own size
        ImVec2 seen_room;  // the room it holds
        ImVec2 want;       // the new window's wanted place
        ImRect grows;      // where the seen window grows: the new window keeps off it
    };
    const Measures m = measures_at(1.0f);
    const Case cases[] = {
        {"without its rows yet", ImVec2(150, 49), ImVec2(150, 118), ImVec2(378, 220),
         ImRect(48, 220, 48 + m.text, 788)},
        {"with rows, shown narrower than its own size", ImVec2(560, 300), ImVec2(400, 300),
         ImVec2(48, 560), ImRect(48, 220, 608, 788)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceWindow appears;
        appears.size = ImVec2(212, 112);
        appears.min_width = 160;
        appears.wanted = c.want;
        const std::vector<Placed> plan =
            plan_beside_seen(ImRect(0, 0, 1280 - m.margin, 800 - m.margin), ImVec2(48, 220),
                             c.seen_size, c.seen_room, appears);
        ASSERT_EQ(plan.size(), 2u);
        EXPECT_EQ(overlap(rect_of(plan[1].at, plan[1].size), c.grows), 0.0f)
            << "placed at (" << plan[1].at.x << "," << plan[1].at.y << ")";
    }
}

// A window with no room for its own size nor for its title and first rows, where the screen has
// a free place for its title: it stands there, over no window, rather than over another
// window's rows nearer the place it wants.
TEST(WindowPlaces, AWindowWithoutRoomTakesAFreePlaceForItsTitle) {
    PlaceWindow appears;
    appears.size = ImVec2(600, 560);
    appears.min_width = 200;
    appears.wanted = ImVec2(48, 220);
    const ImRect seen(0, 100, 1000, 600);
    const std::vector<Placed> plan = plan_beside_seen(ImRect(0, 0, 1000, 600), seen.Min,
                                                      seen.GetSize(), seen.GetSize(), appears);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(overlap(rect_of(plan[1].at, plan[1].size), seen), 0.0f)
        << "placed at (" << plan[1].at.x << "," << plan[1].at.y << ") " << plan[1].size.x << " x "
        << plan[1].size.y;
    EXPECT_GE(plan[1].size.y, measures_at(1.0f).least);
}

// Random histories, the same on every run: a failing one is printed as a row for the table
// above.
// TREVN_RANDOM_HISTORIES=N plays N of them (2,000 by default), to search further by hand;
// every failing one is counted, the first three printed.
TEST(WindowPlaces, RandomHistoriesHoldTheRules) {
    const char* asked = std::getenv("TREVN_RANDOM_HISTORIES");
    const std::uint64_t histories = asked != nullptr ? std::strtoull(asked, nullptr, 10) : 2000;
    int failed = 0;
    for (std::uint64_t seed = 1; seed <= histories; ++seed) {
        History history = random_history(seed);
        const std::vector<std::string> failures = Play(history).run();
        if (failures.empty()) continue;
        if (++failed > 3) continue;
        std::string text;
        for (const std::string& failure : failures) text += failure + "\n";
        const std::string name = "seed " + std::to_string(seed);
        history.name = name.c_str();
        ADD_FAILURE() << text << "as a row of kFound:\n" << history_text(history);
    }
    EXPECT_EQ(failed, 0) << "of " << histories << " histories";
}

}  // namespace
}  // namespace overlay::testing
