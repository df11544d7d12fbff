#pragma once
#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

namespace trevn::ui {

// The width of a button with the caption: twice the frame padding and the caption's text,
// without the part from "##" on.
float button_width(const char* caption);

// The text as it fits into `space` pixels in a font at a size: whole when it fits; else cut
// after the last whole UTF-8 character that leaves room for "…", blanks at the cut removed,
// and "…" added. `cut` (when given) tells whether it did not fit.
std::string fit_with_ellipsis(const ImFont* font, float size, float space, std::string_view text,
                              bool* cut = nullptr);

// Draws the text at `position` in the font at the current font size, cut with "…" to end
// before `right`; answers the width drawn.
float draw_text_with_ellipsis(ImDrawList* draw_list, const ImFont* font, ImVec2 position,
                              float right, ImU32 colour, std::string_view text,
                              bool* cut = nullptr);

// The same for a NUL-terminated text in the heading font's face (the current font without
// it).
void draw_cstring_with_ellipsis(ImDrawList* draw_list, ImVec2 position, ImU32 colour, float right,
                                const char* text, bool* cut = nullptr);

// A text drawn by draw_text_with_ellipsis, as shown.
struct DrawnText {
    int frame = 0;
    std::string text;
    ImVec2 position;
    ImU32 colour = 0;
    bool cut = false;
};
// The texts drawn so in the current frame, in order, for tests and pictures of the pages.
std::vector<DrawnText> texts_drawn();

}  // namespace trevn::ui
