/*
 * Feeds log lines to a message table and reads them back as rows and totals. Lines from the same
 * place with the same received text share a row. Once counting has started, each line advances a
 * line counter, even when the full table has no row for it, and the counter's value becomes the
 * change stamp of the row touched. Readers pass an earlier counter value to get only the rows
 * changed since.
 */
#include "message_table.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "plugins/trevn-game/tests/allocation_hook.h"

namespace log_throttle {
namespace {

// Rows come from index 0 with no practical limit on their number. A row is returned only when its
// stamp is greater than since, so 0 returns them all.
std::vector<ChangedRow> all_rows(const MessageTable& table, uint64_t since = 0) {
    std::vector<ChangedRow> rows;
    table.changed_rows(0, since, UINT64_MAX, rows);
    return rows;
}

TEST(MessageTable, NothingIsCountedBeforeCountingStartsAndTheFirstStartHolds) {
    MessageTable table;
    table.add_line("error.log", "a.cpp", 1, "early", false);
    EXPECT_FALSE(table.counting());
    const MessageTotals before = table.totals();
    EXPECT_FALSE(before.counting);
    EXPECT_EQ(before.lines, 0u);
    std::vector<ChangedRow> rows;
    // Before counting, the returned next index is the one asked for, so a caller that polls does
    // not move past rows still to come.
    EXPECT_EQ(table.changed_rows(3, 0, 10, rows), 3u);
    EXPECT_TRUE(rows.empty());

    table.start_counting(5000);
    table.start_counting(9000);
    EXPECT_TRUE(table.counting());
    EXPECT_EQ(table.totals().start_tick, 5000u);
    EXPECT_TRUE(table.totals().counting);
}

TEST(MessageTable, RowsCountWrittenAndOnlyCountedLinesWithTheirChangeStamps) {
    MessageTable table;
    table.start_counting(1);
    for (int i = 0; i < 10; ++i) {
        table.add_line("error.log", "C:/src/a.cpp", 7, "first", i >= 8);
    }
    // Either kind of slash ends the folder part, and the trailing line break is dropped. This is
    // the 11th line, hence stamp 11.
    table.add_line("game.log", "C:\\src\\b.cpp", 9, "second\r\n", false);
    table.add_line("error.log", "a.cpp", 7, "first\n", true);  // the 12th line: row 0 again

    const std::vector<ChangedRow> rows = all_rows(table);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].index, 0u);
    EXPECT_EQ(rows[0].written, 8u);
    EXPECT_EQ(rows[0].only_counted, 3u);
    EXPECT_EQ(rows[0].change_stamp, 12u);
    EXPECT_EQ(rows[0].row->source_file, "a.cpp");
    EXPECT_EQ(rows[0].row->message, "first");
    EXPECT_EQ(rows[1].row->log_name, "game.log");
    EXPECT_EQ(rows[1].row->source_file, "b.cpp");
    EXPECT_EQ(rows[1].row->line, 9);
    EXPECT_EQ(rows[1].row->message, "second");
    EXPECT_EQ(rows[1].change_stamp, 11u);

    // Row 1 has stamp 11 and is left out, since the comparison is strict; row 0 with stamp 12
    // remains.
    EXPECT_EQ(all_rows(table, 11).size(), 1u);
    EXPECT_EQ(all_rows(table, 12).size(), 0u);

    const MessageTotals totals = table.totals();
    EXPECT_EQ(totals.lines, 12u);
    EXPECT_EQ(totals.distinct, 2u);
    EXPECT_EQ(totals.written, 9u);
    EXPECT_EQ(totals.only_counted, 3u);
    EXPECT_EQ(totals.not_counted, 0u);
}

TEST(MessageTable, TextThatIsNotUtf8IsShownAsWindows1252AndMatchedAsReceived) {
    MessageTable table;
    table.start_counting(1);
    table.add_line("error.log", "a.cpp", 1, "Caf\xE9 not found", false);
    table.add_line("error.log", "a.cpp", 1, "Caf\xE9 not found\r\n", true);
    const std::vector<ChangedRow> rows = all_rows(table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].row->message, "Caf\xC3\xA9 not found");
    EXPECT_EQ(rows[0].written + rows[0].only_counted, 2u);
    // The same text in UTF-8 is another message (its bytes differ).
    table.add_line("error.log", "a.cpp", 1, "Caf\xC3\xA9 not found", false);
    EXPECT_EQ(all_rows(table).size(), 2u);
    EXPECT_EQ(table.totals().not_counted, 0u);
}

TEST(MessageTable, CleanText) {
    struct Case {
        std::string in;
        std::string out;
    };
    // In the invalid texts each byte becomes a character of its own: in the cut-off case E2 gives
    // C3 A2 and 82 gives E2 80 9A. Bytes without a Windows-1252 character, such as 81, keep their
    // value as a code point (C2 81).
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\x80\x81\x8D\x8F\x90\x9D\x9F",
         "\xE2\x82\xAC\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\xC5\xB8"},
        {"\xC0\x80", "\xC3\x80\xE2\x82\xAC"},                              // overlong
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},                  // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},  // above U+10FFFF
        {"ok \xE2\x82", "ok \xC3\xA2\xE2\x80\x9A"},                        // cut off at the end
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(clean_text(c.in), c.out);
}

TEST(MessageTable, AFullTableKeepsCountingItsRowsOnly) {
    MessageTable table;
    table.start_counting(1);
    for (int i = 0; i < 32768; ++i) {
        table.add_line("error.log", "a.cpp", 1, "message " + std::to_string(i), false);
    }
    table.add_line("error.log", "a.cpp", 1, "the 32769th", false);
    table.add_line("error.log", "a.cpp", 1, "the 32769th", true);
    table.add_line("error.log", "a.cpp", 1, "message 0", true);
    const MessageTotals totals = table.totals();
    EXPECT_EQ(totals.distinct, 32768u);
    EXPECT_EQ(totals.not_counted, 2u);
    EXPECT_EQ(totals.lines, 32771u);
    std::vector<ChangedRow> first;
    table.changed_rows(0, 32770, 1, first);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].index, 0u);
    EXPECT_EQ(first[0].only_counted, 1u);
}

// A new message whose row cannot be made in full leaves no part of it behind.
TEST(MessageTable, AnAllocationFailureLeavesNoHalfRow) {
    MessageTable table;
    table.start_counting(1);
    table.add_line("error.log", "a.cpp", 1, "kept", false);
    uint64_t lines = 1;
    EXPECT_TRUE(
        trevn_game::testing::answers_each_allocation_failure(TREVN_ERROR_OUT_OF_MEMORY, [&] {
            // Raised before the call, because a line whose row fails to allocate still counts in
            // the totals as a line and as written.
            ++lines;
            try {
                table.add_line("error.log", "C:/src/b.cpp", 2, "Caf\xE9 not found", false);
                return TREVN_OK;
            } catch (const std::bad_alloc&) {
                // The checks allocate too, as all_rows fills a vector, so they must not take part
                // in the failures being tried.
                trevn_game::testing::AllocationsUncounted checking;
                const MessageTotals totals = table.totals();
                const bool intact = all_rows(table).size() == 1 && totals.distinct == 1 &&
                                    totals.lines == lines && totals.written == lines;
                return intact ? TREVN_ERROR_OUT_OF_MEMORY : TREVN_ERROR_INTERNAL;
            }
        }));
    const std::vector<ChangedRow> rows = all_rows(table);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].row->message, "Caf\xC3\xA9 not found");
    // Only the successful attempt reached the row, while the totals also hold the failed ones.
    EXPECT_EQ(rows[1].written, 1u);
    // The row matches the text as received.
    table.add_line("error.log", "b.cpp", 2, "Caf\xE9 not found", true);
    EXPECT_EQ(all_rows(table)[1].only_counted, 1u);
}

}  // namespace
}  // namespace log_throttle
