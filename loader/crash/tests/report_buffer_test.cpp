/*
 * Pins down the text primitives crash reports are written with: formatted pieces, a fixed buffer
 * that cuts off what does not fit, JSON string escaping and in-place UTF-8 repair. Formatting is
 * compared with what snprintf gives for the same arguments, while the other tests spell out their
 * expected bytes. Each case writes into storage owned by the test and reads the result back by its
 * length.
 */
#include "loader/crash/report_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loader/crash/utf8_repair.h"

namespace trevn {
namespace {

// Goes by length, not by a terminator: a full buffer may have no room for one.
std::string text_of(const ReportBuffer& buffer) {
    return std::string(buffer.data, buffer.length);
}

// The pieces crash reports format, against the C runtime's printf.
TEST(ReportPiece, FormatsAsPrintfDoes) {
    std::vector<char> storage(4096);
    const auto check = [&](const std::string& expected, auto&&... arguments) {
        // Starts again at length 0 over the same storage, so no case sees text from the one
        // before.
        ReportBuffer buffer{storage.data(), storage.size(), 0};
        append_format(buffer, arguments...);
        EXPECT_EQ(text_of(buffer), expected);
    };
    char expected[256];
    const auto c = [&](auto&&... arguments) {
        std::snprintf(expected, sizeof expected, arguments...);
        return std::string(expected);
    };
    check(c("%s+0x%llX", "eu4.exe", 0x1A2Bull), "%s+0x%llX", "eu4.exe", 0x1A2Bull);
    check(c("0x%08lX", 0xC0000005ul), "0x%08lX", 0xC0000005ul);
    check(c("0x%08lX", 0x5ul), "0x%08lX", 0x5ul);
    check(c("0x%lX", 0x246ul), "0x%lX", 0x246ul);
    check(c("  %-3s 0x%016llX", "r8", 0xFFull), "  %-3s 0x%016llX", "r8", 0xFFull);
    check(c("  %-3s 0x%016llX", "rax", ~0ull), "  %-3s 0x%016llX", "rax", ~0ull);
    // The width is a minimum: 3 is padded to two places, while 123 keeps all its digits.
    check(c("  #%-2zu ", size_t{3}), "  #%-2zu ", size_t{3});
    check(c("  #%-2zu ", size_t{123}), "  #%-2zu ", size_t{123});
    check(c("%04u-%02u-%02uT%02u:%02u:%02u", 2024u, 3u, 5u, 7u, 0u, 59u),
          "%04u-%02u-%02uT%02u:%02u:%02u", 2024u, 3u, 5u, 7u, 0u, 59u);
    check(c("%lu %u %zu %llu", 4294967295ul, 0u, size_t{17}, 18446744073709551615ull),
          "%lu %u %zu %llu", 4294967295ul, 0u, size_t{17}, 18446744073709551615ull);
    // The lowest int, whose negation does not fit in an int; written as a subtraction because
    // 2147483648 is not an int literal.
    check(c(" and %d more", -2147483647 - 1), " and %d more", -2147483647 - 1);
    check(c("%5d|%-5d|%05d", -42, 42, -42), "%5d|%-5d|%05d", -42, 42, -42);
    check(c("100%% %s", ""), "100%% %s", "");
    // Mostly values at or near a rounding tie. 0.35 is stored slightly below its decimal value,
    // yet 0.35 * 10 gives exactly 3.5, so scaling before rounding can differ from printf.
    for (double value :
         {0.0, 0.04, 0.05, 0.15, 0.25, 0.35, 1.95, 2.5, 12.349999, 12345.678, -3.25, 1e12 + 0.05}) {
        SCOPED_TRACE(value);
        check(c("%.1f s", value), "%.1f s", value);
    }
}

TEST(ReportPiece, HoldsAtMost511Bytes) {
    const std::string long_text(600, 'x');
    std::vector<char> storage(2048);
    ReportBuffer buffer{storage.data(), storage.size(), 0};
    append_format(buffer, "[%s]", long_text.c_str());
    // The opening bracket and 510 letters make 511 bytes; the storage has room for more, so the
    // limit is the piece's own.
    EXPECT_EQ(text_of(buffer), "[" + std::string(510, 'x'));
}

TEST(ReportBuffer, KeepsWhatFitsAndDropsTheRest) {
    char storage[8];
    ReportBuffer buffer = buffer_over(storage);
    append(buffer, "abcde");
    // Five bytes are taken, so only 123 of this number fits, and the next append adds nothing.
    append_format(buffer, "%d", 12345);
    append(buffer, "more");
    EXPECT_EQ(text_of(buffer), "abcde123");
    EXPECT_EQ(buffer.length, 8u);
}

TEST(ReportBuffer, WritesJsonStrings) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\tb\"c\\d", "\"a\\tb\\\"c\\\\d\""},
        {"line\r\nnext", "\"line\\r\\nnext\""},
        {std::string("\x01\x1F\0", 3), "\"\\u0001\\u001F\\u0000\""},
        {"caf\xC3\xA9 \x7F", "\"caf\xC3\xA9 \x7F\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        std::vector<char> storage(256);
        ReportBuffer buffer{storage.data(), storage.size(), 0};
        // The length is passed separately, so a zero byte inside the text is escaped instead of
        // ending it.
        append_json_string(buffer, c.text.data(), c.text.size());
        EXPECT_EQ(text_of(buffer), c.json);
    }
}

TEST(Utf8Repair, ReplacesEveryByteThatStartsNoValidSequence) {
    struct Case {
        std::string text;
        std::string repaired;
    };
    const Case cases[] = {
        {"version.dll", "version.dll"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\xC0\x41", "?A"},            // overlong lead byte
        {"a\x80z", "a?z"},             // lone continuation byte
        {"\xE2\x82", "??"},            // cut short at the end
        {"\xE2\x82z", "??z"},          // cut short before a letter
        {"\xED\xA0\x80", "???"},       // surrogate
        {"\xE0\x80\x80", "???"},       // overlong three-byte form
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
        {"\xF5\xFF", "??"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // Works in place, one question mark for each bad byte, so the size stays the same. In E2
        // 82 z both bytes of the broken sequence are replaced and the z is kept.
        repair_utf8(text.data(), text.size());
        EXPECT_EQ(text, c.repaired);
    }
}

}  // namespace
}  // namespace trevn
