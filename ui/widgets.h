#pragma once
// The widgets every page of the manager and the overlay draws with: notice boxes, status
// icons, a dot, wrapped text with its own line breaks (Chinese, Japanese and Korean text,
// paths, French punctuation; never inside an id, a version or a file name), a bullet line, a
// checkbox and two button styles. Sizes follow the current font size; none keeps state
// between frames.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevn::ui {

// Notice kinds. Status icons number their kinds differently: 0 check mark, 1 circle,
// 2 warning triangle, 3 cross.
enum NoticeKind : int { notice_ok = 0, notice_caution = 1, notice_error = 2, notice_note = 3 };

// A notice box as wide as the region and as tall as its content, with the kind's icon; the
// caller draws the content and closes it with end_notice of the same kind in the same frame
// and window. Boxes may nest.
void begin_notice(const char* id, int kind);
void end_notice(int kind);
void notice(const char* id, int kind, std::string_view text);

// A notice box drawn in the current frame, for tests and pictures of the pages.
struct NoticeRecord {
    int frame = 0;
    std::string id;
    int kind = 0;
    ImVec2 min;
    ImVec2 max;
};
// The boxes closed in the current frame, in the order they were closed.
std::vector<NoticeRecord> notices_drawn();

void bullet_text(std::string_view text);
// A checkbox with the border colour of the theme; true when clicked.
bool checkbox(const char* label, bool* value);
// Wrapped text in the disabled-text colour.
void dim_text(std::string_view text);
// One unwrapped line.
void text_line(std::string_view text);
void draw_dot(ImDrawList* draw_list, ImVec2 centre, float radius);
// 0 check mark, 1 circle, 2 warning triangle, 3 cross; other kinds draw nothing.
void draw_status_icon(ImDrawList* draw_list, ImVec2 position, float size, int kind);
// A button that looks like a link; at the start of a line its text lines up with the text
// above. True when clicked.
bool link_button(const char* label);
bool primary_button(const char* caption, ImVec2 size = ImVec2(0, 0));
// A status icon at the cursor and the text indented past it.
void status_line(int kind, std::string_view text, ImU32 colour);
// Text wrapped at a window-local x (0: at the pushed wrap position, else the right edge of the
// content region), broken by line_starts; closing marks hang past it only as far as the window
// draws there.
void wrapped_text(std::string_view text, float wrap = 0.0f);
// The code point at text[at] (at < size) and its length in bytes. It never fails: a byte
// that cannot start a sequence, or a sequence cut by the end of the text, is one code point
// of the byte's value; continuation bytes are taken as they come.
char32_t decode_utf8(std::string_view text, std::size_t at, std::size_t& length);

// How far past a window's content region a line may reach and still be drawn: the part of the
// window's padding that the library does not clip (0 without a UI context).
float window_hang_room();

// The byte offsets at which the lines of the text start when broken at a width: at blanks
// (never before ": ; ? ! »" nor after "«", nor in the blanks that indent a line), after the
// slashes of a path, and between Chinese, Japanese or Korean characters. A quoted name
// ("« … »", "「…」"), a code in brackets after a word ("코드(not found)를"), a number with its
// unit or counter ("12 MB", "4 Mio", "10 Minuten", "9 次", "，12 秒", "毎秒1回") and a number
// grouped by thousands ("1 234 567") break only when they alone are wider than the line; a
// word that only ends in digits ("SHA-256") keeps nothing with it. A last line never holds one
// Chinese or Japanese character alone where the one before it fits beside it; a word wider
// than the line is cut before an opening bracket in it where what the bracket opens fits the
// line ("릴리스입니다" / "(1.27.0)."), else where it overflows, never inside a number that fits
// a line and never leaving one character of it alone on a line where the width allows. Up to
// two closing marks hang past the width rather than cut a name that fits the line without them
// ("TrevnManager.exe。", "version.dll).") or begin a line, as far as their ink stays within
// `hang` past the width, where it is still drawn (by default as far as a window draws past its
// content region): a line may reach that much further than the width.
std::vector<std::size_t> line_starts(std::string_view text, float width, ImFont* font, float size,
                                     float hang = window_hang_room());
// The width of the widest piece of the text that line_starts keeps on one line: a word, a
// Chinese or Japanese character, a quoted name, a number with its unit, a first word with the
// blanks that indent it, and the last such character with the one before it. At this width or
// more no piece is cut and no mark hangs past the width: a column as wide holds every word
// whole, with the closing marks a narrower one lets hang.
float widest_piece(std::string_view text, ImFont* font, float size);
// The bytes of text line_starts and widest_piece have read in the process so far, each time they
// read them: a byte read again (walking back over a line, ahead over a word) counts again. Tests
// measure the line breaking's work by it.
std::uint64_t& line_breaking_reads();
// The text broken by line_starts into lines joined by '\n', each without the blanks it ends
// with: as wrapped_text draws it.
std::string broken_lines(std::string_view text, float width, ImFont* font, float size,
                         float hang = window_hang_room());

}  // namespace trevn::ui
