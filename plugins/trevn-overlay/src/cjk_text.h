#pragma once
#include <string_view>

namespace overlay {

// Whether a UTF-8 text holds a character that the overlay's fonts lack unless the system's
// Chinese, Japanese or Korean fonts are merged: Hangul, the CJK blocks, compatibility forms
// and the supplementary ideographic planes. A sequence cut by the end stops the scan.
bool needs_cjk_glyphs(std::string_view text);

}  // namespace overlay
