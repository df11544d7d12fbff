/*
 * Decodes UTF-8 one sequence at a time and turns checked text into the bytes the game reads. The
 * conversion first cuts its input to the valid prefix, then drops, replaces or encodes one code
 * point after another. No state is kept between calls.
 */
#include "plugins/common/game_text.h"

namespace trevn {
namespace {

// The Windows-1252 byte (0x80 to 0x9F) of a code point the code page places there; 0 for
// none. The five positions the code page leaves empty stand for no code point.
unsigned char windows_1252_high_byte(char32_t cp) noexcept {
    // Nothing below U+0100 is searched, so U+0081 ends as '?' whatever the table gives for the
    // byte 0x81.
    if (cp < 0x100) return 0;
    for (unsigned byte = 0x80; byte <= 0x9F; ++byte) {
        if (windows_1252_code_point(static_cast<unsigned char>(byte)) == cp) {
            return static_cast<unsigned char>(byte);
        }
    }
    return 0;
}

}  // namespace

Utf8Sequence decode_utf8_at(std::string_view text, std::size_t offset) noexcept {
    if (offset >= text.size()) return {};
    const std::size_t length = utf8_sequence_length(text, offset);
    if (length == 0) return {};
    const auto byte = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[offset + i]));
    };
    // Indexed by the length: the bits of the lead byte that belong to the code point. For E2 82 AC
    // the lead gives 0x2, and the two following bytes make it 0x82, then 0x20AC.
    static constexpr char32_t kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = byte(0) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
    return {length, cp};
}

std::string_view utf8_valid_prefix(std::string_view text, std::size_t limit) noexcept {
    const std::size_t end = limit < text.size() ? limit : text.size();
    std::size_t at = 0;
    while (at < end) {
        const std::size_t length = utf8_sequence_length(text, at);
        // For "aé" (three bytes) and a limit of 2, the second sequence would end at 3, so only "a"
        // is kept.
        if (length == 0 || at + length > end) break;
        at += length;
    }
    return text.substr(0, at);
}

std::string game_text_from_utf8(std::string_view text, bool utf8) {
    const std::string_view valid = utf8_valid_prefix(text, text.size());
    std::string out;
    out.reserve(valid.size());
    std::size_t at = 0;
    // Every sequence in the valid prefix decodes to a length of at least 1; a length of 0 would
    // keep this loop in place for ever.
    while (at < valid.size()) {
        const Utf8Sequence sequence = decode_utf8_at(valid, at);
        at += sequence.length;
        const char32_t cp = sequence.code_point;
        if ((cp < 0x20 && cp != '\n') || cp == 0x7F) continue;
        // Tested before the UTF-8 branch, so the section sign is replaced in both encodings.
        if (cp == 0xA7) {
            out += '?';
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (utf8) {
            append_utf8(out, cp);
        } else if (cp >= 0xA0 && cp <= 0xFF) {
            out += static_cast<char>(cp);
        } else if (const unsigned char byte = windows_1252_high_byte(cp); byte != 0) {
            out += static_cast<char>(byte);
        } else {
            out += '?';
        }
    }
    return out;
}

}  // namespace trevn
