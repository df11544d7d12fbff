#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace trevn::ui {

namespace {

// The bytes line_starts and widest_piece have read: line_breaking_reads().
std::uint64_t bytes_read = 0;

constexpr ImU32 rgb(int r, int g, int b) {
    return IM_COL32(r, g, b, 255);
}

constexpr ImU32 kNoticeBackground = rgb(31, 29, 27);
constexpr ImU32 kText = rgb(236, 232, 225);
constexpr ImU32 kOk = rgb(108, 196, 138);
constexpr ImU32 kNeutral = rgb(138, 133, 126);
constexpr ImU32 kCaution = rgb(229, 192, 75);
constexpr ImU32 kError = rgb(239, 106, 94);
constexpr ImU32 kNote = rgb(122, 167, 224);
constexpr ImU32 kAccent = rgb(232, 133, 61);
constexpr ImU32 kAccentHovered = rgb(240, 154, 87);
constexpr ImU32 kAccentPressed = rgb(208, 112, 42);
constexpr ImU32 kTextOnAccent = rgb(26, 18, 9);
constexpr ImU32 kLinkHovered = rgb(46, 43, 40);
constexpr ImU32 kLinkPressed = rgb(56, 52, 47);
constexpr ImU32 kCheckboxBorder = rgb(117, 111, 102);

ImVec2 at(ImVec2 p, float s, float x, float y) {
    return ImVec2(p.x + x * s, p.y + y * s);
}

void draw_cross(ImDrawList* list, ImVec2 p, float s, ImU32 colour) {
    const float t = std::max(0.12f * s, 1.5f);
    list->AddLine(at(p, s, 0.22f, 0.22f), at(p, s, 0.78f, 0.78f), colour, t);
    list->AddLine(at(p, s, 0.78f, 0.22f), at(p, s, 0.22f, 0.78f), colour, t);
}

void draw_triangle(ImDrawList* list, ImVec2 p, float s) {
    list->AddTriangleFilled(at(p, s, 0.5f, 0.14f), at(p, s, 0.88f, 0.84f), at(p, s, 0.12f, 0.84f),
                            kCaution);
}

float round_half_away(float value) {
    return std::round(value);
}

float notice_indent() {
    return ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().ItemInnerSpacing.x;
}

// A notice box is a group drawn on the front channel of a split draw list; its background
// and bar go on the back channel once its height is known. The boxes open in this frame,
// innermost last.
struct OpenNotice {
    std::unique_ptr<ImDrawListSplitter> splitter;
    ImDrawList* list = nullptr;
    ImVec2 top_left;
    float right = 0.0f;
    float padding_y = 0.0f;
    float indent = 0.0f;
    std::string id;
    float content_max_x = 0.0f;
    float work_max_x = 0.0f;
};

std::vector<OpenNotice>& open_notices() {
    static std::vector<OpenNotice> notices;
    return notices;
}

std::vector<NoticeRecord>& drawn_notices() {
    static std::vector<NoticeRecord> notices;
    return notices;
}

bool is_cjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

bool may_not_begin_line(char32_t c) {
    static constexpr char32_t kList[] = {
        '!',    '%',    ')',    ',',    '.',    ':',    ';',    '?',    ']',    '}',
        0x2026, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015,
        0x301F, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087,
        0x308E, 0x309D, 0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3,
        0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC, 0x30FD, 0x30FE, 0xFF01,
        0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D};
    return std::find(std::begin(kList), std::end(kList), c) != std::end(kList);
}

bool is_opening_bracket(char32_t c) {
    static constexpr char32_t kList[] = {'(',    '[',    '{',    0x3008, 0x300A, 0x300C, 0x300E,
                                         0x3010, 0x3014, 0x301D, 0xFF08, 0xFF3B, 0xFF5B};
    return std::find(std::begin(kList), std::end(kList), c) != std::end(kList);
}

// A space before these stays with the word before it (French puts one before ": ; ? !" and
// inside guillemets), so that no line starts with the mark alone.
bool keeps_space_before(char32_t c) {
    return c == ':' || c == ';' || c == '?' || c == '!' || c == 0x00BB;
}

// The next code point at a byte offset, or 0 at the end.
char32_t next_code_point(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    std::size_t length = 1;
    return decode_utf8(text, at, length);
}

// A quoted name or a bracketed code is kept on one line: breaks inside it are taken only when
// it alone is wider than the line. Quotes and what closes them, in the languages' own styles:
// « », “ ”, „ “ (or ”), ‘ ’, ‚ ‘ (or ’), 「 」, 『 』, and the ASCII " and '.
// Whether `c` opens a quote after `previous`. The ASCII quotes open only at the start of a
// word, so that the apostrophe of "game's" or "l'erreur" opens nothing.
bool opens_quote(char32_t c, char32_t previous) {
    switch (c) {
        case 0x00AB:
        case 0x201C:
        case 0x201E:
        case 0x2018:
        case 0x201A:
        case 0x300C:
        case 0x300E:
            return true;
        case '"':
        case '\'':
            return previous == 0 || previous == ' ' || is_opening_bracket(previous);
        default:
            return false;
    }
}

// Whether `c` closes the quote `opener` opened; `next` follows it (an ASCII apostrophe
// followed by a letter is part of a word, not the quote's end).
bool closes_quote(char32_t opener, char32_t c, char32_t next) {
    switch (opener) {
        case 0x00AB:
            return c == 0x00BB;
        case 0x201C:
            return c == 0x201D;
        case 0x201E:
            return c == 0x201C || c == 0x201D;
        case 0x2018:
            return c == 0x2019;
        case 0x201A:
            return c == 0x2018 || c == 0x2019;
        case 0x300C:
            return c == 0x300D;
        case 0x300E:
            return c == 0x300F;
        case '"':
            return c == '"';
        case '\'':
            return c == '\'' && !(next < 0x80 && std::isalnum(static_cast<int>(next)));
        case '(':
            return c == ')';
        default:
            return false;
    }
}

// Whether the bracket at `at` holds a code: a Latin text with no further bracket, closed
// within a short look ahead ("코드(not found)를", "trevn_plugin_load(...)"). An aside in the
// language's own script is prose and breaks as prose does.
bool brackets_a_code(std::string_view text, std::size_t at) {
    constexpr std::size_t kLongestCode = 64;
    const std::size_t end = std::min(text.size(), at + 1 + kLongestCode);
    for (std::size_t i = at + 1; i < end; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A closing bracket ends the code; another bracket, a line or CJK text end the look.
        if (b == ')' || b == '(' || b == '\n' || b >= 0xE0) {
            bytes_read += i - at;
            return b == ')' && i > at + 1;
        }
    }
    bytes_read += end - at - 1;
    return false;
}

// The quote or code open after a quote mark or bracket at `at` (of `length` bytes): the mark
// that opened it, or 0 when none is open. Kept out of the line breaking's loop, which most
// characters pass without it.
char32_t follow_quote(char32_t opener, std::string_view text, std::size_t at, std::size_t length,
                      char32_t c, char32_t previous) {
    if (opener == 0) {
        const bool opens =
            opens_quote(c, previous) ||
            (c == '(' && previous != 0 && previous != ' ' && brackets_a_code(text, at));
        return opens ? c : 0;
    }
    return closes_quote(opener, c, next_code_point(text, at + length)) ? 0 : opener;
}

// The units a number keeps on its line: "12 MB", "1,5 s", "30 %", "10 Minuten", "12 Mo", and a
// Chinese or Japanese counter ("9 次", "3 件"). `at` is where the unit would start. The words
// are those the texts write after a number: the symbols, the French byte units and the
// spelled-out minutes and days of each language.
bool unit_at(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    std::size_t length = 1;
    const char32_t c = decode_utf8(text, at, length);
    if (c == '%' || is_cjk(c)) return true;
    static constexpr std::string_view kUnits[] = {
        "s", "ms", "min", "h", "px", "B", "KB", "MB", "GB", "TB", "KiB", "MiB", "GiB",
        // French bytes.
        "o", "Ko", "Mo", "Go", "To", "Kio", "Mio", "Gio", "Tio",
        // Minutes and days, spelled out.
        "minute", "minutes", "Minute", "Minuten", "minuto", "minutos", "minuta", "minuty", "minut",
        "day", "days", "jour", "jours", "Tag", "Tage", "Tagen",
        "d\xC3\xAD"
        "a",
        "d\xC3\xAD"
        "as",
        "dzie\xC5\x84", "dnia", "dni"};
    for (const std::string_view unit : kUnits) {
        // Most words after a number start with another letter: one byte tells.
        if (unit[0] != text[at] || text.compare(at, unit.size(), unit) != 0) continue;
        // The whole word, not the start of a longer one ("s" of "starts", "B" of a hash).
        const std::size_t after = at + unit.size();
        if (after == text.size() || !std::isalnum(static_cast<unsigned char>(text[after]))) {
            return true;
        }
    }
    return false;
}

bool is_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Whether a word may start after this byte: the text's start, a blank, a line or a bracket.
bool starts_word_after(char b) {
    return b == ' ' || b == '\n' || b == '(' || b == '[';
}

// The previous code point's offset before `at` (> 0): continuation bytes are stepped over.
std::size_t previous_offset(std::string_view text, std::size_t at) {
    std::size_t p = at - 1;
    while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    return p;
}

// The code point before `at`, or 0 at the text's start.
char32_t code_point_before(std::string_view text, std::size_t at) {
    if (at == 0) return 0;
    std::size_t length = 1;
    return decode_utf8(text, previous_offset(text, at), length);
}

constexpr std::size_t kNoNumber = static_cast<std::size_t>(-1);

// Where the word that ends at `end` (at a blank, or at the Chinese or Japanese counter after
// it) starts when it is a number ("12", "1,5", "+0.1", "1/3") standing as a word of its own,
// also right after Chinese or Japanese text or punctuation ("，12 秒", "（12 行目）",
// "毎秒1回"); kNoNumber for a word that ends in digits ("SHA-256", "eu4-1.37.5", "win64").
// Looked for no further back than `floor`: a number that starts before it counts as none.
std::size_t number_start(std::string_view text, std::size_t end, std::size_t floor = 0) {
    std::size_t at = end;
    bool digits = false;
    const auto in_number = [](char b) {
        return (b >= '0' && b <= '9') || b == '.' || b == ',' || b == '/';
    };
    while (at > floor && in_number(text[at - 1])) {
        digits = digits || is_digit(static_cast<unsigned char>(text[at - 1]));
        --at;
    }
    bytes_read += end - at;
    if (at > 0 && at == floor && in_number(text[at - 1])) return kNoNumber;
    if (!digits) return kNoNumber;
    // A sign before it.
    if (at > 0 && (text[at - 1] == '+' || text[at - 1] == '-' || text[at - 1] == '~')) --at;
    if (at == 0 || starts_word_after(text[at - 1])) return at;
    const bool after_cjk =
        static_cast<unsigned char>(text[at - 1]) >= 0x80 && is_cjk(code_point_before(text, at));
    return after_cjk ? at : kNoNumber;
}

bool number_before(std::string_view text, std::size_t end) {
    return number_start(text, end) != kNoNumber;
}

// Whether a break at `at` would part the digits of a number ("1444.11.1" / "0", "12" / ".5"):
// digits on both sides, or a point or comma between digits on one side.
bool inside_number(std::string_view text, std::size_t at) {
    const auto digit = [&](std::size_t i) { return i < text.size() && is_digit(text[i]); };
    const auto separator = [&](std::size_t i) { return text[i] == '.' || text[i] == ','; };
    if (at == 0 || at >= text.size()) return false;
    if (digit(at - 1)) return digit(at) || (separator(at) && digit(at + 1));
    return at >= 2 && separator(at - 1) && digit(at - 2) && digit(at);
}

// Whether the blank at `blank` groups the digits of one number ("1 234 567"): a group of one to
// three digits before it, alone in its word, and exactly three after it that end the word. A
// hash after "SHA-256" is no group.
bool groups_digits(std::string_view text, std::size_t blank, std::size_t after) {
    std::size_t before = 0;
    while (before < 4 && before < blank &&
           is_digit(static_cast<unsigned char>(text[blank - 1 - before]))) {
        ++before;
    }
    if (before == 0 || before > 3) return false;
    if (blank > before && !starts_word_after(text[blank - before - 1])) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (after + i >= text.size() || !is_digit(static_cast<unsigned char>(text[after + i]))) {
            return false;
        }
    }
    return after + 3 == text.size() || !std::isalnum(static_cast<unsigned char>(text[after + 3]));
}

// The width of the character `c` at `at` (of `length` bytes) in the font at `size`, which is
// `scale` times the font's own: a printable ASCII character's advance is the font's, as the
// library measures it; anything else is measured by the library from its bytes.
float advance_of(std::string_view text, std::size_t at, std::size_t length, char32_t c,
                 ImFont* font, float size, float scale) {
    if (c >= 0x20 && c < 0x80) return font->GetCharAdvance(static_cast<ImWchar>(c)) * scale;
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data() + at, text.data() + at + length).x;
}

// How far right of where it starts the character `c` draws in the font scaled by `scale`: the
// right end of its glyph's ink, not its advance. A mark that hangs past a line's edge is seen
// where its ink is ("。" draws in the left half of its width, "?" in the middle).
float ink_of(ImFont* font, char32_t c, float scale) {
    const ImFontGlyph* glyph =
        c <= IM_UNICODE_CODEPOINT_MAX ? font->FindGlyph(static_cast<ImWchar>(c)) : nullptr;
    return glyph != nullptr && glyph->Visible ? glyph->X1 * scale : 0.0f;
}

// The fewest letters or digits of a word on either side of a cut made because the word alone
// is wider than the line (a hash, a long name), where the width allows: never one alone.
constexpr int kLeastCutPart = 2;

// Whether a character of a word counts among its letters and digits where it is cut: not a
// mark, a quote, a bracket or a no-break space, which go along uncounted ("é ;" and "'s" are
// one letter each, "0）" one digit).
bool counts_in_cut(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool punctuation = c <= 0xBF || (c >= 0x2000 && c <= 0x206F) ||
                             (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F) ||
                             (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
                             (c >= 0xFF5B && c <= 0xFF65);
    return !punctuation && !may_not_begin_line(c);
}

constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

// Where the line that starts at `from` holds kLeastCutPart letters or digits: the offset right
// after the first byte of the last of them. A line that starts there keeps kLeastCutPart of them
// before a cut at any offset from there on: a cut after a letter's first byte keeps the letter,
// also where it is a sequence cut short that took the bytes after it along, which a cut moves to
// the next line as bytes of their own ("7\xC3" / "12", not "7\xC31" / "2"). Counted along as
// line_starts reads the line, so that a line of marks, which holds none, is read once, not again
// at each cut tried in it.
class LeastCutPart {
public:
    explicit LeastCutPart(std::string_view text) : text_(text) {}

    // The offset for the line from `from`, where it comes before `to`; kNowhere when the line
    // holds fewer before it.
    std::size_t end_before(std::size_t from, std::size_t to) {
        start(from);
        while (found_at_ == kNowhere && at_ < to) {
            std::size_t n = 1;
            const char32_t c = decode_utf8(text_, at_, n);
            bytes_read += n;
            count(c, n);
        }
        return found_at_ < to ? found_at_ + 1 : kNowhere;
    }

    // line_starts has read the code point `c` of `n` bytes at `at`, on the line from `from`:
    // counted without reading it again, where the line is counted up to it.
    void take(std::size_t from, std::size_t at, char32_t c, std::size_t n) {
        start(from);
        if (found_at_ == kNowhere && at_ == at) count(c, n);
    }

private:
    void start(std::size_t from) {
        if (from == from_) return;
        from_ = at_ = from;
        counted_ = 0;
        found_at_ = kNowhere;
    }

    void count(char32_t c, std::size_t n) {
        if (counts_in_cut(c) && ++counted_ == kLeastCutPart) found_at_ = at_;
        at_ += n;
    }

    std::string_view text_;
    std::size_t from_ = kNowhere;
    std::size_t at_ = 0;  // counted up to here
    int counted_ = 0;
    std::size_t found_at_ = kNowhere;  // where the last of them starts
};

// Whether a character goes on with a word that is cut where it overflows: no blank, line end,
// slash, Chinese, Japanese or Korean character, or mark that may not begin a line.
bool continues_word(char32_t c) {
    return c != ' ' && c != '\n' && c != '/' && c != '\\' && !is_cjk(c) && !may_not_begin_line(c);
}

// Whether a cut word's part may begin the next line with this character: no mark that may not
// begin a line, and no no-break space.
bool may_begin_cut(char32_t c) {
    return !may_not_begin_line(c) && c != 0x00A0 && c != 0x202F;
}

// Whether a break at `at` would part a number standing as a word of its own that fits the
// width ("1444.11.10" in "1444.11.10에"), not the digits at the end of a hash.
bool parts_number(std::string_view text, std::size_t at, float width, ImFont* font, float size) {
    if (!inside_number(text, at)) return false;
    const auto in_number = [&](std::size_t i) {
        return is_digit(text[i]) || text[i] == '.' || text[i] == ',';
    };
    std::size_t to = at;
    while (to < text.size() && in_number(to)) ++to;
    bytes_read += to - at;
    const std::size_t from = number_start(text, to);
    if (from == kNoNumber) return false;
    bytes_read += to - from;
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data() + from, text.data() + to).x <=
           width;
}

// Closing brackets and stops: the marks that may not begin a line, which hang past its edge
// rather than begin the next one, and in Chinese and Japanese text rather than cut the name they
// close ("TrevnManager.exe。"). Not the small kana, the iteration marks or "%", which belong to
// words.
bool hangs(char32_t c) {
    if (c < 0x80) {
        return c == '!' || c == ')' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?' ||
               c == ']' || c == '}';
    }
    return may_not_begin_line(c) && c != 0x3005 && !(c >= 0x3041 && c <= 0x30FE);
}

// At most so many closing marks in a row hang past a line's edge ("）。"); a longer run is cut
// as a word is.
constexpr int kMostHangingMarks = 2;

// The closing marks right before `o` on the line that starts at `line`, counted up to
// kMostHangingMarks; `width` is theirs.
int marks_before(std::string_view text, std::size_t line, std::size_t o, ImFont* font, float size,
                 float& width) {
    const float scale = size / font->FontSize;
    int count = 0;
    width = 0.0f;
    for (std::size_t at = o; at > line && count < kMostHangingMarks; ++count) {
        const std::size_t p = previous_offset(text, at);
        std::size_t n = 1;
        const char32_t c = decode_utf8(text, p, n);
        bytes_read += at - p;
        if (p + n != at || !hangs(c)) break;
        width += advance_of(text, p, n, c, font, size, scale);
        at = p;
    }
    return count;
}

// Where the word that a bracket opens ends: at a blank, a line end or a Chinese, Japanese or
// Korean character.
bool ends_bracketed_word(char32_t c) {
    return c == ' ' || c == '\n' || is_cjk(c);
}

// Whether a word wider than the line is cut before the opening bracket at `at` rather than
// where it overflows: a letter or digit stands right before it, and what it opens, to the word's
// end, holds two and fits the line, but for the closing marks after a number, which hang past
// it as far as `hang` reaches ("릴리스입니다" / "(1.27.0).", "zip" / "(<id>.zip)을"). A plural
// hedged in brackets, "cambiado(s)", holds one. The line keeps two letters before it, as any
// cut leaves.
enum class BracketCut { cut, holds_too_little, too_wide };

BracketCut bracket_cut(std::string_view text, std::size_t at, float width, float hang, ImFont* font,
                       float size) {
    if (at == 0 || !counts_in_cut(code_point_before(text, at))) {
        return BracketCut::holds_too_little;
    }
    const float scale = size / font->FontSize;
    int held = 0;
    float wide = 0.0f;
    // The closing marks after a digit so far, their width and how far they draw.
    int marks = 0;
    float marks_width = 0.0f;
    float marks_ink = 0.0f;
    char32_t last = 0;
    // Read no further than a line holds: a long word of many brackets costs its length.
    for (std::size_t end = at; end < text.size();) {
        std::size_t n = 1;
        const char32_t c = decode_utf8(text, end, n);
        bytes_read += n;
        if (ends_bracketed_word(c)) break;
        const float advance = advance_of(text, end, n, c, font, size, scale);
        if (hangs(c) && is_digit(last) && marks < kMostHangingMarks) {
            ++marks;
            marks_ink = marks_width + ink_of(font, c, scale);
            marks_width += advance;
        } else {
            wide += marks_width + advance;
            marks = 0;
            marks_width = 0.0f;
            last = c;
        }
        if (wide > width) return BracketCut::too_wide;
        if (counts_in_cut(c)) ++held;
        end += n;
    }
    // The marks that hang are drawn.
    if (marks > 0 && wide + marks_ink > width + hang) return BracketCut::too_wide;
    return held >= kLeastCutPart ? BracketCut::cut : BracketCut::holds_too_little;
}

bool cut_before_bracket(std::string_view text, std::size_t at, float width, float hang,
                        ImFont* font, float size) {
    return bracket_cut(text, at, width, hang, font, size) == BracketCut::cut;
}

// Whether the byte at `at` ends a word where a bracket's word is looked for: a blank, a line end
// or the lead byte of a Chinese, Japanese or Korean character.
bool ends_word_at(std::string_view text, std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    return b == ' ' || b == '\n' || (b >= 0xC0 && is_cjk(next_code_point(text, at)));
}

bool is_opening_bracket_byte(char b) {
    return b == '(' || b == '[' || b == '{';
}

// The last opening bracket and the last end of a word among the bytes before a line's overflow
// (kNowhere for none), noted as line_starts reads them: a word is looked over for a bracket to
// cut before from its last one back, not from the overflow over every byte of its line.
struct BytesSeen {
    std::size_t bracket = kNowhere;
    std::size_t word_end = kNowhere;

    // line_starts has read the code point `c` of `n` bytes at `at`.
    void note(std::string_view text, std::size_t at, std::size_t n, char32_t c) {
        const char b = text[at];
        if (is_opening_bracket_byte(b)) bracket = at;
        if (b == ' ' || b == '\n' || (static_cast<unsigned char>(b) >= 0xC0 && is_cjk(c))) {
            word_end = at;
        }
        // The bytes a sequence cut short took along, as bytes of their own.
        for (std::size_t i = at + 1; i < at + n; ++i) {
            if (is_opening_bracket_byte(text[i])) bracket = i;
            if (ends_word_at(text, i)) word_end = i;
        }
    }
};

// The last opening bracket between the start of the line at `line` and `o` before which a word
// wider than the line is cut, the line keeping two letters before it (up to `keeps`, its
// LeastCutPart), and in `since` the width from it to `o`; `o` where there is none. Only an ASCII
// bracket: a full-width one is a break already, after a letter as after any character.
std::size_t bracket_to_cut_before(std::string_view text, std::size_t line, std::size_t o,
                                  std::size_t keeps, const BytesSeen& seen, float width, float hang,
                                  ImFont* font, float size, float& since) {
    if (keeps == kNowhere) return o;
    const std::size_t lowest = std::max(line + 1, keeps);
    if (seen.bracket == kNowhere || seen.bracket < lowest) return o;
    // What a bracket opens runs to the end of its word, so a bracket before another of the same
    // word opens more than it: once one opens more than the line holds, so does every one
    // before it up to the word's start, and none of them is read again (a word of many brackets
    // costs its length, not its length times the brackets in a line).
    bool too_wide = false;
    for (std::size_t at = seen.bracket + 1; at > lowest;) {
        --at;
        ++bytes_read;
        const auto b = static_cast<unsigned char>(text[at]);
        if (too_wide && ends_word_at(text, at)) too_wide = false;
        if (too_wide || !is_opening_bracket_byte(static_cast<char>(b))) continue;
        const BracketCut cut = bracket_cut(text, at, width, hang, font, size);
        too_wide = cut == BracketCut::too_wide;
        // No word ends between it and the overflow: its word starts after the last end seen.
        if (too_wide && (seen.word_end == kNowhere || seen.word_end < at)) {
            if (seen.word_end == kNowhere || seen.word_end < lowest) return o;
            at = seen.word_end;
            too_wide = false;
            continue;
        }
        if (cut != BracketCut::cut) continue;
        const float scale = size / font->FontSize;
        since = 0.0f;
        for (std::size_t i = at; i < o;) {
            std::size_t n = 1;
            const char32_t c = decode_utf8(text, i, n);
            since += advance_of(text, i, n, c, font, size, scale);
            i += n;
        }
        bytes_read += o - at;
        return at;
    }
    return o;
}

// Where a word wider than the line is cut when its character at `o` overflows: at `o`, or as
// many characters before it as the part of the word left for the next line lacks of
// kLeastCutPart, as long as the line before keeps kLeastCutPart (up to `keeps`, its
// LeastCutPart) and the characters moved fit beside that part. Marks that may not begin a line go
// along uncounted, on either side ("1.2" / "7.0", "zip(…).zi" / "p)을"), and a number that fits a
// line is not parted ("1444.11.10" / "에", not "1444.11.1" / "0에"). `moved` is the width of the
// characters moved.
std::size_t cut_in_word(std::string_view text, std::size_t o, std::size_t keeps, float width,
                        float hang, ImFont* font, float size, float& moved) {
    moved = 0.0f;
    // The line keeps too little to be cut: the character that overflows begins the next one.
    if (keeps == kNowhere) return o;
    const float scale = size / font->FontSize;
    int tail = 0;
    float tail_width = 0.0f;
    // The closing marks that end the part so far, which may hang past the next line's edge
    // (those moved along too while it holds nothing else), their width, and how much less than
    // its advance its last character draws.
    int marks = 0;
    float marks_width = 0.0f;
    float last_undrawn = 0.0f;
    bool only_marks = true;
    std::size_t at = o;
    // No further than a line holds: what is wider moves no character back, and a run of marks,
    // none of which counts, costs a line's length at each cut rather than the run's.
    while (at < text.size() && tail < kLeastCutPart &&
           tail_width - (marks <= kMostHangingMarks ? marks_width : 0.0f) <= width) {
        std::size_t n = 1;
        const char32_t c = decode_utf8(text, at, n);
        bytes_read += n;
        if (!continues_word(c) && !may_not_begin_line(c)) break;
        // The word is cut again before its bracket: the part moved ends there ("니다" /
        // "(1.27.0).", not "다(1.2").
        if (at > o && is_opening_bracket(c) &&
            cut_before_bracket(text, at, width, hang, font, size)) {
            break;
        }
        const float advance = advance_of(text, at, n, c, font, size, scale);
        tail_width += advance;
        if (hangs(c)) {
            ++marks;
            marks_width += advance;
        } else {
            marks = 0;
            marks_width = 0.0f;
            only_marks = false;
        }
        last_undrawn = advance - ink_of(font, c, scale);
        if (counts_in_cut(c)) ++tail;
        at += n;
        // A Chinese or Japanese mark ends the word ("Steam、" / "模組").
        if (is_cjk(c)) break;
    }
    // No part of a word, nor a mark, would begin the next line.
    if (at == o) return o;
    // A number cut already, being wider than the line, may be cut elsewhere.
    const bool number_cut = inside_number(text, o);
    std::size_t start = o;
    float width_moved = 0.0f;
    std::size_t cut = o;
    float cut_moved = 0.0f;
    for (int lacking = kLeastCutPart - tail; lacking > 0;) {
        const std::size_t p = previous_offset(text, start);
        if (p < keeps) break;
        std::size_t n = 1;
        const char32_t c = decode_utf8(text, p, n);
        bytes_read += start - p;
        // The blank French puts before ": ; ? !" goes along with the mark, as a no-break
        // space would; a line never begins with it.
        const bool blank_of_mark = c == ' ' && keeps_space_before(next_code_point(text, start));
        if (p + n != start || (!continues_word(c) && !may_not_begin_line(c) && !blank_of_mark)) {
            break;
        }
        if (!number_cut && parts_number(text, p, width, font, size)) break;
        const float advance = advance_of(text, p, n, c, font, size, scale);
        // The next line holds what is moved and the part: its closing marks may hang past the
        // edge where the rest fits and their ink is drawn.
        const float next_line = width_moved + advance + tail_width;
        if (only_marks && hangs(c)) {
            ++marks;
            marks_width += advance;
        } else {
            only_marks = false;
        }
        const bool hanging = marks > 0 && marks <= kMostHangingMarks &&
                             next_line - marks_width <= width &&
                             next_line - last_undrawn <= width + hang;
        if (next_line > width && !hanging) break;
        width_moved += advance;
        start = p;
        if (counts_in_cut(c)) --lacking;
        // A line may begin here: with no mark, after no opening bracket.
        if (may_begin_cut(c) && !blank_of_mark && !is_opening_bracket(code_point_before(text, p))) {
            cut = p;
            cut_moved = width_moved;
        }
    }
    moved = cut_moved;
    return cut;
}

// Where the last line, which starts at `last`, starts instead so that it does not hold one
// Chinese or Japanese character alone (the marks that may not begin a line aside): before the
// character ahead of it, with the marks between them that may not begin a line ("スター" /
// "ト" becomes "タート") and the brackets that open before it ("（原" / "版）" becomes
// "（原版）"); never before `lowest`, and `last` itself where there is no such character. A
// blank before that character is a break like any other ("Trevn 更" / "新。" becomes "更新。").
std::size_t company_start(std::string_view text, std::size_t last, std::size_t lowest) {
    if (last >= text.size() || last <= lowest) return last;
    std::size_t n = 1;
    const char32_t c = decode_utf8(text, last, n);
    bytes_read += n;
    if (!is_cjk(c) || may_not_begin_line(c)) return last;
    for (std::size_t o = last + n; o < text.size(); o += n) {
        const char32_t mark = decode_utf8(text, o, n);
        bytes_read += n;
        if (mark != ' ' && !may_not_begin_line(mark)) return last;
    }
    // Back to a character that may begin a line, then over the brackets that open before it.
    std::size_t start = last;
    bool may_begin = false;
    while (start > lowest) {
        const std::size_t p = previous_offset(text, start);
        const char32_t pc = decode_utf8(text, p, n);
        if (p < lowest || p + n != start) break;
        if (may_begin ? !is_opening_bracket(pc) : !is_cjk(pc)) break;
        start = p;
        may_begin = may_begin || !may_not_begin_line(pc);
    }
    bytes_read += last - start;
    return may_begin ? start : last;
}

// The start of the number before `start` (past blanks), with the brackets that open before it,
// where that is not before `lowest`: the number goes along with the counter or word after it
// ("12 将从 12" / "恢复。" becomes "12 将从" / "12 恢复。"). `start` itself where there is none.
std::size_t with_number_before(std::string_view text, std::size_t start, std::size_t lowest) {
    std::size_t number = start;
    while (number > lowest && text[number - 1] == ' ') --number;
    number = number > lowest ? number_start(text, number, lowest) : kNoNumber;
    if (number == kNoNumber || number >= start || number < lowest) return start;
    while (number > lowest && is_opening_bracket(code_point_before(text, number))) {
        number = previous_offset(text, number);
    }
    return number >= lowest ? number : start;
}

// Where lines may break, found walking a text one code point at a time: the one rule by which
// line_starts breaks lines and widest_piece measures what no break splits. Lines break at
// blanks (never before ": ; ? ! »" nor after "«", nor in the blanks that indent a line), after
// the slashes of a path (not of a number, "3/30") and between Chinese, Japanese or Korean
// characters (with their rules for what may not start or end a line; a number keeps the
// counter right after it, "1回"); never inside an id, a version or a file name, which hold
// none of these. A number keeps its unit, and digits grouped with blanks stay together.
class BreakPlaces {
public:
    explicit BreakPlaces(std::string_view text) : text_(text) {}

    // Whether a line may break before the code point `c` at `o` (of `n` bytes, not a line
    // end); never where a line starts (`line_start`). `inside` tells that the break is inside
    // a quote or code, taken only when it alone is wider than the line; `resume` is where a
    // line broken there continues, past the blanks.
    bool before(std::size_t o, std::size_t n, char32_t c, bool line_start, bool& inside,
                std::size_t& resume) {
        resume = o;
        inside = opener_ != 0;
        // Most characters are letters after letters, which neither break nor quote.
        if (c > ' ' && c < 0x80 && previous_ > ' ' && previous_ < 0x80 && previous_ != '/' &&
            previous_ != '\\' && c != '"' && c != '\'' && c != '(' && c != ')') {
            previous_ = c;
            return false;
        }
        bool opportunity = false;
        if (!line_start) {
            if (c == ' ') {
                if (run_end_ <= o) {
                    run_end_ = o;
                    while (run_end_ < text_.size() && text_[run_end_] == ' ') ++run_end_;
                    bytes_read += run_end_ - o;
                }
                const std::size_t after = run_end_;
                const char32_t next = next_code_point(text_, after);
                // Digits grouped with blanks ("1 234") and a number's unit stay together; a
                // word that only ends in digits ("SHA-256") keeps nothing with it.
                const bool number =
                    is_digit(previous_) && ((is_digit(next) && groups_digits(text_, o, after)) ||
                                            (unit_at(text_, after) && number_before(text_, o)));
                // The first blank of a run after a word: not the blanks that indent a line.
                if (previous_ != ' ' && previous_ != 0 && !keeps_space_before(next) &&
                    previous_ != 0x00AB && !number) {
                    opportunity = true;
                    resume = after;
                }
            } else if ((previous_ == '\\' || previous_ == '/') && c != '\\' && c != '/') {
                opportunity =
                    !(previous_ == '/' && is_digit(c) && o >= 2 && is_digit(text_[o - 2]));
            } else if (previous_ != ' ' && (is_cjk(c) || is_cjk(previous_)) &&
                       !may_not_begin_line(c) && !is_opening_bracket(previous_)) {
                opportunity =
                    !(is_digit(previous_) && !is_opening_bracket(c) && number_before(text_, o));
            }
        }
        // Most characters neither open nor close a quote or a code: they pass this one test.
        const bool quote_mark = c < 0x80
                                    ? c == '"' || c == '\'' || c == '(' || c == ')'
                                    : c == 0x00AB || c == 0x00BB || (c >= 0x2018 && c <= 0x201E) ||
                                          (c >= 0x300C && c <= 0x300F);
        if (quote_mark) opener_ = follow_quote(opener_, text_, o, n, c, previous_);
        previous_ = c;
        return opportunity;
    }

    // After a line end: what was open before it is closed.
    void new_line() {
        previous_ = 0;
        opener_ = 0;
    }

private:
    std::string_view text_;
    char32_t previous_ = 0;  // 0 at the text's start and after a line end
    char32_t opener_ = 0;    // the mark that opened the quote or code the text is in, or 0
    // The end of the run of blanks last scanned: each blank of a run finds it without
    // scanning the run again, so a long run costs its length, not its length squared.
    std::size_t run_end_ = 0;
};

// The width the text wraps at: up to `wrap` (a window-local x) when given, else up to the
// wrap position pushed around it, else to the end of the region; never less than one font
// size.
float wrap_width(float wrap) {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    float width = ImGui::GetContentRegionAvail().x;
    if (wrap > 0.0f) {
        width = wrap - ImGui::GetCursorPosX();
    } else if (window->DC.TextWrapPos > 0.0f) {
        width = window->DC.TextWrapPos - ImGui::GetCursorPosX();
    }
    return std::max(ImGui::GetFontSize(), width);
}

}  // namespace

char32_t decode_utf8(std::string_view text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t count = 1;
    char32_t value = lead;
    if ((lead & 0xE0) == 0xC0) {
        count = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        value = lead & 0x07;
    }
    if (count == 1 || at + count > text.size()) {
        length = 1;
        return lead;
    }
    for (std::size_t i = 1; i < count; ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    length = count;
    return value;
}

void begin_notice(const char* id, int kind) {
    const float fs = ImGui::GetFontSize();
    const ImVec2 padding(round_half_away(fs * 0.75f), round_half_away(fs * 0.5f));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::PushID(id);
    std::vector<NoticeRecord>& drawn = drawn_notices();
    if (!drawn.empty() && drawn.front().frame != ImGui::GetFrameCount()) drawn.clear();

    OpenNotice notice;
    notice.id = id;
    notice.indent = padding.x + notice_indent();
    notice.list = window->DrawList;
    notice.splitter = std::make_unique<ImDrawListSplitter>();
    notice.splitter->Split(notice.list, 2);
    notice.splitter->SetCurrentChannel(notice.list, 1);
    notice.top_left = ImGui::GetCursorScreenPos();
    notice.right = ImGui::GetContentRegionMaxAbs().x;
    notice.padding_y = padding.y;
    // The content wraps short of the box's right padding.
    notice.content_max_x = window->ContentRegionRect.Max.x;
    notice.work_max_x = window->WorkRect.Max.x;
    window->ContentRegionRect.Max.x = notice.right - padding.x;
    window->WorkRect.Max.x = notice.right - padding.x;
    const ImVec2 top_left = notice.top_left;
    open_notices().push_back(std::move(notice));

    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos(ImVec2(top_left.x + padding.x, top_left.y + padding.y));
    ImGui::PushID(kind);
    const ImVec2 icon = ImGui::GetCursorScreenPos();
    const float s = fs;
    const ImVec2 p(icon.x, icon.y + (ImGui::GetFrameHeight() - fs) / 2.0f);
    ImDrawList* list = window->DrawList;
    switch (kind) {
        case notice_ok:
            draw_status_icon(list, p, s, 0);
            break;
        case notice_caution:
            draw_triangle(list, p, s);
            break;
        case notice_error:
            draw_cross(list, p, s, kError);
            break;
        case notice_note:
            list->AddCircleFilled(at(p, s, 0.5f, 0.5f), 0.22f * s, kNote);
            break;
        default:
            break;
    }
    // The group's indent starts at the box's left edge.
    ImGui::Indent(padding.x + notice_indent());
    ImGui::SetCursorScreenPos(ImVec2(top_left.x + padding.x + notice_indent(), icon.y));
    ImGui::AlignTextToFramePadding();
}

void end_notice(int kind) {
    std::vector<OpenNotice>& notices = open_notices();
    if (notices.empty()) return;
    OpenNotice notice = std::move(notices.back());
    notices.pop_back();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float fs = ImGui::GetFontSize();
    ImGui::Unindent(notice.indent);
    ImGui::PopID();
    // The box reaches the region's right edge and the padding below the content.
    ImGui::SetCursorScreenPos(ImVec2(notice.right, window->DC.CursorMaxPos.y + notice.padding_y));
    ImGui::EndGroup();
    window->ContentRegionRect.Max.x = notice.content_max_x;
    window->WorkRect.Max.x = notice.work_max_x;

    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float rounding = fs * 4.0f / 17.0f;
    notice.splitter->SetCurrentChannel(notice.list, 0);
    notice.list->AddRectFilled(min, max, kNoticeBackground, rounding);
    const ImU32 bar = kind == notice_ok        ? kOk
                      : kind == notice_caution ? kCaution
                      : kind == notice_error   ? kError
                      : kind == notice_note    ? kNote
                                               : kText;
    notice.list->AddRectFilled(min, ImVec2(min.x + round_half_away(fs * 3.0f / 17.0f), max.y), bar,
                               rounding, ImDrawFlags_RoundCornersLeft);
    notice.splitter->Merge(notice.list);
    ImGui::PopID();
    drawn_notices().push_back(
        NoticeRecord{ImGui::GetFrameCount(), std::move(notice.id), kind, min, max});
}

void notice(const char* id, int kind, std::string_view text) {
    begin_notice(id, kind);
    wrapped_text(text);
    end_notice(kind);
}

std::vector<NoticeRecord> notices_drawn() {
    std::vector<NoticeRecord> found;
    for (const NoticeRecord& record : drawn_notices()) {
        if (record.frame == ImGui::GetFrameCount()) found.push_back(record);
    }
    return found;
}

void draw_status_icon(ImDrawList* list, ImVec2 p, float s, int kind) {
    const float t = std::max(0.12f * s, 1.5f);
    switch (kind) {
        case 0: {
            const ImVec2 points[] = {at(p, s, 0.18f, 0.52f), at(p, s, 0.42f, 0.76f),
                                     at(p, s, 0.84f, 0.26f)};
            list->AddPolyline(points, 3, kOk, ImDrawFlags_None, t);
            break;
        }
        case 1:
            list->AddCircle(at(p, s, 0.5f, 0.5f), 0.32f * s, kNeutral, 0, t);
            break;
        case 2:
            draw_triangle(list, p, s);
            break;
        case 3:
            draw_cross(list, p, s, kError);
            break;
        default:
            break;
    }
}

void status_line(int kind, std::string_view text, ImU32 colour) {
    const float fs = ImGui::GetFontSize();
    draw_status_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), fs, kind);
    const float indent = notice_indent();
    ImGui::Indent(indent);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    wrapped_text(text);
    ImGui::PopStyleColor();
    ImGui::Unindent(indent);
}

void draw_dot(ImDrawList* list, ImVec2 centre, float radius) {
    list->AddCircleFilled(centre, radius, kNote);
}

std::vector<std::size_t> line_starts(std::string_view text, float width, ImFont* font, float size,
                                     float hang) {
    // A quoted name, a bracketed code and a number with its unit break only when they alone are
    // wider than the line. Only a single word wider than the line is cut: before an opening
    // bracket in it where that leaves two letters on each side, else where it overflows. The
    // closing marks after a word that fits the line alone hang past its edge rather than cut the
    // word, as far as what lies past the edge is drawn (`hang`).
    std::vector<std::size_t> starts{0};
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    const float scale = size / font->FontSize;
    float line_width = 0.0f;
    // The last break outside a quote or code, and the last one inside it, each with the
    // offset where a line broken there continues and the width since it.
    struct Break {
        std::size_t at = none;
        std::size_t resume = 0;
        float since = 0.0f;
    };
    Break outer;
    Break inner;
    BreakPlaces places(text);
    // What a word wider than the line is cut by, noted as the walk reads the text, so that a cut
    // reads none of its line again.
    LeastCutPart cut_part(text);
    BytesSeen seen;
    bytes_read += text.size();
    for (std::size_t o = 0; o < text.size();) {
        std::size_t n = 1;
        const auto byte = static_cast<unsigned char>(text[o]);
        const char32_t c = byte < 0x80 ? byte : decode_utf8(text, o, n);
        if (c == '\n') {
            seen.note(text, o, n, c);
            starts.push_back(o + n);
            line_width = 0.0f;
            outer = inner = Break{};
            places.new_line();
            o += n;
            continue;
        }
        const bool line_start = o == starts.back();
        bool inside = false;
        std::size_t resume = o;
        // Inside a quote or code a break is kept for when it alone is wider than the line; the
        // break before its opening mark is an outer one, so the whole name moves together.
        if (places.before(o, n, c, line_start, inside, resume)) {
            if (inside) {
                inner = Break{o, resume, 0.0f};
            } else {
                outer = Break{o, resume, 0.0f};
                inner = Break{};
            }
        }
        // A printable ASCII character's advance is the font's, as the library measures it;
        // anything else is measured by the library from its bytes.
        const float advance =
            c >= 0x20 && c < 0x80
                ? font->GetCharAdvance(static_cast<ImWchar>(c)) * scale
                : font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data() + o, text.data() + o + n).x;
        if (!line_start && c != ' ' && line_width + advance > width) {
            if (outer.at != none && outer.at > starts.back()) {
                starts.push_back(outer.resume);
                line_width = outer.since;
            }
            // A closing mark hangs past the edge rather than cut a word that fits without it,
            // and rather than begin a line where nothing before it may go along (a number that
            // fits the line), where its ink is drawn: a mark past what the window shows is lost
            // to the reader.
            float marks_width = 0.0f;
            const auto may_hang = [&] {
                return o != starts.back() && line_width + advance > width && hangs(c) &&
                       marks_before(text, starts.back(), o, font, size, marks_width) <
                           kMostHangingMarks &&
                       line_width + ink_of(font, c, scale) <= width + hang;
            };
            const auto word_fits = [&] { return line_width - marks_width <= width; };
            // What follows the break may still be wider than the line with this character: a
            // word alone wider than the line is cut before its bracket, a quote or code alone
            // wider than the line breaks where it can inside, and else a word is cut where it
            // overflows, leaving no character of it alone on the next line.
            if (o != starts.back() && line_width + advance > width &&
                !(may_hang() && word_fits())) {
                float since = 0.0f;
                const std::size_t bracket = bracket_to_cut_before(
                    text, starts.back(), o, cut_part.end_before(starts.back(), o), seen, width,
                    hang, font, size, since);
                if (bracket != o) {
                    starts.push_back(bracket);
                    line_width = since;
                }
                if (line_width + advance > width && inner.at != none && inner.at > starts.back()) {
                    starts.push_back(inner.resume);
                    line_width = inner.since;
                    inner = Break{};
                }
                const bool hanging = may_hang();
                if (o != starts.back() && line_width + advance > width &&
                    !(hanging && word_fits())) {
                    float moved = 0.0f;
                    const std::size_t cut =
                        cut_in_word(text, o, cut_part.end_before(starts.back(), o), width, hang,
                                    font, size, moved);
                    if (cut != o || !hanging) {
                        starts.push_back(cut);
                        line_width = moved;
                        inner = Break{};
                    }
                }
            }
            outer = Break{};
        }
        line_width += advance;
        if (!(o < outer.resume)) outer.since += advance;
        if (inner.at != none && !(o < inner.resume)) inner.since += advance;
        cut_part.take(starts.back(), o, c, n);
        seen.note(text, o, n, c);
        o += n;
    }
    // A last line of one Chinese or Japanese character (with the marks that may not begin a
    // line) takes the character before it along where the two fit, so that no word ends alone
    // on a line of its own: "新" / "規" becomes a last line "新規".
    // A number before that character goes along too where it fits.
    // The line before keeps at least its first byte.
    if (starts.size() >= 2) {
        const std::size_t lowest = starts[starts.size() - 2] + 1;
        const std::size_t start = company_start(text, starts.back(), lowest);
        std::size_t end = text.size();
        while (end > start && text[end - 1] == ' ') --end;
        for (const std::size_t with : {with_number_before(text, start, lowest), start}) {
            if (start == starts.back()) break;
            const char* from = text.data() + with;
            bytes_read += end - with;
            if (font->CalcTextSizeA(size, FLT_MAX, 0.0f, from, text.data() + end).x <= width) {
                starts.back() = with;
                break;
            }
        }
    }
    return starts;
}

std::string broken_lines(std::string_view text, float width, ImFont* font, float size, float hang) {
    const std::vector<std::size_t> starts = line_starts(text, width, font, size, hang);
    std::string joined;
    joined.reserve(text.size() + starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        std::string_view line = text.substr(starts[i], end - starts[i]);
        while (!line.empty() &&
               (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (i > 0) joined += '\n';
        joined += line;
    }
    return joined;
}

float widest_piece(std::string_view text, ImFont* font, float size) {
    const float scale = size / font->FontSize;
    BreakPlaces places(text);
    float widest = 0.0f;
    float piece = 0.0f;  // the width of the piece so far, summed as line_starts sums a line
    float shown = 0.0f;  // the same up to its last character that is no blank
    std::size_t piece_start = 0;
    std::size_t line = 0;
    bytes_read += text.size();
    for (std::size_t o = 0; o < text.size();) {
        std::size_t n = 1;
        const char32_t c = decode_utf8(text, o, n);
        bool inside = false;
        std::size_t resume = o;
        if (c == '\n' || (places.before(o, n, c, o == line, inside, resume) && !inside)) {
            widest = std::max(widest, shown);
            piece = shown = 0.0f;
            piece_start = c == '\n' ? o + n : resume;
        }
        if (c == '\n') {
            places.new_line();
            line = o + n;
        } else if (o >= piece_start) {
            piece += advance_of(text, o, n, c, font, size, scale);
            if (c != ' ') shown = piece;
        }
        o += n;
    }
    widest = std::max(widest, shown);
    // A last piece of one Chinese or Japanese character goes with the one before it, which
    // line_starts moves along where they fit.
    const std::size_t start = company_start(text, piece_start, line);
    if (start != piece_start) {
        std::size_t end = text.size();
        while (end > start && text[end - 1] == ' ') --end;
        bytes_read += end - start;
        widest = std::max(
            widest,
            font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data() + start, text.data() + end).x);
    }
    return widest;
}

std::uint64_t& line_breaking_reads() {
    return bytes_read;
}

float window_hang_room() {
    if (ImGui::GetCurrentContext() == nullptr) return 0.0f;
    // The library clips a window's content max(padding / 2 rounded down, border) inside its
    // edge, at a whole pixel (which may take half a pixel more).
    const ImGuiStyle& style = ImGui::GetStyle();
    const float padding = style.WindowPadding.x;
    const float clipped = std::max(std::floor(padding * 0.5f), style.WindowBorderSize);
    return std::max(0.0f, padding - clipped - 0.5f);
}

void wrapped_text(std::string_view text, float wrap) {
    const float width = wrap_width(wrap);
    // As far as a window's padding lets a line reach, or less where the text is clipped closer to
    // its edge (a cell of a table, a child without padding).
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    const float shown = window->ClipRect.Max.x - (window->DC.CursorPos.x + width);
    const float hang = std::max(0.0f, std::min(window_hang_room(), shown));
    const std::string joined =
        broken_lines(text, width, ImGui::GetFont(), ImGui::GetFontSize(), hang);
    // The text log (a copy of the page as text, and what tests read) keeps the text as it is
    // written, not as it is broken into lines, as the library's own wrapping does.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool logging = g.LogEnabled;
    g.LogEnabled = false;
    ImGui::TextUnformatted(joined.data(), joined.data() + joined.size());
    g.LogEnabled = logging;
    if (logging) {
        const ImVec2 at = ImGui::GetItemRectMin();
        ImGui::LogRenderedText(&at, text.data(), text.data() + text.size());
    }
}

void dim_text(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    wrapped_text(text, 0.0f);
    ImGui::PopStyleColor();
}

void text_line(std::string_view text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void bullet_text(std::string_view text) {
    ImGui::Bullet();
    ImGui::SameLine(0.0f, -1.0f);
    wrapped_text(text, 0.0f);
}

bool checkbox(const char* label, bool* value) {
    ImGui::PushStyleColor(ImGuiCol_Border, kCheckboxBorder);
    const bool clicked = ImGui::Checkbox(label, value);
    ImGui::PopStyleColor();
    return clicked;
}

bool primary_button(const char* label, ImVec2 size) {
    ImGui::PushStyleColor(ImGuiCol_Button, kAccent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kAccentHovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kAccentPressed);
    ImGui::PushStyleColor(ImGuiCol_Border, kAccent);
    ImGui::PushStyleColor(ImGuiCol_Text, kTextOnAccent);
    const bool pressed = ImGui::Button(label, size);
    ImGui::PopStyleColor(5);
    return pressed;
}

bool link_button(const char* label) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float line_start = window->Pos.x + window->DC.Indent.x + window->DC.ColumnsOffset.x;
    if (window->DC.CursorPos.x <= line_start + 0.5f) {
        ImGui::SetCursorScreenPos(ImVec2(window->DC.CursorPos.x - ImGui::GetStyle().FramePadding.x,
                                         window->DC.CursorPos.y));
    }
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kLinkHovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kLinkPressed);
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, kNote);
    const bool pressed = ImGui::Button(label, ImVec2(0.0f, 0.0f));
    ImGui::PopStyleColor(5);
    return pressed;
}

}  // namespace trevn::ui
