/*
 * Table-driven checks of three text helpers: cutting UTF-8 to fit a buffer, turning game text into
 * UTF-8, and matching a stored name against a UTF-8 one. The tests share no state, and each row
 * gives an input with its exact expected result.
 */
#include "world_text.h"

#include <gtest/gtest.h>

namespace trevn_game {
namespace {

TEST(Utf8Fit, WholeValidCharactersThatLeaveRoomForTheNul) {
    struct Case {
        std::string text;
        uint64_t capacity;
        // Counted in bytes, not characters.
        size_t fit;
    };
    // One byte of capacity is kept for the NUL: at capacity 5, "ab€" has 4 usable bytes but needs
    // 5, so only "ab" fits. Capacity 0 must give 0, not wrap around in the subtraction.
    const Case cases[] = {
        {"a\xC3\xA9", 3, 1},  // é would end at byte 3, past capacity - 1
        {"a\xC3\xA9", 4, 3},
        {"abc", 0, 0},
        {"abc", 1, 0},
        {"", 5, 0},
        {"ab\xE2\x82\xAC", 5, 2},  // € needs three bytes
        {"ab\xE2\x82\xAC", 6, 5},
        {"a\xC0\x80z", 10, 1},         // overlong
        {"a\xED\xA0\x80z", 10, 1},     // a surrogate
        {"a\xF4\x90\x80\x80", 10, 1},  // above U+10FFFF
        {"a\xC3", 10, 1},              // cut short
        {"a\xFFz", 10, 1},             // no lead byte
        {"\xF0\x9F\x98\x80!", 10, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_fit(c.text, c.capacity), c.fit) << c.text << " / " << c.capacity;
    }
}

TEST(GameTextToUtf8, Windows1252WithoutColourCodesOrValidUtf8AsItIs) {
    struct Case {
        std::string game;
        std::string utf8;
    };
    // Literals are split after \xE9 and \xA9 because the "a" of "ans" is a hex digit and would
    // join the escape.
    const Case cases[] = {
        {"\xA7YHi", "Hi"},
        {"\x80", "\xE2\x82\xAC"},
        {"Orl\xE9"
         "ans",
         "Orl\xC3\xA9"
         "ans"},
        {"\xA7YParis\xA7!", "Paris"},
        {"\x81\x9F", "\xC2\x81\xC5\xB8"},  // undefined byte as itself; 0x9F is Ÿ
        {"Orl\xC3\xA9"
         "ans",
         "Orl\xC3\xA9"
         "ans"},
        {"plain", "plain"},
        {"end\xA7", "end"},
    };
    for (const Case& c : cases) EXPECT_EQ(game_text_to_utf8(c.game), c.utf8) << c.game;
}

// The match is case-sensitive, and an accent is never dropped to make names equal.
TEST(SameName, BytesOrTheConvertedStoredName) {
    EXPECT_TRUE(same_name("var", "var"));
    EXPECT_TRUE(same_name("caf\xE9", "caf\xC3\xA9"));
    EXPECT_FALSE(same_name("cafe", "caf\xC3\xA9"));
    EXPECT_FALSE(same_name("Var", "var"));
}

}  // namespace
}  // namespace trevn_game
