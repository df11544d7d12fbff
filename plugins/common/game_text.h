#pragma once
// Text that plugins hand to the game: strict UTF-8 decoding, and UTF-8 turned into the game's
// own text, which is Windows-1252 unless another plugin (Oru) made the game read UTF-8.
// trevn::is_valid_utf8 (core/base/utf8.h) answers whether a whole text is valid UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/utf8.h"

namespace trevn {

struct Utf8Sequence {
    std::size_t length = 0;  // 1 to 4; 0 for a bad sequence
    char32_t code_point = 0;
};

// The sequence at text[offset]: length 0 for an overlong form, a surrogate, a code point above
// U+10FFFF, a sequence cut off by the end of the text, or an offset past the end.
Utf8Sequence decode_utf8_at(std::string_view text, std::size_t offset) noexcept;

// The longest prefix of the text that is valid UTF-8 and at most `limit` bytes long: a
// sequence that would cross the limit is left out whole.
std::string_view utf8_valid_prefix(std::string_view text, std::size_t limit) noexcept;

// The text as the game reads it: only its longest valid UTF-8 prefix; control characters but
// the line feed dropped, and DEL; the section sign (which starts the game's colour codes) as
// '?'. With `utf8` the rest stays UTF-8; else each code point becomes its Windows-1252 byte,
// or '?' where the code page has none (U+0080 to U+009F included).
std::string game_text_from_utf8(std::string_view text, bool utf8);

}  // namespace trevn
