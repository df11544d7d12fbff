/*
 * Walks the buffer once, front to back: a whole valid sequence is skipped, while a byte that
 * starts none becomes "?" and the walk resumes at the very next byte, so a bad lead does not
 * swallow good text after it.
 */
#include "loader/crash/utf8_repair.h"

#include <cstdint>

namespace trevn {
namespace {

// The length of the valid sequence at text[at], or 0.
size_t valid_sequence(const unsigned char* text, size_t length, size_t at) {
    const unsigned char lead = text[at];
    if (lead < 0x80) return 1;
    size_t size = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        size = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        size = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        size = 4;
    if (size == 0 || length - at < size) return 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    if (text[at + 1] < low || text[at + 1] > high) return 0;
    for (size_t i = 2; i < size; ++i) {
        if (text[at + i] < 0x80 || text[at + i] > 0xBF) return 0;
    }
    return size;
}

}  // namespace

void repair_utf8(char* text, size_t length) {
    auto* bytes = reinterpret_cast<unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        const size_t size = valid_sequence(bytes, length, i);
        if (size == 0) {
            bytes[i] = '?';
            ++i;
        } else {
            i += size;
        }
    }
}

}  // namespace trevn
