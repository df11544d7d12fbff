#pragma once
// Where the plugins' windows stand among each other, the notices and the main-menu badge, and
// how large each is shown. A window is placed once, when it appears: at its own size off every
// other window where the screen has room for all of it (and where the notices and the badge
// below it leave it room to grow, and off the room below the windows the player has seen, into
// which they grow when their rows come), then touching another window where only the gap kept
// between windows is missing, else over the other windows' lower rows, else over nothing but
// their bodies, and only where no place keeps every title clear at its own size, smaller. A
// window the player opens in the panel's list is the one he wants to read: it comes at its own
// size, at a free place where there is one, else where it covers least of the others.
// From then on the player has seen it there and it stays, until the player drags it: a window
// that grows is shown narrower or shorter only where its own size would bury a title, leave the
// screen or go under the notices, and takes its own size again when room comes back: where it
// stands if it can, else, where it is shown cramped (narrower than its texts want, or a strip
// shorter than its first rows or than half its own height), at the nearest free place of its
// own size (never from under the mouse). The room
// a seen window holds, which the windows that appear later keep clear of, is what it has shown
// for a while: the window that appears gives way to the one the player has been reading. What
// the overlay does by itself buries no title: a window grows over no title it did not lie over
// in the frame before, nor brings its own title under a window in front.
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
    // For `seen`: the room it holds, which the windows that appear later are placed around:
    // the size it was first shown at, then what it has shown for a while (`settled`).
    ImVec2 reserved;
    // For `seen`: the size it was shown at in the frame before, and whether it has been shown
    // at that size for a while, so that the player has seen it so: its room becomes that size
    // (never shorter than its title and first rows where its room was that tall). A size shown
    // only a moment is not room yet: the same windows stand in the same places whether a
    // window grew just before another appeared or just after. A window that appears keeps off
    // what lies below it as it shows now, where it can, all the same, and its title out from
    // under it. The window grows no further over a title than it lay at this size.
    ImVec2 shown;
    bool settled = false;
    // For `seen`: it comes back after it was closed. It is placed as a window that appears,
    // wanting `at`, unless its place there still has room for all of it.
    bool returning = false;
    // For `seen`: shown no larger than `shown`. The player's press brought a window forward: a
    // change of the order alone resizes no window, until rows come or room is given back
    // (window_order.h).
    bool held = false;
    // The player opened it in the panel's list, and it appears now (or comes back, or its rows
    // came in the moments after): placed at its own size, where it stands where that has room
    // for it, else at a free place where there is one, else where it covers least of the other
    // windows, whatever titles that covers, and shown at its own size.
    bool opened_by_player = false;
    // For `seen`, shown cramped (shown_cramped):
    // the mouse is over it or presses it (or a button of the mouse is down), and it stays where
    // it is.
    bool under_mouse = false;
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
    // The shortest a window is drawn, its title bar, padding and a row: none is shown shorter
    // (unless its own size is).
    float least_height = 0.0f;
    // The width a window's texts wrap at, with its padding: as wide as a window grows when its
    // rows come, where it shows fewer than its first rows yet (0: as wide as it shows).
    float text_width = 0.0f;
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

// The places and sizes of all windows, given in the order they are drawn in, back to front (the
// player's, window_order.h); the same windows and scene give the same plan. The order is the
// player's to choose: a window the player brought to the front may lie over the titles of those
// behind it, and stays in front. What the overlay does by itself buries no title: the windows
// are placed and sized in that order, back to front. A window that appears takes the place
// nearest the one it wants of the first kind that exists, the others holding their rooms:
//   1. at its own size inside `area`, off the rooms of every other window (by the gap), the
//      front rectangles and `keep_clear`, with none of the last two below it (room to grow),
//      and below no window seen before this plan (the room it grows into: down to the area's
//      bottom, as wide as its room, as it shows or as its own size, whichever is widest, and
//      as `text_width` where it is shorter than its title and first rows: its rows to come);
//   2. the same, whatever lies below it but seen windows: a window the player reads keeps the
//      rows it shows and grows into before a new one keeps room to grow;
//   3. the same as 1, below seen windows too;
//   4. the same, whatever lies below it;
//   5. the same as 2 and as 4, touching the others' rooms: only the gap kept between windows is
//      missing, and a free place is better than one over another window's rows;
//   6. at its own size over no title or first rows of a window behind it, its own title and
//      first rows under no window in front, off the front rectangles;
//   7. at its own size over no title behind it, its own title under no window in front;
//   (1 and 2, then 3 and 4, then 5, then 6, then 7, each first as tall as its title and first
//   rows where it is shorter, then as tall as its title and a row, then at its own size: a free
//   place before any over another window, and room for a row where it waits for its rows)
//   8. smaller: its title and first rows off every window, then its title alone off every
//      window, then its title alone over no title and under no window, grown from there as far
//      as that holds;
//   9. its cascade slot: the screen has no room left for its title.
// Every title a window keeps clear of is as far as the window's room goes and as it shows. A
// window the player opened takes the place nearest the one it wants of kinds 1 to 5 at its own
// size, else the place at which it covers least of the other windows off the front rectangles,
// and is shown at its own size. A window that comes back after it was closed takes the place
// nearest its old one, as one that appears: there where that has room for all of it off every
// other window (its room and the size it shows), the notices and the badge. A window seen or
// moved by the player stays where it is, unless the screen's edge, the notices or the badge came
// over its title; a seen window shown cramped (shown_cramped), not under the mouse, whose own
// size buries a title or leaves the area where it stands, takes the place nearest it of kinds 1
// to 5 at its own size where there is one. Then, back to front, each window is shown at its own
// size (at most at its size shown, while `held`) where that buries no title behind it, keeps its
// own title out from under the windows in front and stays inside the area and off the front
// rectangles, and else as large as it can be so, never smaller than it showed (a window placed
// now: than its place was found at), and reaching no further over a title than that did.
std::vector<Placed> plan_places(const std::vector<PlaceWindow>& windows, const PlaceScene& scene);

// The part of a window of that rectangle that must stay readable: its title bar and first rows.
ImRect readable_part(const ImRect& window, float title_height, float row_height);

// Whether a window seen is shown cramped: narrower than its own size, or shorter than its title
// and first rows or than half its own height (a strip of a tall window), where its own size is
// taller. Where its own size has no room at its place, it moves to the nearest free place of
// that size when there is one, unless the mouse is over it.
bool shown_cramped(const PlaceWindow& window, const PlaceScene& scene);

}  // namespace overlay
