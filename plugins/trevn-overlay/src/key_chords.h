#pragma once
// Key chords as the overlay compares them: a virtual-key code with the Shift, Ctrl and Alt
// bits of a trevn::Key above it.
#include <cstdint>

namespace overlay {

// Whether a virtual-key code can carry a chord: not 0, not above 255, not a modifier or a
// Windows key.
bool chord_key(std::uint32_t key);

// The codes of the mouse buttons: 1 left, 2 right, 4 middle, 5 and 6 the X buttons.
bool mouse_button_key(std::uint32_t code);

// The chord of a press; 0 for a key that cannot carry one.
std::int64_t make_chord(std::uint32_t key, bool shift, bool ctrl, bool alt);

// Whether a press is exactly the chord: the same key and the same modifiers, no more. A
// chord of 0 matches nothing.
bool chord_matches(std::int64_t chord, std::uint32_t key, bool shift, bool ctrl, bool alt);

}  // namespace overlay
