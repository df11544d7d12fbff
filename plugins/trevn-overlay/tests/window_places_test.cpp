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

// An area of `width` x `height` at a UI scale: titles 25 high and 8 between windows at scale 1,
// so that title bars end between pixels at most scales.
PlaceScene scaled(float width, float height, float scale) {
    PlaceScene scene;
    scene.area = ImRect(0, 0, width, height);
    scene.title_height = 25 * scale;
    scene.gap = 8 * scale;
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
        PlaceScene on = screen();  // its area, titles and gap
    };
    const Case cases[] = {
        {"its slot, free", {}, {}, {300, 200}, {48, 220}, {}, {48, 220}},
        {"its slot by the gap from a window",
         {box(0, 0, 40, 212)},
         {},
         {300, 200},
         {48, 220},
         {},
         {48, 220}},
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
        {"where it stood, free",
         {box(0, 0, 300, 300)},
         {},
         {300, 200},
         {48, 220},
         ImVec2(700, 500),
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
        // Title bars end between pixels: the one line of places over no title is the first
        // whole pixel below one title and the last whole pixel that stays above the next.
        {"titles of 31.25: the one line over no title",
         {box(0, 61, 1029, 300.5), box(0, 369, 1029, 300.5), box(0, 675, 1029, 300.5),
          box(0, 981, 1029, 300.5), box(0, 1287, 1029, 100)},
         {},
         {656.5, 275.25},
         {60, 275},
         {},
         {0, 93},
         scaled(1029, 1410, 1.25f)},
        // Two columns of windows, titles every 250 pixels; between them one column of places
        // over no title, closer than the gap to both, covering nothing.
        {"titles of 37.5: the one column over no title",
         {box(0, 0, 500.25, 240.5), box(0, 250, 500.25, 240.5), box(0, 500, 500.25, 240.5),
          box(0, 750, 500.25, 240.5), box(0, 1000, 500.25, 170.5), box(1202, 0, 700, 240.5),
          box(1202, 250, 700, 240.5), box(1202, 500, 700, 240.5), box(1202, 750, 700, 240.5),
          box(1202, 1000, 700, 170.5)},
         {},
         {700.25, 250.5},
         {72, 330},
         {},
         {501, 0},
         scaled(1902, 1182, 1.5f)},
        // Its own title clear of a strip in front from the first whole pixel below it, and
        // clear of the title of the window below up to the line before: there it covers
        // nothing, where the places past that title cover most of the window's rows.
        {"titles of 43.75: between a strip in front and a title, covering nothing",
         {box(0, 402, 1000, 300)},
         {box(0, 0, 1000, 100.25)},
         {500.5, 300.5},
         {84, 385},
         {},
         {0, 101},
         scaled(1000, 800, 1.75f)},
        // The lower it stands, the more it covers of a strip in front; above, a title: the
        // first line below that title, among the lines that cover least.
        {"titles of 31.25: the first line below a title",
         {box(0, 0, 1000, 40)},
         {box(0, 350.5, 1000, 100)},
         {400.5, 330},
         {60, 275},
         {},
         {0, 32},
         scaled(1000, 600, 1.25f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceScene scene = c.on;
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
        {{100, 100}, {300, 200}, {100, 100}},  // on the screen already
        {{100, 700}, {300, 200}, {100, 600}},  // grown past the bottom: up by what is past
        {{-40, 100}, {300, 200}, {0, 100}},    // dragged past the left edge
        {{1200, -5}, {300, 200}, {980, 0}},    // past the right and the top
        {{500, 500}, {2000, 200}, {0, 500}},   // wider than the screen: its left on it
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
        const float title = std::min(scene.title_height, window.GetHeight());
        if (shared(rect, box(window.Min.x, window.Min.y, window.GetWidth(), title)) > 0) {
            seen.title = true;
        }
    }
    for (const ImRect& front : scene.front) {
        if (shared(rect, front) > 0) seen.free = false;
        seen.covered += shared(rect, front);
        const float own_title = std::min(scene.title_height, size.y);
        if (shared(box(x, y, size.x, own_title), front) > 0) seen.title = true;
    }
    return seen;
}

// Small areas, so that every place can be looked at. Edges, sizes, titles and gaps are quarters
// of a pixel, as at the UI's usual scales, and places whole pixels, as the UI library puts
// windows; every sum and area here is then exact, so the place must be the very one a player
// finds: where the slot is taken, the first free place of a scan from the top, each line from
// the left; where none is free, of the places over no title (of all, where every place lies over
// one) the first of that scan that covers least of the others.
TEST(WindowPlaces, RandomScenesAgreeWithEveryPlaceLookedAt) {
    for (std::uint64_t seed = 1; seed <= 20000; ++seed) {
        testing::Random r(seed);
        // Drawn one after the other, in this order, so that a seed names the same scene with
        // any compiler.
        const auto quarters = [&](int whole, int below) {
            return static_cast<float>(whole) + static_cast<float>(r.below(4 * below)) / 4;
        };
        const auto rect = [&](int x, int y, int width, int height) {
            const float left = quarters(0, x);
            const float top = quarters(0, y);
            const float w = quarters(width, width);
            return box(left, top, w, quarters(height, height));
        };
        PlaceScene scene;
        const float area_width = quarters(80, 80);
        scene.area = ImRect(0, 0, area_width, quarters(60, 60));
        scene.title_height = quarters(3, 5);
        scene.gap = quarters(0, 3);
        const int windows = r.below(20);
        for (int i = 0; i < windows; ++i) scene.windows.push_back(rect(120, 100, 10, 6));
        // The notices' column at the top right, and a badge anywhere.
        if (r.chance(40)) {
            const float width = quarters(20, 20);
            scene.front.push_back(box(area_width - width, 0, width, quarters(10, 40)));
        }
        if (r.chance(50)) scene.front.push_back(rect(120, 100, 10, 6));
        const float width = quarters(8, 50);
        const ImVec2 size(width, quarters(6, 40));
        // A slot taken or off the area: the scan decides.
        const ImVec2 slot(scene.area.Max.x, 0);
        const ImVec2 at = first_place(PlaceAsk{size, slot, {}}, scene);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": placed at " + text_of(at));
        std::optional<ImVec2> first_free;
        std::optional<ImVec2> least_at;
        Seen least;
        for (float y = scene.area.Min.y; y + size.y <= scene.area.Max.y && !first_free; ++y) {
            for (float x = scene.area.Min.x; x + size.x <= scene.area.Max.x; ++x) {
                const Seen seen = look_at(x, y, size, scene);
                if (seen.free) {
                    first_free = ImVec2(x, y);
                    break;
                }
                if (!least_at || seen.title < least.title ||
                    (seen.title == least.title && seen.covered < least.covered)) {
                    least = seen;
                    least_at = ImVec2(x, y);
                }
            }
        }
        if (first_free) {
            EXPECT_EQ(text_of(at), text_of(*first_free));
            continue;
        }
        if (!least_at) continue;  // larger than the area
        const Seen seen = look_at(at.x, at.y, size, scene);
        EXPECT_EQ(seen.title, least.title) << "over a title where a place covers none";
        EXPECT_LE(seen.covered, least.covered) << "covers more than the least covered place";
        EXPECT_EQ(text_of(at), text_of(*least_at)) << "not the first of the least covered";
    }
}

}  // namespace
}  // namespace overlay
