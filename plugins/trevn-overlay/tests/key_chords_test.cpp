/*
 * Pins down how a key press becomes one number and when a press equals a stored number. The first
 * test fixes the number's layout through make_chord; the second builds its stored values in that
 * layout and passes them to chord_matches with the key and modifiers held.
 */
#include "key_chords.h"

#include <gtest/gtest.h>

namespace overlay {
namespace {

TEST(MakeChord, KeysThatCarryAChordAndTheirModifiers) {
    struct Case {
        std::uint32_t key;
        bool shift, ctrl, alt;
        // Low byte is the key, plus 0x100 for shift, 0x200 for ctrl and 0x400 for alt: VK_F5
        // (0x74) with all three gives 0x774. 0 means no chord.
        std::int64_t chord;
    };
    for (const Case& c : {
             Case{'K', false, true, false, 0x24B},
             Case{VK_F12, true, true, false, 0x37B},
             Case{VK_F5, true, true, true, 0x774},
             Case{VK_LBUTTON, false, false, false, 1},
             Case{VK_XBUTTON2, true, false, false, 0x106},
             Case{15, false, false, false, 15},
             Case{VK_PAUSE, false, false, false, 19},
             Case{'Z', false, false, false, 90},
             Case{VK_APPS, false, false, false, 93},
             Case{159, false, false, false, 159},
             Case{166, false, false, false, 166},
             Case{255, false, false, false, 255},
             // Modifiers and Windows keys alone, nothing, and codes past a byte.
             Case{VK_SHIFT, true, false, false, 0},
             Case{VK_CONTROL, false, true, false, 0},
             Case{VK_MENU, false, false, true, 0},
             Case{VK_LWIN, false, false, false, 0},
             Case{VK_RWIN, false, false, false, 0},
             Case{VK_LSHIFT, true, false, false, 0},
             Case{VK_RMENU, false, false, true, 0},
             Case{0, false, false, false, 0},
             Case{256, false, false, false, 0},
         }) {
        EXPECT_EQ(make_chord(c.key, c.shift, c.ctrl, c.alt), c.chord) << c.key;
    }
}

TEST(ChordMatches, ExactlyTheSameModifiers) {
    constexpr std::int64_t kCtrlK = 0x24B;
    EXPECT_TRUE(chord_matches(kCtrlK, 'K', false, true, false));
    // Extra modifiers count too: ctrl and shift with K make 0x34B, not 0x24B.
    EXPECT_FALSE(chord_matches(kCtrlK, 'K', true, true, false));
    EXPECT_FALSE(chord_matches(kCtrlK, 'K', false, false, false));
    EXPECT_FALSE(chord_matches(kCtrlK, 'L', false, true, false));
    // Key 0 also makes chord 0, so comparing the numbers alone would match here.
    EXPECT_FALSE(chord_matches(0, 0, false, false, false)) << "no chord matches nothing";
    // The stored 0x211 names ctrl as its own key, a press for which make_chord gives 0.
    EXPECT_FALSE(chord_matches(0x200 | VK_CONTROL, VK_CONTROL, false, true, false));
}

}  // namespace
}  // namespace overlay
