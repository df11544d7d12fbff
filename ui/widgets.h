#pragma once
#include <imgui.h>

#include <string_view>

namespace trevn::ui {

// Notice kinds, also the kinds of status icons.
enum NoticeKind : int { notice_ok = 0, notice_caution = 1, notice_error = 2, notice_note = 3 };

// A notice box with the kind's icon; close it with end_notice of the same kind.
void begin_notice(const char* id, int kind);
void end_notice(int kind);

void bullet_text(std::string_view text);
// A checkbox in the text colour; true when it changed.
bool checkbox(const char* label, bool* value);
// Wrapped text in the disabled-text colour.
void dim_text(std::string_view text);
void draw_dot(ImDrawList* draw_list, ImVec2 centre, float radius);
// 0 check mark, 1 circle, 2 warning triangle, 3 cross.
void draw_status_icon(ImDrawList* draw_list, ImVec2 position, float size, int kind);
// A button that looks like a link; true when clicked.
bool link_button(const char* label);
bool primary_button(const char* caption, ImVec2 size = ImVec2(0, 0));
void status_line(int kind, std::string_view text, ImU32 colour);
// Text wrapped at the current wrap width with the current font and colour.
void wrapped_text(std::string_view text);

}  // namespace trevn::ui
