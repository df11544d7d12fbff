/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, with malformed and empty input,
 * and the hexadecimal text of unsigned numbers.
 */
#include "core/base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, RoundTripsNonAscii) {
    const std::string utf8 = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(trevn::utf8_from_wide(trevn::wide_from_utf8(utf8)), utf8);
    EXPECT_EQ(trevn::wide_from_utf8(utf8).size(), 9u);  // the emoji is a surrogate pair
}

TEST(Text, RepairsBadInput) {
    EXPECT_EQ(trevn::utf8_from_wide(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
    // The literals are split because a hex escape takes in all hex digits after it, so the b would
    // join \xFF.
    EXPECT_EQ(trevn::wide_from_utf8("a\xFF"
                                    "b"),
              std::wstring(L"a\xFFFD"
                           L"b"));
    EXPECT_EQ(trevn::utf8_from_wide(L""), "");
    EXPECT_EQ(trevn::wide_from_utf8(""), L"");
}

TEST(HexText, WritesUpperCaseWithoutLeadingZeros) {
    EXPECT_EQ(trevn::hex_text(0), "0x0");
    EXPECT_EQ(trevn::hex_text(0xABC), "0xABC");
    EXPECT_EQ(trevn::hex_text(0xFFFFFFFFFFFFFFFFull), "0xFFFFFFFFFFFFFFFF");
}

}  // namespace
