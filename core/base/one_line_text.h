#pragma once
// Text that others wrote (a mod's file, a playset entry, a plugin) made fit for one line of a
// line-based file: the loader's log, a control file's answer. Whoever wrote it, it can then
// neither start a line of its own nor end one early.
#include <string>
#include <string_view>

namespace trevn {

// Valid UTF-8 for any bytes: the valid prefix is kept, everything from the first invalid
// sequence on is read byte by byte as Windows-1252.
std::string utf8_or_cp1252(std::string_view bytes);

// utf8_or_cp1252, then every control character written as an escape (\n, \r, \t, \xHH for the
// other C0 bytes and DEL, \uHHHH for C1 controls and the Unicode line and paragraph
// separators). Any other text comes out byte for byte.
std::string one_line_text(std::string_view bytes);
// The same appended to `out`.
void append_one_line_text(std::string& out, std::string_view bytes);

}  // namespace trevn
