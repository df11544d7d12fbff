/*
 * Checks trevn::format with two tables: one of finished results compared with expected text, one
 * of format strings that must raise FormatError. The first table calls format while it is being
 * built, so an exception there ends the test before a single comparison.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "trevn/trevn.hpp"

namespace trevn {
namespace {

TEST(Format, FillsPlaceholdersLikeTheStandardLibrary) {
    int value = 5;
    // Five zero bytes follow the letters; the expected "abc" shows that text ends at the first
    // zero, not at the array's size.
    const char array[8] = "abc";
    struct Case {
        std::string got;
        const char* expected;
    };
    // In "{{}} {{{}}}" doubled braces become single ones and the inner {} takes 7, giving "{}
    // {7}". Surplus arguments are ignored, and braces inside an argument are not read as
    // placeholders.
    const Case cases[] = {
        {trevn::format("plain"), "plain"},
        {trevn::format(""), ""},
        {trevn::format("{}{}", "a", std::string("b")), "ab"},
        {trevn::format("[{}]", std::string_view("view")), "[view]"},
        {trevn::format("{}", array), "abc"},
        {trevn::format("{} {}", true, false), "true false"},
        {trevn::format("{}", 'x'), "x"},
        {trevn::format("{} {}", -42, 42u), "-42 42"},
        {trevn::format("{}", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {trevn::format("{}", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {trevn::format("{}", uint8_t{200}), "200"},
        {trevn::format("{} {} {}", 1.0, 0.1, 2.5f), "1 0.1 2.5"},
        {trevn::format("{}", 1e300), "1e+300"},
        {trevn::format("{}", reinterpret_cast<void*>(0x7FF6ABCDEF)), "0x7ff6abcdef"},
        {trevn::format("{}", static_cast<const void*>(nullptr)), "0x0"},
        {trevn::format("{}", nullptr), "0x0"},
        {trevn::format("{}", static_cast<void*>(&value)).substr(0, 2), "0x"},
        {trevn::format("{{}} {{{}}}", 7), "{} {7}"},
        {trevn::format("{} left", 1, 2), "1 left"},
        {trevn::format("{}", "{}"), "{}"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, ThrowsForWhatItCannotRead) {
    // The type matters: a bare nullptr prints as 0x0, while a null const char* is refused as text.
    const char* null_text = nullptr;
    struct Case {
        const char* text;
        int arguments;
    };
    const Case cases[] = {
        {"{", 1},  {"}", 1},     {"{x}", 1}, {"{0}", 1}, {"{:x}", 1}, {"{} {}", 1},
        {"{}", 0}, {"a { b", 1}, {"{}}", 1}, {"{{}", 1}, {"{ }", 1},
    };
    for (const Case& c : cases) {
        // The argument count is fixed at compile time, so the table can only choose between two
        // written calls.
        if (c.arguments == 0) {
            EXPECT_THROW(trevn::format(c.text), FormatError) << c.text;
        } else {
            EXPECT_THROW(trevn::format(c.text, 1), FormatError) << c.text;
        }
    }
    EXPECT_THROW(trevn::format("{}", null_text), FormatError);
}

}  // namespace
}  // namespace trevn
