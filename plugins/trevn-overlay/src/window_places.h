#pragma once
// Where the plugins' windows stand among each other, the notices and the main-menu badge: each
// window's title bar and first rows stay readable, on the screen and under nothing, as far as
// the screen has room; a window the player has seen keeps its place unless it would bury another
// window's title, and where nothing fits whole a window is shown shorter rather than over a
// title.
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <vector>

namespace overlay {

// How a window holds its place.
enum class Kept {
    no,     // placed anew: at its cascade slot when that is free, else around the others
    seen,   // the player has seen it at `at`: it stays unless it would bury a title, or its own
            // title would leave the screen or lie under a notice or the badge
    player  // the player moved it there, or holds it: it stays, whatever it covers
};

// One plugin window as the plan sees it, in the order they are drawn: back to front.
struct PlaceWindow {
    ImVec2 size;             // the size its content gives it in this frame
    float min_width = 0.0f;  // the narrowest it may be shown: its title and close button
    ImVec2 wanted;           // where it stands first when that place is free: its cascade slot
    Kept kept = Kept::no;
    ImVec2 at;  // where it stands now, for `seen` and `player`
    // For `seen`: the size the last plan held it to (FLT_MAX where it was not held), so that a
    // window shown shorter or narrower stays so rather than moving once the plan is made again.
    ImVec2 limit{FLT_MAX, FLT_MAX};
};

// What the windows are placed in and around.
struct PlaceScene {
    ImRect area;                // where windows may stand
    std::vector<ImRect> front;  // drawn in front of every window: the notice column, the badge
    float gap = 0.0f;           // between two windows
    float title_height = 0.0f;  // of a window's title bar
    float row_height = 0.0f;    // of one of its rows
};

// Exactly the same, field by field: a plan made from the same windows and scene holds.
bool operator==(const PlaceWindow& a, const PlaceWindow& b);
bool operator==(const PlaceScene& a, const PlaceScene& b);

// Where a window stands and how large it is shown: its own size, or less where the screen, the
// notices or another window's title leave it less room (it then scrolls, or wraps its texts
// narrower).
struct Placed {
    ImVec2 at;
    ImVec2 size;
};

// The places of all windows, in their order. A window placed anew keeps its rectangle off the
// titles and first rows of the windows behind it, and its own title and first rows inside
// `area` and off the front rectangles and the windows in front of it; where no place leaves all
// of that free, it takes the one that hides least: of titles first, then of first rows, then of
// windows. A window the player has seen stays while it covers no title.
std::vector<Placed> plan_places(const std::vector<PlaceWindow>& windows, const PlaceScene& scene);

// The part of a window of that rectangle that must stay readable: its title bar and first rows.
ImRect readable_part(const ImRect& window, float title_height, float row_height);

}  // namespace overlay
