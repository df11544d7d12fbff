/*
 * Turns arbitrary bytes into text that stays on one line. Input made only of printable ASCII is
 * appended as it is; anything else first becomes valid UTF-8 and is then walked from front to
 * back, with each control character swapped for a visible escape. The conversion has to come
 * first, because the scan recognises the longer control characters by their lead byte.
 */
#include "core/base/one_line_text.h"

#include "core/base/utf8.h"

#include <algorithm>

namespace trevn {
namespace {

// Length of the valid UTF-8 prefix of the bytes.
size_t valid_utf8_prefix(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const size_t length = utf8_sequence_length(s, i);
        if (length == 0) break;
        i += length;
    }
    return i;
}

// The escape of the control character at text[at] (valid UTF-8), with its length in bytes;
// none for any other character.
size_t control_length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    if (c < 0x20 || c == 0x7F) return 1;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F, while C2 A0 and above are ordinary
    // characters, so an upper bound on the second byte is enough.
    if (c == 0xC2 && at + 1 < text.size() && byte(at + 1) <= 0x9F) return 2;  // C1
    if (c == 0xE2 && at + 2 < text.size() && byte(at + 1) == 0x80 &&
        (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) {
        return 3;  // line and paragraph separators
    }
    return 0;
}

void append_escape(std::string& out, std::string_view text, size_t at, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (length == 1) {
        const unsigned char c = byte(at);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
        return;
    }
    const unsigned code = length == 2 ? byte(at + 1) : 0x2000u | (byte(at + 2) - 0x80u);
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(code >> shift) & 0xF];
}

}  // namespace

void append_one_line_text(std::string& out, std::string_view bytes) {
    // Most texts are printable ASCII, which needs neither a conversion nor an escape.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        out += bytes;
        return;
    }
    const std::string text = utf8_or_cp1252(bytes);
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = control_length(text, at);
        if (length == 0) {
            // Copying one byte at a time is enough: continuation bytes lie in 80 to BF and never
            // look like the start of a control character.
            out += text[at++];
        } else {
            append_escape(out, text, at, length);
            at += length;
        }
    }
}

std::string one_line_text(std::string_view bytes) {
    std::string out;
    append_one_line_text(out, bytes);
    return out;
}

std::string utf8_or_cp1252(std::string_view bytes) {
    size_t valid = valid_utf8_prefix(bytes);
    if (valid == bytes.size()) return std::string(bytes);
    std::string out;
    // Only an estimate: one Windows-1252 byte can take three bytes in UTF-8, as 0x80 does, so the
    // string may still grow.
    out.reserve(bytes.size() + bytes.size() / 2);
    out.append(bytes.substr(0, valid));
    for (size_t i = valid; i < bytes.size(); ++i) {
        append_utf8(out, windows_1252_code_point(static_cast<unsigned char>(bytes[i])));
    }
    return out;
}

}  // namespace trevn
