#pragma once
#include <imgui.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trevn::manager {

// The text in at most `most` lines (at least one) of `width` pixels in the font at the size,
// broken where its language allows (ui::line_starts: at blanks, between Chinese, Japanese or
// Korean characters, never before a closing mark), each without its trailing blanks. When more
// would follow, the last line ends with "…" after the words that leave room for it. For a
// list row with room for a few lines; only the first 2 KiB of the text are looked at.
std::vector<std::string> wrapped_lines(std::string_view text, float width, ImFont* font, float size,
                                       std::size_t most);

}  // namespace trevn::manager
