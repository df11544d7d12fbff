/*
 * Packs a press into one number, so that comparing chords is a plain equality test.
 */
#include "key_chords.h"

#include "trevn/trevn.hpp"

namespace overlay {

bool chord_key(std::uint32_t key) {
    // The gaps are the modifiers and Windows keys: 16 to 18, 91 to 92 and 160 to 165.
    return (key >= 1 && key <= 15) || (key >= 19 && key <= 90) || (key >= 93 && key <= 159) ||
           (key >= 166 && key <= 255);
}

bool mouse_button_key(std::uint32_t code) {
    return code == 1 || code == 2 || code == 4 || code == 5 || code == 6;
}

std::int64_t make_chord(std::uint32_t key, bool shift, bool ctrl, bool alt) {
    if (!chord_key(key)) return 0;
    return static_cast<std::int64_t>(key) | (shift ? TREVN_KEY_SHIFT : 0) |
           (ctrl ? TREVN_KEY_CTRL : 0) | (alt ? TREVN_KEY_ALT : 0);
}

bool chord_matches(std::int64_t chord, std::uint32_t key, bool shift, bool ctrl, bool alt) {
    // make_chord gives 0 for a refused key, which would otherwise equal an empty chord.
    return chord != 0 && chord_key(key) && chord == make_chord(key, shift, ctrl, alt);
}

}  // namespace overlay
