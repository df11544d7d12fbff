#include "cjk_text.h"

#include "core/base/utf8.h"

namespace overlay {

bool needs_cjk_glyphs(std::string_view text) {
    // A sequence cut by the end reads as its bytes' own values, none of them in these blocks.
    for (std::size_t at = 0, length = 1; at < text.size(); at += length) {
        const char32_t c = trevn::lenient_code_point(text, at, length);
        if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xD7FF) ||
            (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
            (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF)) {
            return true;
        }
    }
    return false;
}

}  // namespace overlay
