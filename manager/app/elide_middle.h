#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace trevn::manager {

// The width of a UTF-8 text in pixels.
using TextWidth = std::function<float(std::string_view)>;

// The width in the current font.
float current_font_width(std::string_view text);

// The text as it fits into `max_width`: unchanged when it fits; else the longest copy made of
// its first and last UTF-16 units around "..." that fits, keeping at least 9 units; unchanged
// when the text has 8 units or fewer or no such copy fits.
std::string elide_middle(std::string_view text, float max_width,
                         const TextWidth& width = current_font_width);

}  // namespace trevn::manager
