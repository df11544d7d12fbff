/*
 * Pins the exact text of the number formatters: scaled integers and doubles with a fixed count of
 * decimals, and upper-case hex without a prefix. Each test walks a table of inputs and expected
 * strings, with the extremes of the types among them.
 */
#include "plugins/common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace trevn::kit {
namespace {

// The integer counts units of the last decimal, so 1250 with 3 decimals is 1.250, and -5 needs
// padding zeros to become -0.005. The smallest int64_t is here because its magnitude does not fit
// the signed type, so plain negation would overflow.
TEST(NumberText, FixedDecimalsOfScaledIntegers) {
    struct Case {
        int64_t scaled;
        unsigned decimals;
        const char* expected;
    };
    const Case cases[] = {
        {1250, 3, "1.250"},
        {-5, 3, "-0.005"},
        {0, 3, "0.000"},
        {999, 3, "0.999"},
        {-1000, 3, "-1.000"},
        {42, 0, "42"},
        {-42, 1, "-4.2"},
        {std::numeric_limits<int64_t>::min(), 3, "-9223372036854775.808"},
        {std::numeric_limits<int64_t>::max(), 0, "9223372036854775807"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixed_text(c.scaled, c.decimals), c.expected) << c.scaled << " " << c.decimals;
    }
}

// 0.125 and 0.5 are exact ties in binary, where rounding to even would give 0.12 and 0. A value
// that rounds to zero loses its minus sign, and 1e20 is beyond what a 64-bit integer holds.
TEST(NumberText, FixedDecimalsOfDoublesRoundHalfAwayFromZero) {
    struct Case {
        double value;
        unsigned decimals;
        const char* expected;
    };
    const Case cases[] = {
        {2.345, 2, "2.35"},
        {-2.345, 2, "-2.35"},
        {0.125, 2, "0.13"},
        {-0.004, 2, "0.00"},
        {1.0, 0, "1"},
        {0.5, 0, "1"},
        {1234.5678, 3, "1234.568"},
        {1e20, 2, "100000000000000000000.00"},
        {std::nan(""), 2, "nan"},
        {std::numeric_limits<double>::infinity(), 2, "inf"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixed_text(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
    }
}

// min_digits only pads and never cuts: 0xFF00 at 6 becomes 00FF00, while a 16-digit value at 4
// keeps its 16 digits. A minimum of 0 still prints the digit.
TEST(NumberText, HexDigits) {
    struct Case {
        uint64_t value;
        unsigned min_digits;
        const char* expected;
    };
    const Case cases[] = {
        {0, 1, "0"},
        {0x1A, 1, "1A"},
        {0xFF00, 6, "00FF00"},
        {0xFFFFFFFFFFFFFFFFull, 4, "FFFFFFFFFFFFFFFF"},
        {0x7FF6C0DE0000ull, 16, "00007FF6C0DE0000"},
        {5, 0, "5"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex_digits(c.value, c.min_digits), c.expected);
}

}  // namespace
}  // namespace trevn::kit
