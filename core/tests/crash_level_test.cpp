/*
 * Pins down the word and the number of each crash level. The words go through crash_level_word,
 * and the numbers are checked separately by casting.
 */
#include "core/formats/crash_level.h"

#include <gtest/gtest.h>

namespace {

using trevn::CrashLevel;

TEST(CrashLevel, Words) {
    struct Case {
        CrashLevel level;
        std::string_view word;
    };
    // The last two cases lie just outside the range 0 to 3, one on each side, and must give "?"
    // instead of a level's word.
    const Case cases[] = {
        {CrashLevel::no_plugin, "no_plugin"},
        {CrashLevel::plugin_on_stack, "plugin_on_stack"},
        {CrashLevel::in_plugin_change, "in_plugin_change"},
        {CrashLevel::in_plugin_code, "in_plugin_code"},
        {static_cast<CrashLevel>(4), "?"},
        {static_cast<CrashLevel>(-1), "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::crash_level_word(c.level), c.word) << static_cast<int>(c.level);
    }
    // The numbers are written into crash reports and read back by other builds.
    EXPECT_EQ(static_cast<int>(CrashLevel::no_plugin), 0);
    // Inserting or reordering enumerators would shift these values and change the meaning of
    // stored reports.
    EXPECT_EQ(static_cast<int>(CrashLevel::plugin_on_stack), 1);
    EXPECT_EQ(static_cast<int>(CrashLevel::in_plugin_change), 2);
    EXPECT_EQ(static_cast<int>(CrashLevel::in_plugin_code), 3);
}

}  // namespace
