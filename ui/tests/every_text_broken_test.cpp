// Every text the player reads, in English and every translation, broken by the shared line
// breaking at every width from two font sizes to its own width, in the fonts and the window
// style the programs draw with: no line holds one Chinese or Japanese character alone at the
// end where it could have company, no number is parted from its unit or counter nor cut
// inside, no word cut because it alone is wider than the line leaves one character of it
// alone, no name is cut where it fits with its closing marks hanging past the edge, and what
// hangs is drawn by the window; as wide as its widest piece, no word of it is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/style.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/player_texts.h"
#include "ui/tests/program_fonts.h"
#include "ui/widgets.h"

namespace trevn::ui {
namespace {

constexpr float kFontSize = 17.0f;

char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
    length = 1;
    return decode_utf8(text, at, length);
}

// The offset of the code point before `at` (> 0).
std::size_t before(std::string_view text, std::size_t at) {
    std::size_t p = at - 1;
    while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    return p;
}

char32_t code_point_before(std::string_view text, std::size_t at) {
    std::size_t length = 1;
    return at == 0 ? 0 : code_point_at(text, before(text, at), length);
}

bool is_blank(char32_t c) {
    return c == ' ' || c == '\n';
}

bool is_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Chinese and Japanese characters and punctuation, between which lines may break.
bool is_cjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}

// The long vowel mark and the small kana, which never begin a line.
bool is_small_kana(char32_t c) {
    static const std::u32string kSmall = U"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶー";
    return kSmall.find(c) != std::u32string::npos;
}

// A Han character or a kana that may begin a line: a character of a word.
bool is_cjk_letter(char32_t c) {
    return ((c >= 0x3041 && c <= 0x30FA) || (c >= 0x3400 && c <= 0x9FFF)) && !is_small_kana(c);
}

bool is_opening_bracket(char32_t c) {
    return c == '(' || c == '[' || c == 0x3008 || c == 0x300A || c == 0x300C || c == 0x300E ||
           c == 0x3010 || c == 0x3014 || c == 0xFF08;
}

// The closing brackets and stops, which may hang past a line's edge, two at most, rather than
// begin a line or, in Chinese and Japanese text, cut the name before them.
bool is_closing_mark(char32_t c) {
    static const std::u32string kMarks = U"!),.:;?]}…、。〉》」』】〕〟！），．：；？］｝";
    return kMarks.find(c) != std::u32string::npos;
}
constexpr int kMostHangingMarks = 2;

// A letter or digit of any script: what counts as a character of a word.
bool is_letter(char32_t c) {
    if (c < 0x80) return std::isalnum(static_cast<int>(c)) != 0;
    return c >= 0xC0 && !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F) &&
           !(c >= 0xFF00 && c <= 0xFF0F) && !(c >= 0xFF1A && c <= 0xFF20) && !is_small_kana(c);
}

// The units and counters a number keeps on its line, as the texts write them after a blank.
bool is_unit(std::string_view word) {
    static const std::set<std::string_view> kUnits = {
        "%",   "s",   "ms",  "min", "h",  "px", "B",  "KB", "MB",  "GB",  "TB",
        "KiB", "MiB", "GiB", "o",   "Ko", "Mo", "Go", "To", "Kio", "Mio", "Gio"};
    return kUnits.contains(word);
}

struct Broken {
    std::string_view text;
    std::vector<std::size_t> starts;
    float width = 0.0f;
    ImFont* font = nullptr;
    float drawn = 0.0f;  // how far past the width the window draws
    float hang = 0.0f;   // how far past it the line breaking lets marks hang

    float width_of(std::size_t from, std::size_t to) const {
        while (to > from && is_blank(static_cast<unsigned char>(text[to - 1]))) --to;
        return font->CalcTextSizeA(kFontSize, FLT_MAX, 0.0f, text.data() + from, text.data() + to)
            .x;
    }
    // Where the ink of the text from `from` to `to` ends, blanks at its end aside: a mark's
    // glyph may end well before its advance does.
    float ink_of(std::size_t from, std::size_t to) const {
        while (to > from && is_blank(static_cast<unsigned char>(text[to - 1]))) --to;
        if (to == from) return 0.0f;
        const std::size_t last = before(text, to);
        std::size_t n = 1;
        const ImFontGlyph* glyph =
            font->FindGlyph(static_cast<ImWchar>(code_point_at(text, last, n)));
        return width_of(from, last) + glyph->X1 * kFontSize / font->FontSize;
    }
    std::size_t end_of_line(std::size_t i) const {
        return i + 1 < starts.size() ? starts[i + 1] : text.size();
    }
};

// The number that ends at `end` (digits with ". , /" between them and a sign), when it stands
// as a word of its own: after the text's start, a blank, a bracket or a Chinese or Japanese
// character; npos when the word only ends in digits ("SHA-256", "win64").
std::size_t number_start(std::string_view text, std::size_t end) {
    std::size_t at = end;
    while (at > 0 && (is_digit(static_cast<unsigned char>(text[at - 1])) ||
                      ((text[at - 1] == '.' || text[at - 1] == ',' || text[at - 1] == '/') &&
                       at >= 2 && is_digit(static_cast<unsigned char>(text[at - 2]))))) {
        --at;
    }
    if (at == end) return std::string_view::npos;
    const char32_t c = code_point_before(text, at);
    const bool alone = c == 0 || is_blank(c) || is_cjk(c) || is_opening_bracket(c);
    return alone ? at : std::string_view::npos;
}

// The lines around the start of line `i` (> 0): "…the end of the one before / the start of it".
std::string around(const Broken& b, std::size_t i) {
    const std::string_view text = b.text;
    std::size_t from = b.starts[i - 1];
    const std::size_t at = b.starts[i];
    if (at - from > 30) from = before(text, at - 24);
    std::string shown(text.substr(from, at - from));
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\n')) shown.pop_back();
    std::size_t to = std::min(b.end_of_line(i), at + 24);
    while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
    return (from > b.starts[i - 1] ? "\xE2\x80\xA6" : "") + shown + " / " +
           std::string(text.substr(at, to - at));
}

// What is wrong with the lines of a text at a width, or nothing.
std::string fault_of(const Broken& b) {
    const std::string_view text = b.text;
    for (std::size_t i = 1; i < b.starts.size(); ++i) {
        const std::size_t s = b.starts[i];
        const std::size_t line = b.starts[i - 1];
        if (s >= text.size()) continue;
        std::size_t n = 1;
        const char32_t c = code_point_at(text, s, n);
        std::size_t end = s;  // of what went before, blanks aside
        while (end > line && text[end - 1] == ' ') --end;
        const char32_t p = code_point_before(text, end);
        if (p == '\n') continue;
        // A number cut inside ("1444.11.1" / "0에") where it fits the line whole: alone, or
        // after what the line holds before it.
        if (end == s && is_digit(p) &&
            (is_digit(c) || ((c == '.' || c == ',') && s + 1 < text.size() &&
                             is_digit(static_cast<unsigned char>(text[s + 1]))))) {
            const std::size_t from = number_start(text, s);
            std::size_t to = s;
            while (to < text.size() && (is_digit(static_cast<unsigned char>(text[to])) ||
                                        text[to] == '.' || text[to] == ',')) {
                ++to;
            }
            if (from != std::string_view::npos && b.width_of(from, to) <= b.width &&
                (from == line || b.width_of(line, to) <= b.width)) {
                return "a number cut inside: " + around(b, i);
            }
        }
        // A number parted from its unit or counter: "12" / "秒", "4" / "Mio".
        const std::size_t number = is_digit(p) ? number_start(text, end) : std::string_view::npos;
        if (number != std::string_view::npos && (end < s || is_cjk_letter(c))) {
            std::size_t word_end = s;
            while (word_end < text.size() &&
                   !is_blank(static_cast<unsigned char>(text[word_end])) &&
                   static_cast<unsigned char>(text[word_end]) < 0x80 && text[word_end] != ')' &&
                   text[word_end] != ',' && text[word_end] != ';') {
                ++word_end;
            }
            std::size_t unit_end = s;
            if (is_cjk_letter(c)) {
                unit_end = s + n;
            } else if (word_end > s && is_unit(text.substr(s, word_end - s))) {
                unit_end = word_end;
            }
            // With the marks after it that never begin a line.
            for (std::size_t m = 1; unit_end > s && unit_end < text.size(); unit_end += m) {
                const char32_t d = code_point_at(text, unit_end, m);
                if (is_blank(d) || is_letter(d) || is_opening_bracket(d)) break;
            }
            // With the brackets that open before it, which never end a line.
            std::size_t from = number;
            while (from > line && is_opening_bracket(code_point_before(text, from))) {
                from = before(text, from);
            }
            // A last line of a word after a number that does not fit beside it, or that is
            // all the line before holds, keeps the word whole ("12" / "分钟", "12" / "あり").
            const bool last_word = i + 1 == b.starts.size() && is_cjk_letter(c) &&
                                   (from == line || b.width_of(from, text.size()) > b.width);
            // Where the number cannot part from what stands before it, that goes along.
            const char32_t q = code_point_before(text, from);
            const bool apart = from == line || q == 0 || is_blank(q) || is_cjk(q);
            if (unit_end > s && apart && !last_word && b.width_of(from, unit_end) <= b.width) {
                return "a number parted from its unit: " + around(b, i);
            }
        }
        const bool inside_word =
            end == s && !is_blank(p) && p != '/' && p != '\\' && !is_cjk(p) && !is_cjk(c);
        if (inside_word) {
            // The word around the cut: back to a blank, a slash or a Chinese or Japanese
            // character (not a bracket that opens, which stays with it), on to a blank, a line
            // end or a Chinese or Japanese character that is no closing mark.
            std::size_t from = s;
            while (from > 0) {
                const char32_t d = code_point_before(text, from);
                if (is_blank(d) || d == '/' || d == '\\' || (is_cjk(d) && !is_opening_bracket(d))) {
                    break;
                }
                from = before(text, from);
            }
            std::size_t to = s;
            for (std::size_t m = 1; to < text.size(); to += m) {
                const char32_t d = code_point_at(text, to, m);
                if (is_blank(d) || (is_cjk(d) && !is_closing_mark(d))) break;
            }
            // A name cut where it fits the line without the closing marks after it, which hang
            // past the edge where the window draws them: "TrevnManager.e" / "xe。",
            // "version.d" / "ll).".
            std::size_t name_end = to;
            int marks = 0;
            while (name_end > s && is_closing_mark(code_point_before(text, name_end))) {
                name_end = before(text, name_end);
                ++marks;
            }
            // A number keeps its unit ("1 MiB；") and the brackets that open before it, a quoted
            // name the blank after its opening guillemet ("« error.log"); a name that starts with
            // a mark that may not begin a line (".gfx）") stays with what stands before it.
            if (code_point_before(text, from) == ' ' && from >= 2 &&
                number_start(text, from - 1) != std::string_view::npos) {
                from = number_start(text, from - 1);
                while (from > 0 && is_opening_bracket(code_point_before(text, from))) {
                    from = before(text, from);
                }
            }
            if (code_point_before(text, from) == ' ' && from >= 2 &&
                code_point_before(text, from - 1) == 0x00AB) {
                from = before(text, from - 1);
            }
            std::size_t first = 1;
            const char32_t f = from < text.size() ? code_point_at(text, from, first) : 0;
            if (marks > 0 && marks <= kMostHangingMarks && name_end > s && from >= line &&
                !is_closing_mark(f) && !is_small_kana(f) && b.width_of(from, name_end) <= b.width &&
                b.ink_of(from, to) <= b.width + b.hang) {
                return "a name cut before its closing mark: " + around(b, i);
            }
            // A word cut past an opening bracket in it, right after a letter, where what the
            // bracket opens fits the line and the line keeps two letters before it:
            // "릴리스입니다(1.2" / "7.0).", not "릴리스입니다" / "(1.27.0).".
            int kept = 0;
            for (std::size_t at = std::max(from, line), m = 1; at < s; at += m) {
                const char32_t d = code_point_at(text, at, m);
                if (is_opening_bracket(d) && kept >= 2 && is_letter(code_point_before(text, at))) {
                    int held = 0;
                    for (std::size_t k = at, q = 1; k < to; k += q) {
                        if (is_letter(code_point_at(text, k, q))) ++held;
                    }
                    if (held >= 2 && b.width_of(at, to) <= b.width) {
                        return "a word cut past its bracket: " + around(b, i);
                    }
                }
                if (is_letter(d)) ++kept;
            }
        }
        // A word cut because it alone is wider than the line leaves no character of it alone
        // on the next line ("zip(…)" / "을 여기에") where the line before could give one more
        // and keep two; a particle after a number aside.
        const bool cut = inside_word && !is_digit(p);
        if (!cut) continue;
        // The part of the word on the next line, with the marks after it that go along: up
        // to a blank, a Chinese or Japanese character, or past a Chinese or Japanese mark.
        int letters = 0;
        std::size_t word_end = s;
        for (std::size_t m = 1; word_end < text.size();) {
            const char32_t d = code_point_at(text, word_end, m);
            if (is_blank(d) || is_cjk_letter(d) || (is_cjk(d) && is_opening_bracket(d))) break;
            if (is_letter(d)) ++letters;
            word_end += m;
            if (is_cjk(d)) break;
        }
        if (letters != 1) continue;
        // The last letter before the cut, and the letters the line keeps before it.
        std::size_t last = before(text, s);
        while (last > line && !is_letter(code_point_at(text, last, n))) last = before(text, last);
        int kept = 0;
        for (std::size_t at = line, m = 1; at < last; at += m) {
            if (is_letter(code_point_at(text, at, m))) ++kept;
        }
        // A number that fits the line is not cut to give the letter company ("코드(12)" / "를").
        const std::size_t last_number = is_digit(code_point_at(text, last, n))
                                            ? number_start(text, last + 1)
                                            : std::string_view::npos;
        const bool whole_number = last_number != std::string_view::npos && last_number < last &&
                                  b.width_of(last_number, last + 1) <= b.width;
        if (kept >= 2 && !whole_number && !is_opening_bracket(code_point_before(text, last)) &&
            b.width_of(last, word_end) <= b.width) {
            return "one character of a cut word alone: " + around(b, i);
        }
    }
    // A last line of one Chinese or Japanese character (and marks that close) where the
    // character before it could have come along: "更" / "新。", "スター" / "ト", "（原" / "版）。".
    const std::size_t last = b.starts.back();
    if (b.starts.size() >= 2 && last < text.size()) {
        const std::size_t floor = b.starts[b.starts.size() - 2];
        std::size_t n = 1;
        int letters = 0;
        bool opens = false;
        for (std::size_t at = last, m = 1; at < text.size(); at += m) {
            const char32_t d = code_point_at(text, at, m);
            if (is_letter(d)) ++letters;
            opens = opens || is_opening_bracket(d) || d == '\'' || d == '"';
        }
        std::size_t start = last;
        if (letters == 1 && !opens && is_cjk_letter(code_point_at(text, last, n))) {
            // Back over the marks that may not begin a line to a character of a word, then
            // over the brackets that open before it.
            do {
                start = before(text, start);
            } while (start > floor && is_cjk(code_point_at(text, start, n)) &&
                     !is_cjk_letter(code_point_at(text, start, n)));
            if (!is_cjk_letter(code_point_at(text, start, n))) start = floor;
            while (start > floor && is_opening_bracket(code_point_before(text, start))) {
                start = before(text, start);
            }
            if (start > floor && b.width_of(start, text.size()) <= b.width) {
                return "a last character alone: " + around(b, b.starts.size() - 1);
            }
        }
    }
    // Every line fits but one that holds a single character with its marks; closing marks at
    // its end, two at most, may hang past the edge, as far as the window draws them.
    for (std::size_t i = 0; i < b.starts.size(); ++i) {
        const std::size_t from = b.starts[i];
        std::size_t to = b.end_of_line(i);
        int letters = 0;
        for (std::size_t at = from, m = 1; at < to; at += m) {
            if (!is_blank(code_point_at(text, at, m))) ++letters;
        }
        if (letters <= 1) continue;
        while (to > from && is_blank(static_cast<unsigned char>(text[to - 1]))) --to;
        const std::size_t line_end = to;
        for (int hung = 0;
             hung < kMostHangingMarks && to > from && is_closing_mark(code_point_before(text, to));
             ++hung) {
            to = before(text, to);
        }
        if (b.width_of(from, to) > b.width + 0.5f) {
            return "a line wider than the width: " + std::string(text.substr(from, to - from));
        }
        if (to < line_end && b.ink_of(from, line_end) > b.width + b.drawn) {
            return "a mark hanging past what the window draws (" +
                   std::to_string(b.ink_of(from, line_end) - b.width) +
                   " px past the edge): " + std::string(text.substr(from, line_end - from));
        }
    }
    return {};
}

// Each text as the player reads it: each plural form, with its placeholders filled in by a
// count and by a version.
std::vector<std::string> texts_as_read() {
    std::set<std::string> sources;
    for (const i18n::player_texts::Text& text : i18n::player_texts::texts()) {
        sources.insert(text.english);
        sources.insert(text.text);
    }
    std::vector<std::string> read;
    for (const std::string& source : sources) {
        for (std::size_t from = 0; from <= source.size();) {
            const std::size_t bar = std::min(source.find('|', from), source.size());
            const std::string form = source.substr(from, bar - from);
            from = bar + 1;
            for (const char* value : {"12", "1.27.0"}) {
                std::string filled;
                for (std::size_t at = 0; at < form.size(); ++at) {
                    if (form[at] == '{' && at + 2 < form.size() && is_digit(form[at + 1]) &&
                        form[at + 2] == '}') {
                        filled += value;
                        at += 2;
                    } else {
                        filled += form[at];
                    }
                }
                read.push_back(filled);
            }
        }
    }
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    return read;
}

TEST(EveryText, BreaksWhereItsLanguageAllowsAtEveryWidth) {
    test::ImGuiHarness harness;
    const std::vector<std::string> texts = texts_as_read();
    ASSERT_GT(texts.size(), 9000u);
    // The characters of the texts, the Chinese, Japanese and Korean ones a little larger, as
    // the overlay merges its subset of their face.
    std::vector<std::uint32_t> characters;
    for (const std::string& text : texts) {
        for (std::size_t at = 0, n = 1; at < text.size(); at += n) {
            characters.push_back(code_point_at(text, at, n));
        }
    }
    test::use_program_fonts(characters, 1.12f);
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    // How far past its content region a window in the programs' style draws.
    ui::apply_style();
    float drawn = 0.0f;
    harness.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
        ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
        ImGui::Begin("page");
        drawn = ImGui::GetCurrentWindow()->ClipRect.Max.x - ImGui::GetContentRegionMaxAbs().x;
        ImGui::End();
    });
    // The line breaking lets marks hang as far as any window in the style draws past its
    // content, whatever pixel it stands at.
    const float hang = window_hang_room();
    ASSERT_GT(hang, 0.0f);
    ASSERT_LE(hang, drawn);
    std::vector<std::string> faults;
    std::set<std::string> faulty_texts;
    for (const std::string& text : texts) {
        // As wide as its widest piece, no word of it is cut: a break only at a blank, after a
        // slash, or beside a Chinese or Japanese character.
        const float widest = widest_piece(text, font, kFontSize);
        const std::vector<std::size_t> pieces = line_starts(text, widest, font, kFontSize);
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const std::size_t s = pieces[i];
            const char32_t p = code_point_before(text, s);
            std::size_t n = 1;
            if (s < text.size() && !is_blank(p) && p != '/' && p != '\\' && !is_cjk(p) &&
                !is_cjk(code_point_at(text, s, n)) && faulty_texts.insert(text).second) {
                faults.push_back(
                    "the widest piece's width " + std::to_string(widest) +
                    " px, a word cut: " + around({text, pieces, widest, font, drawn, hang}, i));
            }
        }
        const float whole = font->CalcTextSizeA(kFontSize, FLT_MAX, 0.0f, text.c_str()).x;
        for (float width = 2.0f * kFontSize; width <= std::ceil(whole) + 1.0f; width += 1.0f) {
            // Broken as the programs break a text drawn in a window: notices, panels and pages.
            Broken b{text, line_starts(text, width, font, kFontSize), width, font, drawn, hang};
            const std::string fault = fault_of(b);
            if (fault.empty()) continue;
            if (faulty_texts.insert(text).second) {
                faults.push_back(std::to_string(static_cast<int>(width)) + " px, " + fault);
            }
        }
    }
    std::string shown;
    for (std::size_t i = 0; i < faults.size() && i < 60; ++i) shown += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts broken badly, the first at:" << shown;
}

}  // namespace
}  // namespace trevn::ui
