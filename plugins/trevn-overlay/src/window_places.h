#pragma once
// Where a plugin's window first stands among the windows opened before it and the notices:
// a place that leaves their titles and first rows readable and stays clear of the notice
// column, or, where the screen has no such room, the place that covers least of them.
#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

namespace overlay {

// What a new window must respect: the whole rectangles of the windows opened before it, the
// parts of them that must stay readable (title and first rows), and the notice column (none
// when its rectangle is empty).
struct PlaceObstacles {
    std::vector<ImRect> windows;
    std::vector<ImRect> readable;
    ImRect notices;
};

// The top-left corner for a window of `size` that wants to stand at `wanted`, inside `area`
// (the work area less its margins; a window larger than it keeps its top-left corner inside).
// First choice: `wanted`, when it covers nothing. Else, of the places beside the obstacles'
// edges, the one that covers least of what must stay readable, then least of the windows,
// then lies nearest to `wanted`. Windows are kept `gap` apart.
ImVec2 free_place(ImVec2 wanted, ImVec2 size, const PlaceObstacles& obstacles, ImRect area,
                  float gap);

// The part of a window of that rectangle that stays readable: its title bar and first rows.
ImRect readable_part(const ImRect& window, float title_height, float row_height);

}  // namespace overlay
