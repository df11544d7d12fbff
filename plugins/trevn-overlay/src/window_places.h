#pragma once
// Where the plugins' windows stand among each other, the notices and the main-menu badge, and
// how large each is shown. A window is placed once, when it appears: where its title bar and
// first rows stay readable, on the screen and under nothing, as far as the screen has room. From
// then on the player has seen it there and it stays, until the player drags it: a window that
// grows, or that finds itself beside one that grew, is shown narrower (its texts wrapped) or
// shorter (it scrolls) where its own size would bury a title, leave the screen or go under the
// notices, and takes its own size again when room comes back.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace overlay {

// How a window holds its place.
enum class Kept {
    no,      // it appears: placed at its cascade slot when that is free, else around the others
    seen,    // the player has seen it at `at`: it stays, shown at most its own size where room is
    player,  // the player moved it there, or holds it: it stays at its own size, whatever it covers
};

// One plugin window as the plan sees it, in the order they are drawn: back to front.
struct PlaceWindow {
    ImVec2 size;             // its own size in this frame: what its content asks for
    float min_width = 0.0f;  // the narrowest it may be shown: its title and close button, buttons
    ImVec2 wanted;           // where it stands first when that place is free: its cascade slot
    Kept kept = Kept::no;
    ImVec2 at;  // where it stands, for `seen` and `player`
    // For `seen`: the size it was first shown at, the room it holds whatever it shows now. The
    // windows that appear later are placed around it; what it grew beyond gives way to them.
    ImVec2 reserved;
    // For `seen`: it comes back after it was closed; it moves when its place buries a title or
    // its own title lies under a window in front, as a window that appears would not.
    bool returning = false;
    // The height it asks for at a width narrower than its own, where its texts wrap into more
    // lines (none: its own height), and what changes whenever the answers may: a plan holds for
    // the same windows only while their stamps stay.
    std::function<float(float)> height_at;
    std::uint64_t stamp = 0;
};

// What the windows are placed in and around.
struct PlaceScene {
    ImRect area;                // where windows may stand
    std::vector<ImRect> front;  // drawn in front of every window: the notice column, the badge
    // Where windows placed now keep their titles and first rows out of, though nothing is drawn
    // there in this frame: the main-menu badge's place, while the game is not in its menu.
    std::vector<ImRect> keep_clear;
    float gap = 0.0f;           // between two windows
    float title_height = 0.0f;  // of a window's title bar
    float row_height = 0.0f;    // of one of its rows
};

// Exactly the same, field by field: a plan made from the same windows and scene holds.
bool operator==(const PlaceWindow& a, const PlaceWindow& b);
bool operator==(const PlaceScene& a, const PlaceScene& b);

// Where a window stands and how large it is shown: its own size, or less where the screen, the
// notices or another window's title leave it less room (it then scrolls, or wraps its texts
// narrower). `reserved` is the room a window that appears holds from now on (for the others,
// what they held already).
struct Placed {
    ImVec2 at;
    ImVec2 size;
    ImVec2 reserved;
};

// The places and sizes of all windows, in their order; the same windows and scene give the same
// plan. A window that appears is placed clear of the titles and first rows of the windows behind
// it and with its own title and first rows inside `area`, off the front rectangles and off the
// windows in front of it, as they hold their room; where no place leaves all of that free, it
// takes the one that hides least: of titles first, then of first rows, then of windows. A window
// seen or moved by the player stays where it is. Then, back to front, each window is shown at its
// own size where that buries no title behind it, keeps its own title out from under the windows
// in front and stays inside the area and off the front rectangles, and else as large as it can
// be so, never smaller than its room (or its own size, when that is less).
std::vector<Placed> plan_places(const std::vector<PlaceWindow>& windows, const PlaceScene& scene);

// The part of a window of that rectangle that must stay readable: its title bar and first rows.
ImRect readable_part(const ImRect& window, float title_height, float row_height);

}  // namespace overlay
