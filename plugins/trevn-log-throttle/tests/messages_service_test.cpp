// The service's rules on a table of the test's own, and its table as registered.
#include "messages_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/trevn-game/tests/allocation_hook.h"

namespace log_throttle {
namespace {

// The size is a literal, so a change to the table's layout fails here instead of passing
// unnoticed.
TEST(MessagesService, TheTableAndItsSlots) {
    const TrevnLogThrottleMessagesApi& api = messages_api();
    EXPECT_EQ(api.size, 32u);
    EXPECT_NE(api.start_counting, nullptr);
    EXPECT_NE(api.totals, nullptr);
    EXPECT_NE(api.rows, nullptr);
}

TEST(MessagesService, TotalsBeforeAndAfterCountingStarts) {
    MessageTable table;
    TrevnLogThrottleTotals totals{};
    EXPECT_EQ(totals_of(table, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    // One byte less than the 56 the structure needs.
    totals.size = 55;
    EXPECT_EQ(totals_of(table, &totals), TREVN_ERROR_INVALID_ARGUMENT);
    // Filled with a nonzero pattern, so the zeros expected below must have been written by the
    // call. The size is set afterwards because the fill overwrites it.
    std::memset(&totals, 0xAB, sizeof totals);
    totals.size = sizeof totals;
    ASSERT_EQ(totals_of(table, &totals), TREVN_OK);
    EXPECT_EQ(totals.size, 56u);
    EXPECT_EQ(totals.counting, 0u);
    EXPECT_EQ(totals.lines, 0u);
    EXPECT_EQ(totals.start_tick, 0u);
    EXPECT_EQ(totals.lines_not_counted, 0u);

    EXPECT_EQ(start_counting_of(table, 777), TREVN_OK);
    table.add_line("error.log", "a.cpp", 1, "x", false);
    table.add_line("error.log", "a.cpp", 1, "x", true);
    ASSERT_EQ(totals_of(table, &totals), TREVN_OK);
    EXPECT_EQ(totals.counting, 1u);
    EXPECT_EQ(totals.start_tick, 777u);
    EXPECT_EQ(totals.lines, 2u);
    EXPECT_EQ(totals.distinct_messages, 1u);
    EXPECT_EQ(totals.lines_written, 1u);
    EXPECT_EQ(totals.lines_only_counted, 1u);
}

// Covers the argument checks first, then paging with rows larger than the structure, then asking
// only for changes.
TEST(MessagesService, RowsRefuseBadArgumentsAndPageThroughTheTable) {
    MessageTable table;
    // Starting both outputs at 99 shows whether the call wrote them.
    uint32_t count = 99;
    uint64_t next = 99;
    TrevnLogThrottleRow row{};
    // Before counting: no rows, next at from.
    EXPECT_EQ(rows_of(table, 4, 0, &row, 1, 64, &count, &next), TREVN_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(next, 4u);

    table.start_counting(1);
    for (int i = 0; i < 5; ++i) {
        // Message i gets stamp i + 1; only the last one, i == 4, is counted without being written.
        table.add_line("error.log", "C:/src/a.cpp", i, "message " + std::to_string(i), i == 4);
    }
    // A row size of 63 is one byte too small. A null row pointer is refused when there is room for
    // one row, but accepted below with room for none.
    EXPECT_EQ(rows_of(table, 0, 0, &row, 1, 63, &count, &next), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(rows_of(table, 0, 0, nullptr, 1, 64, &count, &next), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(rows_of(table, 0, 0, &row, 1, 64, nullptr, &next), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(rows_of(table, 0, 0, &row, 1, 64, &count, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(rows_of(table, 0, 0, nullptr, 0, 64, &count, &next), TREVN_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(next, 0u);

    // Rows of 80 bytes, two at a time: the bytes past a row are zeroed.
    constexpr uint32_t kRowSize = 80;
    // The fill is nonzero, so a zero past the end of a row proves that the call cleared it.
    std::vector<unsigned char> buffer(2 * kRowSize, 0xCD);
    auto* rows = reinterpret_cast<TrevnLogThrottleRow*>(buffer.data());
    std::vector<std::string> seen;
    uint64_t from = 0;
    do {
        ASSERT_EQ(rows_of(table, from, 0, rows, 2, kRowSize, &count, &next), TREVN_OK);
        for (uint32_t i = 0; i < count; ++i) {
            TrevnLogThrottleRow got;
            // Rows lie kRowSize bytes apart, so rows[1] would point into the tail of the first
            // row. Copying from the computed offset finds the right one.
            std::memcpy(&got, buffer.data() + i * kRowSize, sizeof got);
            seen.push_back(std::to_string(got.index) + " " + got.log_name + " " + got.source_file +
                           ":" + std::to_string(got.line) + " " + got.message + " w" +
                           std::to_string(got.written) + " c" + std::to_string(got.only_counted) +
                           " @" + std::to_string(got.change_stamp));
            EXPECT_EQ(got.reserved, 0u);
            for (uint32_t b = sizeof got; b < kRowSize; ++b) {
                EXPECT_EQ(buffer[i * kRowSize + b], 0) << b;
            }
        }
        // The pages start at 0, 2 and 4 and hold 2, 2 and 1 rows; a page that is not full ends the
        // loop.
        from = next;
    } while (count == 2);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "0 error.log a.cpp:0 message 0 w1 c0 @1",
                        "1 error.log a.cpp:1 message 1 w1 c0 @2",
                        "2 error.log a.cpp:2 message 2 w1 c0 @3",
                        "3 error.log a.cpp:3 message 3 w1 c0 @4",
                        "4 error.log a.cpp:4 message 4 w0 c1 @5",
                    }));
    // Following changes: only the rows changed after the lines counter read before.
    table.add_line("error.log", "a.cpp", 2, "message 2", false);
    // Five lines had been counted, so 5 is the value to follow from. The sixth line gave row 2
    // stamp 6.
    ASSERT_EQ(rows_of(table, 0, 5, rows, 2, kRowSize, &count, &next), TREVN_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(rows[0].index, 2u);
    EXPECT_EQ(rows[0].written, 2u);
    // The next index lies past all the rows looked at, not just past the one returned.
    EXPECT_EQ(next, 5u);
}

TEST(MessagesService, RowsAnswerOutOfMemoryWithNoRows) {
    MessageTable table;
    table.start_counting(1);
    table.add_line("error.log", "a.cpp", 1, "x", false);
    TrevnLogThrottleRow rows[4];
    EXPECT_TRUE(
        trevn_game::testing::answers_each_allocation_failure(TREVN_ERROR_OUT_OF_MEMORY, [&] {
            uint32_t count = 99;
            uint64_t next = 0;
            const TrevnResult answer = rows_of(table, 0, 0, rows, 4, 64, &count, &next);
            // A failed call must also set the count to 0, so that a caller never reads rows that
            // were not filled. Any other outcome becomes an error the helper does not expect.
            if (answer == TREVN_ERROR_OUT_OF_MEMORY && count != 0) return TREVN_ERROR_INTERNAL;
            if (answer == TREVN_OK && count != 1) return TREVN_ERROR_INTERNAL;
            return answer;
        }));
}

// Rows hand out pointers to the table's texts, so those texts must keep their addresses while the
// table grows.
TEST(MessagesService, TheTextsOfARowStayWhereTheyWere) {
    MessageTable table;
    table.start_counting(1);
    table.add_line("error.log", "a.cpp", 1, "short", false);
    // A short string may be stored inside the string object and a long one on the heap; moving the
    // object would break the pointer to the short one.
    table.add_line("error.log", "a.cpp", 2, std::string(100, 'l'), false);
    TrevnLogThrottleRow first[2];
    uint32_t count = 0;
    uint64_t next = 0;
    ASSERT_EQ(rows_of(table, 0, 0, first, 2, 64, &count, &next), TREVN_OK);
    // Enough new rows to make the storage grow, yet below the limit of 32768, so each gets a row.
    for (int i = 0; i < 20000; ++i) {
        table.add_line("error.log", "a.cpp", 3, std::to_string(i), false);
    }
    TrevnLogThrottleRow again[2];
    ASSERT_EQ(rows_of(table, 0, 0, again, 2, 64, &count, &next), TREVN_OK);
    for (int i = 0; i < 2; ++i) {
        // Both sides are character pointers, so this compares addresses, not texts.
        EXPECT_EQ(again[i].message, first[i].message);
        EXPECT_EQ(again[i].log_name, first[i].log_name);
        EXPECT_EQ(again[i].source_file, first[i].source_file);
    }
    // Read through the pointers taken before the growth.
    EXPECT_STREQ(first[0].message, "short");
    EXPECT_EQ(std::string(first[1].message), std::string(100, 'l'));
}

}  // namespace
}  // namespace log_throttle
