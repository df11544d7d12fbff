#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trevn {

// Appends one code point in UTF-8's byte pattern (a lone surrogate too: callers that must
// not produce one check before).
void append_utf8(std::string& out, char32_t cp);

// Four hexadecimal digits at text[at], as JSON's \u escapes write them; none when fewer
// remain or one is not a hex digit.
std::optional<std::uint32_t> parse_hex4(std::string_view text, std::size_t at);

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0 when the bytes
// there are not one: overlong forms, surrogates and code points above U+10FFFF are refused.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, byte by byte.
std::string valid_utf8(std::string_view text);

// The code point of a Windows-1252 byte (WHATWG's index): 0x80-0x9F map to the code page's
// letters and signs, the five it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for
// themselves, as every other byte does.
char32_t windows_1252_code_point(unsigned char byte);

// True when the whole text is well-formed UTF-8 (as utf8_sequence_length takes it).
bool is_valid_utf8(std::string_view text);

}  // namespace trevn
