#include "cjk_text.h"

#include <cstdint>

namespace overlay {

bool needs_cjk_glyphs(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t count = 1;
        char32_t c = lead;
        if ((lead & 0xE0) == 0xC0) {
            count = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            count = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            count = 4;
            c = lead & 0x07;
        }
        if (at + count > text.size()) return false;
        for (std::size_t i = 1; i < count; ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xD7FF) ||
            (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
            (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF)) {
            return true;
        }
        at += count;
    }
    return false;
}

}  // namespace overlay
