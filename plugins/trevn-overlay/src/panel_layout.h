#pragma once
// A plugin panel's rows laid out at a width before its window is drawn: the window learns its
// size in the frame its rows change, not a frame later, and is drawn at it from that frame on.
// Texts, labels, values, colour rows and buttons' labels wrap to the width.
#include <imgui.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "panel_registry.h"

namespace overlay {

// One row, or one label with its value, where it goes in the window's content (from the top
// left of the content) and its texts broken into lines.
struct LaidRow {
    std::size_t row = 0;  // in the panel's rows
    ImVec2 at;
    std::string text;  // its lines joined with '\n': a text, a label, a colour's text
    ImVec2 value_at;
    std::string value;  // the same for a value; empty for none
};

struct PanelLayout {
    std::vector<LaidRow> rows;
    ImVec2 size;  // of the content
    // Heights from the content's top at which it may end without cutting a line in two: the
    // bottom of every line, ascending.
    std::vector<float> breaks;
};

// The rows at a content width, with the current font and style.
PanelLayout lay_out_rows(const std::vector<PanelRow>& rows, float width);

// The laid rows that reach into the heights from `top` to `bottom` of the content, as the
// indices [first, end) of `layout.rows`: each row reaches down to where the next one begins.
std::pair<std::size_t, std::size_t> rows_reaching(const PanelLayout& layout, float top,
                                                  float bottom);

// The largest of `breaks` not above `height` (0 when none is): a content shown that high ends
// on a whole line.
float whole_lines_height(const PanelLayout& layout, float height);

}  // namespace overlay
