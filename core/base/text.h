#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {

// The byte-order mark some editors put before UTF-8 text.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// UTF-16 to UTF-8 through the system conversion; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);
// UTF-8 to UTF-16 through the system conversion; an invalid sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// "0x" and the number in upper-case hexadecimal digits without leading zeros.
std::string hex_text(std::uint64_t value);

// The items in order, separated by ", ".
std::string joined(const std::vector<std::string>& items);

// The first `limit` bytes of a UTF-8 text at most, cut before a character rather than inside
// one.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

}  // namespace trevn
