// The report's rows, the CSV text (byte for byte where the format is the point), the free
// file names and the replacing write.
#include "profile_report.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/tests/temp_folder.h"
#include "game_objects.h"

namespace script_profiler {
namespace {

using test::GameObjects;
using test::kClassWords;

// Follows a measured span from tick counts to the saved file: hand-made block totals, an owner
// index and the span's facts go through build_report, and report_csv turns the result into text
// that is compared exactly. The index here knows just the event and scripted trigger classes; the
// other words are zero, which means absent. Option blocks get their owner only if their event was
// looked up in the index before the report is built. The last tests cover field quoting, the
// choice of a free file name and the write through a temporary file.
OwnerClasses event_classes() {
    OwnerClasses classes{};
    classes[kEventClass] = kClassWords[kEventClass];
    classes[kScriptedTriggerClass] = kClassWords[kScriptedTriggerClass];
    return classes;
}

// A complete five-day span; tests change single fields of their own copy. At a million ticks a
// second, 4000 ticks print as 4.0000 ms.
ReportFacts facts() {
    ReportFacts f;
    f.status = SpanStatus::complete;
    f.first_day = "1444.11.12";
    f.last_day = "1444.11.16";
    f.days = 5;
    f.wall_seconds = 1.25;
    f.ticks_per_second = 1000000;  // a tick is a microsecond
    f.started = "2026-12-14T09:30:00";
    f.version = "1.27.0";
    f.build = "eu4-double-win64";
    return f;
}

// The second and third header lines as the report must write them, down to the line ends. A change
// to the report's wording or columns has to be made here too.
constexpr const char* kCommentAndColumns =
    "# Root blocks only (the outermost block on a thread), merged by owner and role; times "
    "summed over all threads, main_thread_ms is the part on the game's main thread. A trigger "
    "root inside an effect counts in both lists. scripted_trigger rows: every call of a "
    "scripted trigger by name, the outermost on its thread, also inside other blocks, so their "
    "time is in the trigger list too. caller_rva: for blocks without an owner, where eu4.exe "
    "called them.\n"
    "list,rank,owner,name,option,role,calls,total_ms,mean_us,max_us,main_thread_ms,caller_rva\n";

TEST(ProfileReport, ASpanWithoutCallsWritesTheThreeHeaderLines) {
    OwnerIndex index(event_classes());
    ReportFacts f = facts();
    // Status and multiplayer differ from the defaults, so the header is seen to follow the facts;
    // ironman stays unset and prints as 0.
    f.status = SpanStatus::interrupted_session;
    f.multiplayer = true;
    const Report report = build_report({}, index, f, true, true);
    EXPECT_EQ(report_csv(report),
              std::string("# format=1 plugin=trevn-script-profiler version=1.27.0 "
                          "build=eu4-double-win64 status=interrupted_session "
                          "started=2026-12-14T09:30:00 first_day=1444.11.12 "
                          "last_day=1444.11.16 days=5 wall_s=1.250 threads=0 root_calls=0 "
                          "nested_triggers=0 nested_effects=0 nested_scripted_triggers=0 "
                          "dropped_calls=0 multiplayer=1 ironman=0\n") +
                  kCommentAndColumns);
}

TEST(ProfileReport, RowsByOwnerOptionAndCallerInTheCsvAndMergedInTheWindow) {
    GameObjects memory;
    const std::uint64_t event = memory.object(2048, kClassWords[kEventClass]);
    memory.string(event + 32, "trevn_test.1");
    const std::uint64_t options = memory.array(event + layout::kEventOptions, 16);
    const std::uint64_t first = memory.object(256);
    const std::uint64_t second = memory.object(256);
    memory.put(options, first);
    memory.put(options + 8, second);
    const std::uint64_t scripted_a = memory.object(256, kClassWords[kScriptedTriggerClass]);
    const std::uint64_t scripted_b = memory.object(256, kClassWords[kScriptedTriggerClass]);
    // Two objects with the same name, which have to end up in one row. The comma and quotes in the
    // name also send it through the CSV quoting.
    memory.string(scripted_a + 104, "is, \"odd\"");
    memory.string(scripted_b + 104, "is, \"odd\"");
    // These two have no class word, so their blocks stay without an owner and can be told apart
    // only by their caller.
    const std::uint64_t loose = memory.object(64);
    const std::uint64_t loose2 = memory.object(64);

    MergedTotals merged;
    merged.threads = 2;
    merged.nested_triggers = 3;
    const auto block = [](std::uint64_t key, std::uint32_t list, std::uint64_t calls,
                          std::uint64_t ticks, std::uint32_t rva = 0) {
        MergedBlock b;
        b.key = key;
        b.list = list;
        b.calls = calls;
        b.total_ticks = ticks;
        // With the maximum set to the mean, both columns show the same number in each expected
        // row. The division needs calls above zero.
        b.max_ticks = ticks / calls;
        b.main_ticks = ticks / 2;
        b.caller_rva = rva;
        return b;
    };
    merged.blocks = {block(event + 384, 1, 2, 4000),  block(first + 80, 1, 1, 100),
                     block(second + 80, 1, 1, 300),   block(event + 64, 0, 4, 2000),
                     block(scripted_a + 1, 2, 1, 10), block(scripted_b + 1, 2, 3, 30),
                     block(loose, 0, 1, 50, 0x1A2B),  block(loose2, 0, 2, 60, 0xFF)};
    OwnerIndex index(event_classes());
    index.lookup(event + 64, 0, true);  // the event is expanded, its options registered
    const Report csv = build_report(merged, index, facts(), true, true);
    // All eight blocks count, the scripted trigger uses too: 2+1+1+4+1+3+1+2 = 15. The three
    // nested triggers are not added.
    EXPECT_EQ(csv.root_calls, 15u);
    // Rows rank by total time within their list, so option 2 with 300 ticks comes before option 1
    // with 100. The event's trigger row reads 2000 ticks as 2.0000 ms, and over 4 calls as 500 us
    // each. The two scripted triggers merge to 4 calls and 40 ticks.
    EXPECT_EQ(report_csv(csv).substr(report_csv(csv).find("list,rank")),
              std::string("list,rank,owner,name,option,role,calls,total_ms,mean_us,max_us,"
                          "main_thread_ms,caller_rva\n") +
                  "trigger,1,event,trevn_test.1,,trigger,4,2.0000,500.000,500.000,1.0000,\n"
                  "trigger,2,none,,,trigger,2,0.0600,30.000,30.000,0.0300,0xFF\n"
                  "trigger,3,none,,,trigger,1,0.0500,50.000,50.000,0.0250,0x1A2B\n"
                  "effect,1,event,trevn_test.1,,immediate,2,4.0000,2000.000,2000.000,2.0000,\n"
                  "effect,2,event_option,trevn_test.1,2,effect,1,0.3000,300.000,300.000,"
                  "0.1500,\n"
                  "effect,3,event_option,trevn_test.1,1,effect,1,0.1000,100.000,100.000,"
                  "0.0500,\n"
                  "scripted_trigger,1,scripted_trigger,\"is, \"\"odd\"\"\",,,4,0.0400,10.000,"
                  "10.000,0.0200,\n");
    // With false as the fourth argument, callers no longer separate rows: the two blocks without
    // an owner become one row of 1+2 = 3 calls beside the event's row.
    const Report window = build_report(merged, index, facts(), false, true);
    ASSERT_EQ(window.lists[0].size(), 2u);
    EXPECT_EQ(window.lists[0][1].owner_kind, OwnerKind::none);
    EXPECT_EQ(window.lists[0][1].calls, 3u);
    EXPECT_EQ(window.lists[0][1].role, "trigger");
}

TEST(ProfileReport, TimesAreZeroWithoutATickRate) {
    OwnerIndex index(event_classes());
    MergedTotals merged;
    MergedBlock block;
    block.key = 0x10000;
    block.calls = 1;
    block.total_ticks = 5;
    merged.blocks = {block};
    ReportFacts f = facts();
    // Dividing by this rate would give infinity or not-a-number in the CSV. The row has to stay,
    // with its call count and with zero times.
    f.ticks_per_second = 0;
    const std::string csv = report_csv(build_report(merged, index, f, true, false));
    EXPECT_NE(csv.find("trigger,1,none,,,trigger,1,0.0000,0.000,0.000,0.0000,0x0\n"),
              std::string::npos);
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* text;
        const char* field;
    };
    // A carriage return and a line feed each become one space, so a field cannot break its row;
    // the field is still quoted although the break is gone.
    const Case cases[] = {{"", ""},
                          {"plain name.1", "plain name.1"},
                          {"a,b", "\"a,b\""},
                          {"say \"hi\"", "\"say \"\"hi\"\"\""},
                          {"two\r\nlines", "\"two  lines\""},
                          {"end\n", "\"end \""}};
    for (const Case& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

TEST(CsvFile, NamesFromTheStartTimeAndFreeNamesUpTo99) {
    EXPECT_EQ(csv_file_name(2026, 3, 4, 5, 6, 7), "script_profile_2026-03-04_050607.csv");
    trevn::test::TempFolder temp;
    const std::wstring folder = temp.path().wstring();
    const std::wstring name = L"script_profile_2026-03-04_050607.csv";
    EXPECT_EQ(free_csv_name(folder, name), name);
    // The name has to exist on disk before the next call, since free_csv_name goes by what is in
    // the folder and reserves nothing.
    ASSERT_TRUE(write_file_replacing(folder + L"\\" + name, "one"));
    const std::wstring second = free_csv_name(folder, name);
    EXPECT_EQ(second, L"script_profile_2026-03-04_050607_2.csv");
    ASSERT_TRUE(write_file_replacing(folder + L"\\" + second, "two"));
    EXPECT_EQ(free_csv_name(folder, name), L"script_profile_2026-03-04_050607_3.csv");
    // Takes the remaining numbers with empty files; each stream is a temporary that closes at
    // once.
    for (int n = 3; n <= 99; ++n) {
        std::ofstream(temp.path() /
                      (L"script_profile_2026-03-04_050607_" + std::to_wstring(n) + L".csv"));
    }
    // With every number taken the search ends at _99 although that file exists, so a save under
    // this name replaces it.
    EXPECT_EQ(free_csv_name(folder, name), L"script_profile_2026-03-04_050607_99.csv");
    // A missing folder is free.
    EXPECT_EQ(free_csv_name(folder + L"\\missing", name), name);
    // A candidate that cannot be tested (access denied) is taken as it is: the walk does not
    // go on to "_99".
    const auto denied_from_2 = [](const std::wstring& path) {
        // Only the plain name is reported as existing; _2 is the first that cannot be tested, and
        // the search stops there.
        return path.ends_with(L"050607.csv") ? PathCheck::exists : PathCheck::unknown;
    };
    EXPECT_EQ(free_csv_name(folder, name, denied_from_2), L"script_profile_2026-03-04_050607_2.csv");
    const auto denied = [](const std::wstring&) { return PathCheck::unknown; };
    EXPECT_EQ(free_csv_name(folder, name, denied), name);
    EXPECT_EQ(check_path(folder + L"\\" + name), PathCheck::exists);
    EXPECT_EQ(check_path(folder + L"\\none.csv"), PathCheck::absent);
}

TEST(CsvFile, WritingMakesFoldersAndAFailedMoveLeavesTheTemporaryFile) {
    trevn::test::TempFolder temp;
    // Neither logs nor deep exists yet, so the first write has to create both folders.
    const std::wstring path = (temp.path() / L"logs" / L"deep" / L"out.csv").wstring();
    ASSERT_TRUE(write_file_replacing(path, "first"));
    // The target exists by now, so this move has to replace a file, not just create one.
    ASSERT_TRUE(write_file_replacing(path, "second"));
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "second");
    // A successful write moves the temporary file onto the target, so none is left beside it.
    EXPECT_FALSE(std::filesystem::exists(path + L".tmp"));
    // A folder where the file should go: the move fails, the .tmp stays.
    const std::filesystem::path blocked = temp.path() / L"blocked.csv";
    // A folder that is not empty cannot be replaced by moving a file onto it, which makes the last
    // step fail after the text was written.
    std::filesystem::create_directories(blocked / L"inside");
    EXPECT_FALSE(write_file_replacing(blocked.wstring(), "x"));
    // The text survives a failed move in the temporary file, beside the place it was meant for.
    EXPECT_TRUE(std::filesystem::exists(blocked.wstring() + L".tmp"));
}

}  // namespace
}  // namespace script_profiler
