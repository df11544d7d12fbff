/*
 * Checks the SHA-256 accumulator against known digests, fed whole and in two pieces, and the
 * helpers that print bytes as hex. Input goes in through add, and reading a result closes the
 * accumulator: later data makes it fail.
 */
#include "core/base/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    // A std::string keeps its length, so the row with a zero byte in the middle hashes all three
    // bytes.
    std::string input;
    const char* lower;
};

// Other tests take rows 1 and 2 by position, so new rows belong at the end.
const Case kCases[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
};

std::string upper(std::string text) {
    for (char& c : text) {
        // Digits stay as they are, since just a to f differ between the two spellings.
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

TEST(Sha256, KnownDigestsInBothCases) {
    for (const Case& c : kCases) {
        // Cut to 20 characters so that a failure does not print the input of a million bytes.
        SCOPED_TRACE(c.input.substr(0, 20));
        trevn::Sha256 lower;
        ASSERT_TRUE(lower.add(c.input));
        EXPECT_EQ(lower.hex(), c.lower);
        EXPECT_EQ(lower.digest().size(), 32u);

        trevn::Sha256 upper_case;
        ASSERT_TRUE(upper_case.add(c.input));
        EXPECT_EQ(upper_case.hex_upper(), upper(c.lower));
    }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // The text has 56 bytes, so the splits at 0 and 56 also cover an empty first or second piece.
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{31}, text.size()}) {
        SCOPED_TRACE(split);
        trevn::Sha256 hash;
        ASSERT_TRUE(hash.add(text.substr(0, split)));
        ASSERT_TRUE(hash.add(text.substr(split)));
        EXPECT_EQ(hash.hex(), kCases[2].lower);
    }
}

TEST(Sha256, ResultIsStableAndLaterAdditionsFail) {
    trevn::Sha256 hash;
    ASSERT_TRUE(hash.add("abc"));
    // Read twice to show that asking for the digest does not change it.
    EXPECT_EQ(hash.hex(), kCases[1].lower);
    EXPECT_EQ(hash.hex(), kCases[1].lower);
    // Data after the digest can no longer count, so the accumulator reports failure rather
    // than a digest that leaves it out.
    EXPECT_FALSE(hash.add("d"));
    EXPECT_TRUE(hash.failed());
    EXPECT_EQ(hash.hex(), "");
    EXPECT_EQ(hash.hex_upper(), "");
    EXPECT_TRUE(hash.digest().empty());
}

TEST(Sha256, HexOfBytes) {
    // 0x00 and 0x0f show that each byte gives two digits, with the leading zero kept.
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(trevn::hex_lower(bytes, sizeof bytes), "000fa5ff");
    EXPECT_EQ(trevn::hex_upper(bytes, sizeof bytes), "000FA5FF");
    EXPECT_EQ(trevn::hex_lower(bytes, 0), "");
}

}  // namespace
