// Text for the game: the strict decoder, the valid prefix, and UTF-8 turned into the game's
// Windows-1252 or UTF-8.
#include "plugins/common/game_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trevn {
namespace {

// A length of 0 is the decoder's refusal, also for an offset at the end of the text. The offset
// counts bytes: in the third case decoding starts after the "x", and E2 82 AC gives 0x2000 + 0x80
// + 0x2C = 0x20AC.
TEST(GameText, TheDecoderTakesWellFormedSequencesOnly) {
    struct Case {
        std::string text;
        std::size_t offset;
        std::size_t length;
        char32_t code_point;
    };
    const Case cases[] = {
        {"A", 0, 1, U'A'},
        {"\xC3\xA9", 0, 2, 0xE9},
        {"x\xE2\x82\xAC", 1, 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 0, 4, 0x1F600},
        {"\xF4\x8F\xBF\xBF", 0, 4, 0x10FFFF},
        {"\xC0\x80", 0, 0, 0},          // overlong NUL
        {"\xE0\x9F\xBF", 0, 0, 0},      // overlong below U+0800
        {"\xED\xA0\x80", 0, 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0, 0},  // above U+10FFFF
        {"a\xC3", 1, 0, 0},             // a lead byte at the end
        {"\xE2\x82", 0, 0, 0},          // cut off
        {"\xC3\x28", 0, 0, 0},          // no continuation
        {"\x80", 0, 0, 0},              // a lone continuation
        {"abc", 3, 0, 0},               // past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " at " + std::to_string(c.offset));
        const Utf8Sequence sequence = decode_utf8_at(c.text, c.offset);
        EXPECT_EQ(sequence.length, c.length);
        // The code point is compared only after a success; the 0 in the refused cases is filler.
        if (c.length != 0) {
            EXPECT_EQ(sequence.code_point, c.code_point);
        }
    }
}

TEST(GameText, TheValidPrefixStopsAtABadByteOrBeforeASequenceCrossingTheLimit) {
    // The literal is split because a hex escape takes every hex digit after it, so "\xFFdef" would
    // read as one oversized escape.
    EXPECT_EQ(utf8_valid_prefix("abc\xFF"
                                "def",
                                100),
              "abc");
    // The limit counts bytes, not characters. The e acute takes bytes 1 and 2, so a limit of 2
    // would cut it and it is left out whole, while a limit of 3 just holds it.
    EXPECT_EQ(utf8_valid_prefix("a\xC3\xA9z", 2), "a");
    EXPECT_EQ(utf8_valid_prefix("a\xC3\xA9z", 3), "a\xC3\xA9");
    EXPECT_EQ(utf8_valid_prefix("abc", 0), "");
    EXPECT_TRUE(is_valid_utf8("a\xC3\xA9"));
    EXPECT_FALSE(is_valid_utf8("a\xC3"));
}

// Each text is converted for both encodings. What Windows-1252 lacks turns into "?" there and
// stays as it is in UTF-8, but the section sign is replaced in both. Tab, CR and DEL vanish while
// LF stays. Conversion ends at the first bad byte, so the valid e acute after FF is lost too.
TEST(GameText, UnicodeBecomesTheGamesText) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string windows_1252;
        std::string game_utf8;
    };
    const Case cases[] = {
        {"euro sign", "\xE2\x82\xAC", "\x80", "\xE2\x82\xAC"},
        {"e acute", "caf\xC3\xA9", "caf\xE9", "caf\xC3\xA9"},
        {"left double quote",
         "\xE2\x80\x9C"
         "x",
         "\x93x", "\xE2\x80\x9Cx"},
        {"CJK", "\xE4\xB8\xAD", "?", "\xE4\xB8\xAD"},
        {"section sign", "\xC2\xA7Yred", "?Yred", "?Yred"},
        {"a C1 control", "\xC2\x85", "?", "\xC2\x85"},
        {"tab, LF, CR, DEL",
         "a\tb\nc\rd\x7F"
         "e",
         "ab\ncde", "ab\ncde"},
        {"a bad tail", "ok\xFF\xC3\xA9", "ok", "ok"},
        {"non-breaking space", "\xC2\xA0", "\xA0", "\xC2\xA0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(game_text_from_utf8(c.utf8, false), c.windows_1252);
        EXPECT_EQ(game_text_from_utf8(c.utf8, true), c.game_utf8);
    }
}

}  // namespace
}  // namespace trevn
