/*
 * Tells whether a game text is already UTF-8 and converts it when it is not. One strict decoder of
 * a single character serves both the test of a whole text and the cut to a buffer's size. A text
 * that fails the test is converted byte by byte, and name comparison goes through the same
 * conversion.
 */
#include "world_text.h"

namespace trevn_game {
namespace {

inline constexpr uint8_t kColourSign = 0xA7;

// The length of the valid UTF-8 character at `at`, or 0 when there is none.
size_t utf8_character(std::string_view text, size_t at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t value = 0;
    uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A character cut off by the text's end counts as invalid. `at` must lie inside the text, or
    // the subtraction would wrap.
    if (length > text.size() - at) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past Unicode's end: C0 80 decodes to 0, below
    // the two-byte minimum of 0x80, so it is no character.
    if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    return length;
}

bool valid_utf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8_character(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Windows-1252's 0x80-0x9F; the five bytes it leaves undefined stand for themselves.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, enough for codes up to 0xFFFF, and the table's entries stay below
// that. Byte 0x80 maps to 0x20AC and comes out as E2 82 AC.
void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

size_t utf8_fit(std::string_view text, uint64_t capacity) {
    // Capacity 0 must leave here, since capacity - 1 below would wrap to a huge room.
    if (capacity == 0 || text.empty()) return 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = utf8_character(text, at);
        if (length == 0 || at + length > capacity - 1) break;
        at += length;
    }
    return at;
}

std::string game_text_to_utf8(std::string_view text) {
    // One bad byte sends the whole text through the conversion, even stretches that would pass as
    // UTF-8 alone.
    if (valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<uint8_t>(text[at]);
        if (byte == kColourSign) {
            ++at;  // and the colour's letter
            continue;
        }
        append_utf8(out, byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : byte);
    }
    return out;
}

bool same_name(std::string_view stored, std::string_view wanted) {
    if (stored == wanted) return true;
    for (const char c : stored) {
        if (static_cast<uint8_t>(c) >= 0x80) return game_text_to_utf8(stored) == wanted;
    }
    return false;
}

}  // namespace trevn_game
