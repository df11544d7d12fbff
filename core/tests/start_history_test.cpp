/*
 * Tests how the count of unfinished starts is read from its marker file, and how that count
 * decides on safe mode and on the crash reports passed to planning. The files are real ones in
 * temporary folders. The last test covers the lookup of a plugin by id in a finished plan.
 */
#include "core/plan/start_history.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "core/tests/temp_folder.h"

namespace {

using trevn::test::TempFolder;

// Safe mode begins at a count of 2, and a count above 1000 is held at 1000. A missing, empty or
// non-numeric marker counts as 0.
TEST(StartHistory, MarkerTable) {
    const struct {
        const char* text;  // null: no file
        std::uint32_t count;
        bool safe_mode;
    } cases[] = {
        {nullptr, 0, false},     {"1\n", 1, false},         {"2", 2, true},
        {"12345", 1000, true},   {"x2", 0, false},          {"", 0, false},
        {"1000\n", 1000, true},  {"999999999999999", 1000, true},
        // Only 15 bytes are read: the 16th digit is never seen.
        {"000000000000001" "9", 1, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::filesystem::path marker = folder / L"unfinished-starts.txt";
        if (c.text != nullptr) folder.write(L"unfinished-starts.txt", c.text);
        const trevn::UnfinishedStarts read = trevn::read_unfinished_starts(marker);
        EXPECT_EQ(read.count, c.count) << (c.text ? c.text : "(none)");
        EXPECT_EQ(read.safe_mode, c.safe_mode) << (c.text ? c.text : "(none)");
    }
}

std::string crash_report(bool before_ready) {
    return std::string("{\n  \"summary\": \"s\",\n  \"before_game_ready\": ") +
           (before_ready ? "true" : "false") + "\n}\n";
}

TEST(StartHistory, SafeModeReadsAtMostThatManyCrashReports) {
    // Three reports are on disk but the count is 2, so two are taken. With a count of 1 there is
    // no safe mode, and no report is read into the conditions.
    TempFolder trevn;
    for (const wchar_t* name : {L"crashes/a.json", L"crashes/b.json", L"crashes/c.json"}) {
        trevn.write(name, crash_report(true));
    }
    trevn.write(L"data/trevn/unfinished-starts.txt", "2\n");
    trevn::StartHistory history = trevn::read_start_history(trevn.path());
    EXPECT_EQ(history.unfinished_starts, 2u);
    EXPECT_TRUE(history.safe_mode);
    EXPECT_TRUE(history.conditions.safe_mode);
    EXPECT_EQ(history.conditions.crashes.size(), 2u);
    EXPECT_EQ(history.conditions.plugin_api, 2);

    trevn.write(L"data/trevn/unfinished-starts.txt", "1\n");
    history = trevn::read_start_history(trevn.path());
    EXPECT_FALSE(history.conditions.safe_mode);
    EXPECT_TRUE(history.conditions.crashes.empty());
}

TEST(StartHistory, MarkerHeldByTheLoaderIsStillRead) {
    TempFolder folder;
    const std::filesystem::path marker = folder.write(L"unfinished-starts.txt", "3\n");
    // The holder has write and delete access, so Windows lets a second open succeed just when the
    // reader also shares writing and deleting.
    const HANDLE held = CreateFileW(marker.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // An EXPECT, so the handle is closed even when the count is wrong.
    EXPECT_EQ(trevn::read_unfinished_starts(marker).count, 3u);
    CloseHandle(held);
}

TEST(StartPlanFind, FirstListWins) {
    trevn::StartPlan plan;
    trevn::PlannedPlugin loads;
    loads.id = "a";
    loads.local_index = 0;
    // Both entries have the id "a", and local_index tells which one was found: the one in load,
    // although skipped is filled too.
    trevn::PlannedPlugin skipped = loads;
    skipped.local_index = 1;
    trevn::PlannedPlugin other;
    other.id = "b";
    plan.skipped = {other, skipped};
    plan.load = {loads};
    ASSERT_NE(plan.find("a"), nullptr);
    EXPECT_EQ(plan.find("a")->local_index, 0);
    // find returns a pointer into the plan's own list, not to a copy. Ids are matched with their
    // case, so "A" finds nothing.
    EXPECT_EQ(plan.find("b"), &plan.skipped[0]);
    EXPECT_EQ(plan.find("A"), nullptr);
    EXPECT_EQ(plan.find("c"), nullptr);
}

}  // namespace
