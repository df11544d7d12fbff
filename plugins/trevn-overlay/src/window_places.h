#pragma once
// Where a plugin's window first stands. A window is placed once, when its size is known, and
// from then on only the player moves it: the overlay keeps it whole on the screen, nothing
// more. So the one decision worth care is its first place, made here from rectangles alone:
// the same windows, notices and screen give the same place.
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <vector>

namespace overlay {

// What a window is placed among.
struct PlaceScene {
    ImRect area;  // where a window may stand: the screen less its margins
    // The other plugin windows as they stand now; the new one comes in front of them.
    std::vector<ImRect> windows;
    // What stands in front of every plugin window (the notices, the main-menu badge, the room
    // kept for the start's notices): a window placed there would be hidden by it.
    std::vector<ImRect> front;
    float title_height = 0.0f;  // of a window's title bar
    float gap = 0.0f;           // kept between two windows
};

// The window to place: its own size, its cascade slot, and where it stood when it was last
// shut, if it was.
struct PlaceAsk {
    ImVec2 size;
    ImVec2 slot;
    std::optional<ImVec2> was;
};

// Its first place: where it stood, when that is still free; else its slot, when that is free;
// else the first free place in a scan of the area from the top, each line from the left; else
// the place over no title that covers least of the other windows and the front; where every
// place covers a title, the one that covers least (of equals, the first of the scan). Free:
// inside the area, off every window by the gap, and off the front. The scan looks at whole
// pixels, as the UI library puts windows there; edges, sizes and titles may lie between them.
ImVec2 first_place(const PlaceAsk& ask, const PlaceScene& scene);

// The rectangle a window of `size` takes with its top-left corner at `at`.
ImRect window_rect(ImVec2 at, ImVec2 size);

// A window's top-left corner moved the least that keeps a window of `size` whole on a screen
// of `display` (its top-left corner on it where the window is larger).
ImVec2 kept_on_screen(ImVec2 at, ImVec2 size, ImVec2 display);

}  // namespace overlay
