#pragma once
#include <imgui.h>

#include <span>
#include <string_view>

namespace trevn::manager {

// Colours the pages share.
inline constexpr ImU32 kCardBackground = IM_COL32(24, 23, 22, 255);
inline constexpr ImU32 kLineColour = IM_COL32(44, 41, 38, 255);  // card borders, separators
inline constexpr ImU32 kHintColour = IM_COL32(163, 158, 150, 255);
inline constexpr ImU32 kTextColour = IM_COL32(236, 232, 225, 255);
inline constexpr ImU32 kAccentColour = IM_COL32(232, 133, 61, 255);

// The text (not translated here) in the heading font at its own size, or at 1.18 times the
// current size without that font, then a gap of the item spacing.
void draw_heading(std::string_view text);

// A card: a full-width region with a border, as tall as its content. The caller ends it with
// ImGui::EndChild().
bool begin_card(const char* id);

// The wrapped text in the hint colour, lined up with the label of a checkbox above it.
void draw_hint(std::string_view text);

// Before the next button or link of a row: it stays on the line when its caption fits in what
// is left of it, else it starts the next line, so that no row runs off a narrow window.
void next_in_row(const char* caption);

// Moves the cursor right so that a row of buttons with these captions ends at the right edge
// (never left); answers the row's x. Captions are measured without their "##" part.
float align_buttons_right(std::span<const char* const> captions);

// The title, then a line to the right edge at its middle height.
void titled_separator(std::string_view title);

// The next window centred in the main viewport, `width` font sizes wide and as tall as its
// content; called right before a dialog is begun, every frame.
void center_next_dialog(float width);

}  // namespace trevn::manager

namespace trevn::ui {

// A status icon (0 ok, 1 neutral, 2 warning, 3 error) one font size square at the cursor,
// taking that room as an item so that the next item on the line follows it.
void status_icon(int kind);

}  // namespace trevn::ui

namespace trevn::manager {

// The text in a font (the current one when null) at the current font size, taking its room as
// an item.
void text_in_font(ImFont* font, std::string_view text, ImU32 colour);

// Text drawn straight into a draw list at `at` is logged like the library's own text, so that
// ImGui's text capture (and the tests) see it.
void log_drawn_text(ImVec2 at, std::string_view text);

}  // namespace trevn::manager
