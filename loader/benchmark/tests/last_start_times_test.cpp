// last-start.txt: read as leniently as the next start needs, and the boot comparison.
#include "loader/benchmark/last_start_times.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "loader/tests/test_support.h"

namespace trevn {
namespace {

TEST(LastStartTimes, FormatsWhatItReadsBack) {
    // The arguments are the entry time in 100-nanosecond units and the tick count in milliseconds.
    // One hour is 3600000 ms, times 10000 units per ms makes 36000000000, which is taken off the
    // entry time to give the boot time.
    const LastStartTimes times = last_start_times(133000000000000000ull, 3600000);
    EXPECT_EQ(times.boot_filetime, 133000000000000000ull - 36000000000ull);
    const std::string text = format_last_start(times);
    EXPECT_EQ(text,
              "# Written by Trevn at every start, for the start-up benchmark's cold-start "
              "labels.\nboot_filetime=132999964000000000\ntick_ms=3600000\n"
              "entry_filetime=133000000000000000\n");
    const std::optional<LastStartTimes> read = parse_last_start_text(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->boot_filetime, times.boot_filetime);
    EXPECT_EQ(read->tick_ms, times.tick_ms);
    EXPECT_EQ(read->entry_filetime, times.entry_filetime);
}

// Pins the parser's tolerance: key order, CRLF, unknown lines and a missing last newline do not
// matter, but a value counts only if its digits start right after the equals sign.
TEST(LastStartTimes, ReadsLenientlyButOnlyNumbersFromTheirFirstCharacter) {
    struct Case {
        std::string text;
        bool read;
        uint64_t tick_ms;  // when read
    };
    // The accepted rows show that digits are read up to the first other character (123abc gives
    // 123) and that the last readable duplicate wins. The largest 64-bit value is read, while one
    // more overflows and counts as no value. Without a usable tick_ms the whole text is refused,
    // even when both other keys are good.
    const Case cases[] = {
        {"tick_ms=5\nentry_filetime=7\nboot_filetime=6\n", true, 5},
        {"boot_filetime=6\r\ntick_ms=5\r\nentry_filetime=7\r\n", true, 5},
        {"x=1\nboot_filetime=6\n\nnoise\ntick_ms=5\nentry_filetime=7", true, 5},
        {"boot_filetime=6\ntick_ms=123abc\nentry_filetime=7\n", true, 123},
        {"boot_filetime=6\ntick_ms=1\ntick_ms=9\nentry_filetime=7\n", true, 9},
        // A value that is no number leaves the earlier one.
        {"boot_filetime=6\ntick_ms=4\ntick_ms=x\nentry_filetime=7\n", true, 4},
        {"boot_filetime=6\ntick_ms=18446744073709551615\nentry_filetime=7\n", true,
         18446744073709551615ull},
        {"boot_filetime=6\nentry_filetime=7\n", false, 0},
        {"boot_filetime=6\ntick_ms= 5\nentry_filetime=7\n", false, 0},
        {"boot_filetime=6\ntick_ms=+5\nentry_filetime=7\n", false, 0},
        {"boot_filetime=6\ntick_ms=-5\nentry_filetime=7\n", false, 0},
        {"boot_filetime=6\ntick_ms=\nentry_filetime=7\n", false, 0},
        {"boot_filetime=6\ntick_ms=18446744073709551616\nentry_filetime=7\n", false, 0},
        {"boot_filetime=6\n tick_ms=5\nentry_filetime=7\n", false, 0},
        {"boot_filetime=6\ntick_ms =5\nentry_filetime=7\n", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<LastStartTimes> read = parse_last_start_text(c.text);
        // An assertion, so a wrong outcome ends the test at that row and prints its text.
        ASSERT_EQ(read.has_value(), c.read) << c.text;
        if (read) {
            EXPECT_EQ(read->tick_ms, c.tick_ms) << c.text;
            // Each readable row holds 6 and 7 here, so damage to the tick_ms line must not disturb
            // its neighbours.
            EXPECT_EQ(read->boot_filetime, 6u);
            EXPECT_EQ(read->entry_filetime, 7u);
        }
    }
}

TEST(LastStartTimes, AFileThatIsMissingOrOfAnyBytesGivesAtMostValues) {
    test::TempFolder folder;
    EXPECT_FALSE(parse_last_start(folder.path / L"last-start.txt").has_value());
    // A folder in place of a file must also give no value.
    EXPECT_FALSE(parse_last_start(folder.path).has_value());
    const std::string good = format_last_start(last_start_times(1000000000, 10));
    // A fixed seed repeats the same damage from run to run, so a failing round can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            const size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0:
                    bytes[at] = static_cast<char>(random());
                    break;
                case 1:
                    // Erasing past the end is cut off at the end of the string, so a position near
                    // the end is fine.
                    bytes.erase(at, 1 + random() % 4);
                    break;
                default:
                    bytes.insert(at, std::string(1 + random() % 40, static_cast<char>(random())));
            }
            // The next change takes a remainder by the size, which must not be zero.
            if (bytes.empty()) bytes = "=";
        }
        test::write_file(folder.path / L"last-start.txt", bytes);
        (void)parse_last_start(folder.path / L"last-start.txt");
    }
    // A mebibyte of nines without a key, then an empty key: long input that still holds none of
    // the needed values.
    test::write_file(folder.path / L"last-start.txt", std::string(1 << 20, '9') + "\n=");
    EXPECT_FALSE(parse_last_start(folder.path / L"last-start.txt").has_value());
}

TEST(LastStartTimes, FirstStartSinceBoot) {
    const uint64_t second = 10000000;  // in 100-nanosecond units
    // Boot at 500 s and tick count 1000 are what the rows vary against.
    const LastStartTimes previous{500 * second, 1000, 600 * second};
    struct Case {
        LastStartTimes current;
        bool first;
    };
    // Boot times 119 s away on either side (619, 381) are the same boot, 121 s away (621, 379) a
    // new one. Those rows keep the tick count above 1000, so the boot time alone decides. An equal
    // tick count has not gone back.
    const Case cases[] = {
        {{500 * second, 2000, 0}, false},
        {{619 * second, 2000, 0}, false},
        {{381 * second, 2000, 0}, false},
        {{621 * second, 2000, 0}, true},
        {{379 * second, 2000, 0}, true},
        {{620 * second, 2000, 0}, false},  // exactly 120 s apart is the same boot
        {{500 * second, 999, 0}, true},    // the tick count went back
        {{500 * second, 1000, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_first_start_since_boot(previous, c.current), c.first)
            << c.current.boot_filetime << " " << c.current.tick_ms;
    }
}

}  // namespace
}  // namespace trevn
