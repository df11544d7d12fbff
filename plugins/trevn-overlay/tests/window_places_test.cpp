// A window's first place, checked against the places a player would find by looking at every
// pixel of the screen.
#include "window_places.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "random_numbers.h"

namespace overlay {
namespace {

ImRect box(float x, float y, float w, float h) {
    return ImRect(x, y, x + w, y + h);
}

std::string text_of(ImVec2 at) {
    char text[48];
    std::snprintf(text, sizeof text, "(%g,%g)", at.x, at.y);
    return text;
}

// A screen of 1280 x 800 less its margins, titles 19 high, 8 between windows.
PlaceScene screen() {
    PlaceScene scene;
    scene.area = ImRect(0, 0, 1268, 788);
    scene.title_height = 19;
    scene.gap = 8;
    return scene;
}

TEST(WindowPlaces, TheFirstPlaceOfEachKind) {
    struct Case {
        const char* what;
        std::vector<ImRect> windows;
        std::vector<ImRect> front;
        ImVec2 size;
        ImVec2 slot;
        std::optional<ImVec2> was;
        ImVec2 expected;
    };
    const Case cases[] = {
        {"its slot, free", {}, {}, {300, 200}, {48, 220}, {}, {48, 220}},
        {"its slot by the gap from a window", {box(0, 0, 40, 212)}, {}, {300, 200}, {48, 220},
         {}, {48, 220}},
        {"its slot under a notice: the first free place from the top left",
         {},
         {box(40, 150, 400, 150)},
         {300, 200},
         {48, 220},
         {},
         {440, 0}},
        {"its slot over a window: the free place beside it",
         {box(48, 220, 689, 500)},
         {},
         {300, 200},
         {48, 220},
         {},
         {0, 0}},
        {"its slot off the screen", {}, {}, {300, 200}, {1100, 220}, {}, {0, 0}},
        {"where it stood, free", {box(0, 0, 300, 300)}, {}, {300, 200}, {48, 220}, ImVec2(700, 500),
         {700, 500}},
        {"where it stood, taken since: its slot",
         {box(650, 450, 300, 300)},
         {},
         {300, 200},
         {48, 220},
         ImVec2(700, 500),
         {48, 220}},
        // The screen filled but for a strip: the window lies over the lower rows of the window
        // whose rows are fewest in its way, never over a title.
        {"no free place: over rows, no title",
         {box(0, 0, 1268, 390), box(0, 398, 1268, 390)},
         {},
         {600, 300},
         {48, 220},
         {},
         {0, 98}},
        // Titles everywhere: the fewest covered.
        {"no place without a title: the least covered",
         {box(0, 0, 600, 788), box(608, 0, 660, 788)},
         {},
         {1268, 788},
         {48, 220},
         {},
         {0, 0}},
        // Its own title never under the notices where a place keeps it clear of them.
        {"no free place: its title clear of the notices",
         {box(0, 0, 1268, 500)},
         {box(800, 0, 468, 788)},
         {700, 400},
         {48, 220},
         {},
         {0, 388}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceScene scene = screen();
        scene.windows = c.windows;
        scene.front = c.front;
        const ImVec2 at = first_place(PlaceAsk{c.size, c.slot, c.was}, scene);
        EXPECT_EQ(text_of(at), text_of(c.expected));
    }
}

TEST(WindowPlaces, KeptWholeOnTheScreenByTheLeastMove) {
    struct Case {
        ImVec2 at, size, expected;
    };
    const Case cases[] = {
        {{100, 100}, {300, 200}, {100, 100}},   // on the screen already
        {{100, 700}, {300, 200}, {100, 600}},   // grown past the bottom: up by what is past
        {{-40, 100}, {300, 200}, {0, 100}},     // dragged past the left edge
        {{1200, -5}, {300, 200}, {980, 0}},     // past the right and the top
        {{500, 500}, {2000, 200}, {0, 500}},    // wider than the screen: its left on it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(kept_on_screen(c.at, c.size, ImVec2(1280, 800))), text_of(c.expected))
            << text_of(c.at);
    }
}

// What a place covers, as a player counts it, and whether it is free.
struct Seen {
    bool free = true;
    bool title = false;
    float covered = 0;
};

float shared(const ImRect& a, const ImRect& b) {
    const float w = std::min(a.Max.x, b.Max.x) - std::max(a.Min.x, b.Min.x);
    const float h = std::min(a.Max.y, b.Max.y) - std::max(a.Min.y, b.Min.y);
    return w > 0 && h > 0 ? w * h : 0;
}

Seen look_at(float x, float y, ImVec2 size, const PlaceScene& scene) {
    Seen seen;
    const ImRect rect = box(x, y, size.x, size.y);
    const ImRect spaced(x - scene.gap, y - scene.gap, rect.Max.x + scene.gap,
                        rect.Max.y + scene.gap);
    seen.free = rect.Min.x >= scene.area.Min.x && rect.Min.y >= scene.area.Min.y &&
                rect.Max.x <= scene.area.Max.x && rect.Max.y <= scene.area.Max.y;
    for (const ImRect& window : scene.windows) {
        if (shared(spaced, window) > 0) seen.free = false;
        seen.covered += shared(rect, window);
        if (shared(rect, box(window.Min.x, window.Min.y, window.GetWidth(), scene.title_height)) >
            0) {
            seen.title = true;
        }
    }
    for (const ImRect& front : scene.front) {
        if (shared(rect, front) > 0) seen.free = false;
        seen.covered += shared(rect, front);
        if (shared(box(x, y, size.x, scene.title_height), front) > 0) seen.title = true;
    }
    return seen;
}

// Small screens of whole pixels, so that every place can be looked at: where the slot is taken,
// the window stands at the first free place a scan from the top, each line from the left, finds;
// where none is free, at a place that covers no title where one exists, and no more of the
// others than the least covered place does.
TEST(WindowPlaces, RandomScenesAgreeWithEveryPlaceLookedAt) {
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        testing::Random r(seed);
        PlaceScene scene;
        scene.area = ImRect(0, 0, static_cast<float>(80 + r.below(80)),
                            static_cast<float>(60 + r.below(60)));
        scene.title_height = 4;
        scene.gap = static_cast<float>(r.below(3));
        const int windows = r.below(7);
        for (int i = 0; i < windows; ++i) {
            scene.windows.push_back(box(static_cast<float>(r.below(120)),
                                        static_cast<float>(r.below(100)),
                                        static_cast<float>(10 + r.below(50)),
                                        static_cast<float>(6 + r.below(40))));
        }
        if (r.chance(40)) {
            scene.front.push_back(box(scene.area.Max.x - 30, 0, 30,
                                      static_cast<float>(10 + r.below(40))));
        }
        const ImVec2 size(static_cast<float>(8 + r.below(50)), static_cast<float>(6 + r.below(40)));
        // A slot taken or off the area: the scan decides.
        const ImVec2 slot(scene.area.Max.x, 0);
        const ImVec2 at = first_place(PlaceAsk{size, slot, {}}, scene);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": placed at " + text_of(at));
        std::optional<ImVec2> first_free;
        Seen least;
        least.title = true;
        least.covered = 1e30f;
        for (float y = scene.area.Min.y; y + size.y <= scene.area.Max.y && !first_free; ++y) {
            for (float x = scene.area.Min.x; x + size.x <= scene.area.Max.x; ++x) {
                const Seen seen = look_at(x, y, size, scene);
                if (seen.free) {
                    first_free = ImVec2(x, y);
                    break;
                }
                if (seen.title < least.title ||
                    (seen.title == least.title && seen.covered < least.covered)) {
                    least = seen;
                }
            }
        }
        if (first_free) {
            EXPECT_EQ(text_of(at), text_of(*first_free));
            continue;
        }
        if (size.x > scene.area.GetWidth() || size.y > scene.area.GetHeight()) continue;
        const Seen seen = look_at(at.x, at.y, size, scene);
        EXPECT_EQ(seen.title, least.title) << "over a title where a place covers none";
        EXPECT_LE(seen.covered, least.covered) << "covers more than the least covered place";
    }
}

}  // namespace
}  // namespace overlay
