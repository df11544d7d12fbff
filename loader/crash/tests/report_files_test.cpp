/*
 * Exercises the crash-report file functions on a real folder: opening by handle or by path,
 * choosing a report name, rewriting, pruning, reading the log tail and holding a pending minidump.
 * Each TestCapture brings the folder and a CrashFiles whose handles and names those functions fill
 * and share, so a test reads the result both from that struct and from disk. FakeClock::local
 * gives the same time on each call, which makes report names predictable and forces collisions.
 * Handles are closed before a step that needs the file free or gone.
 */
#include "loader/crash/report_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "loader/crash/tests/capture_fixture.h"

namespace trevn {
namespace {

using test::FakeClock;
using test::TestCapture;

// Windows checks sharing in both directions: an open also fails when its own share mode forbids
// access that another handle already has. Sharing everything keeps these opens from failing for
// that reason.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string base_name_of(const CrashFiles& files) {
    return utf8_from_wide(files.base_name);
}

TEST(OpenInFolder, CreatesAndOpensRelativeToTheFolderOrByPath) {
    struct Case {
        const char* route;
        bool through_handle;
    };
    for (const Case& c : {Case{"handle", true}, Case{"path", false}}) {
        SCOPED_TRACE(c.route);
        TestCapture capture;
        const CrashFiles& files = capture->files;
        ASSERT_NE(files.nt_create_file, nullptr);
        ASSERT_NE(files.crash_folder_handle, nullptr);
        // A null function pointer selects the path route. Folder handle and folder path are both
        // passed in either case, so the same expectations run against both routes.
        const NtCreateFileFn nt = c.through_handle ? files.nt_create_file : nullptr;
        // Starts at a value other than success, so the check for 0 below shows that open_in_folder
        // wrote the status itself.
        uint32_t status = 1;
        UniqueHandle created(open_in_folder(nt, files.crash_folder_handle, files.crash_folder,
                                            L"a.json", GENERIC_WRITE, FILE_SHARE_READ, kCreateNew,
                                            status));
        ASSERT_TRUE(created.valid());
        EXPECT_EQ(status, 0u);
        ASSERT_TRUE(write_all(created.get(), "abc", 3));
        // This handle shares reading but not writing. Left open, it would make the kOverwriteIf
        // open below fail with a sharing violation, since that one asks for write access.
        created.reset();
        EXPECT_EQ(test::read_file(capture.crashes() / L"a.json"), "abc");

        // Create-new on an existing name is told apart from other failures.
        EXPECT_EQ(open_in_folder(nt, files.crash_folder_handle, files.crash_folder, L"A.JSON",
                                 GENERIC_WRITE, FILE_SHARE_READ, kCreateNew, status),
                  nullptr);
        // The requested name differs from the existing a.json in case alone, so the collision also
        // shows that names are matched without regard to case on both routes.
        EXPECT_EQ(status, kStatusNameCollision);
        EXPECT_EQ(open_in_folder(nt, files.crash_folder_handle, files.crash_folder, L"missing.txt",
                                 GENERIC_READ, kShareAll, kOpenExisting, status),
                  nullptr);
        EXPECT_NE(status, 0u);
        EXPECT_NE(status, kStatusNameCollision);

        // Here an existing name is no error: the file is opened and emptied. The three bytes
        // written earlier must be gone although nothing is written through this handle.
        UniqueHandle replaced(open_in_folder(nt, files.crash_folder_handle, files.crash_folder,
                                             L"a.json", GENERIC_WRITE, FILE_SHARE_READ,
                                             kOverwriteIf, status));
        ASSERT_TRUE(replaced.valid());
        replaced.reset();
        EXPECT_EQ(test::read_file(capture.crashes() / L"a.json"), "");
    }
}

// The clock stands still, so each call finds the names of the calls before it taken. The first
// gets the bare time, the second \"-2\" and the ninth \"-9\"; a tenth has no suffix left and must
// return false with null handles and an empty base name.
TEST(CrashReportName, TakesSuffixesTwoToNineThenWritesNothing) {
    TestCapture capture;
    CrashFiles& files = capture->files;
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(crash_report_name(files, FakeClock::local));
        EXPECT_NE(files.json, nullptr);
        EXPECT_NE(files.text, nullptr);
        names.push_back(base_name_of(files));
        // Closing releases the handles but leaves both files on disk. That is what makes the next
        // call collide, and it frees the handle fields before they are filled again.
        close_report_files(files);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "2026-03-14_09-05-07", "2026-03-14_09-05-07-2", "2026-03-14_09-05-07-3",
                  "2026-03-14_09-05-07-4", "2026-03-14_09-05-07-5", "2026-03-14_09-05-07-6",
                  "2026-03-14_09-05-07-7", "2026-03-14_09-05-07-8", "2026-03-14_09-05-07-9"}));
    // Nine reports of two files each make 18. The list is kept to show that the failed call
    // neither adds a file nor removes one.
    const std::vector<std::string> before = test::file_names(capture.crashes());
    EXPECT_EQ(before.size(), 18u);
    EXPECT_FALSE(crash_report_name(files, FakeClock::local));
    EXPECT_EQ(files.json, nullptr);
    EXPECT_EQ(files.text, nullptr);
    EXPECT_STREQ(files.base_name, L"");
    EXPECT_EQ(test::file_names(capture.crashes()), before);
}

TEST(CrashReportName, WritesJsonOnlyWhenTheTextCannotBeCreated) {
    TestCapture capture;
    // A directory takes the .txt name, so that file cannot be created while the .json name is
    // still free. The call must still succeed, with a null text handle that later code has to
    // expect.
    std::filesystem::create_directories(capture.crashes() / L"2026-03-14_09-05-07.txt");
    ASSERT_TRUE(crash_report_name(capture->files, FakeClock::local));
    EXPECT_NE(capture->files.json, nullptr);
    EXPECT_EQ(capture->files.text, nullptr);
}

TEST(CrashReportName, WithoutTheFolderCreatesNothing) {
    TestCapture capture;
    CrashFiles& files = capture->files;
    // The handle is closed first because an open one can keep the folder from being removed.
    // Setting the field to null stops later code from using or closing the stale value.
    CloseHandle(files.crash_folder_handle);
    files.crash_folder_handle = nullptr;
    std::filesystem::remove_all(capture.crashes());
    EXPECT_FALSE(crash_report_name(files, FakeClock::local));
    EXPECT_FALSE(std::filesystem::exists(capture.crashes()));
}

TEST(RewriteFile, ReplacesTheWholeContent) {
    TestCapture capture;
    CrashFiles& files = capture->files;
    ASSERT_TRUE(crash_report_name(files, FakeClock::local));
    // base_name is filled by crash_report_name, so this path can be built only after that call.
    const std::filesystem::path json =
        capture.crashes() / (files.base_name + std::wstring(L".json"));
    const std::string longer(1000, 'x');
    rewrite_file(files.json, longer.data(), longer.size());
    // Five bytes over a thousand: if the file were not cut to the new length, 995 of the old
    // characters would follow \"short\". The handle stays open throughout, so the read below also
    // needs it to share reading.
    rewrite_file(files.json, "short", 5);
    EXPECT_EQ(test::read_file(json), "short");
    rewrite_file(files.json, "", 0);
    EXPECT_EQ(test::read_file(json), "");
    // A null handle must be accepted quietly, since a report can lack one of its files.
    rewrite_file(nullptr, "ignored", 7);
}

// A report's files with a given creation time (FILETIME units).
void make_report(const std::filesystem::path& folder, const std::string& name, uint64_t created) {
    for (const char* extension : {".json", ".txt", ".dmp"}) {
        const std::filesystem::path path = folder / wide_from_utf8(name + extension);
        test::write_file(path, name);
        // Only the .json gets the chosen creation time; the other two keep the time at which they
        // were made. The expected result therefore holds only if a report's age is taken from its
        // .json.
        if (std::string(extension) != ".json") continue;
        UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // FILETIME holds the 64-bit count as two 32-bit halves, low half first.
        FILETIME time{static_cast<DWORD>(created), static_cast<DWORD>(created >> 32)};
        SetFileTime(file.get(), &time, nullptr, nullptr);
    }
}

TEST(PruneCrashReports, KeepsTheTenNewestByCreationTime) {
    TestCapture capture;
    // Made one after the other; their names run the other way, so the name cannot decide.
    const uint64_t first = 133000000000000000;
    // Report i is created i seconds after the first, as 10,000,000 units of 100 ns are one second.
    // Its name ends in 59 - i, so the oldest ends in 59 and the newest in 48. Pruning twelve to
    // ten must remove 59 and 58, which sorting by name would have kept.
    std::vector<std::string> kept;
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "2026-01-01_00-00-%02d", 59 - i);
        make_report(capture.crashes(), name, first + static_cast<uint64_t>(i) * 10000000);
        if (i >= 2) {
            for (const char* extension : {".dmp", ".json", ".txt"})
                kept.push_back(name + std::string(extension));
        }
    }
    prune_crash_reports(capture->files, kKeptCrashReports);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::file_names(capture.crashes()), kept);
}

TEST(PruneCrashReports, ConsidersAtMost128Reports) {
    TestCapture capture;
    for (int i = 0; i < 130; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "report-%03d", i);
        test::write_file(capture.crashes() / wide_from_utf8(name + std::string(".json")), "{}");
    }
    prune_crash_reports(capture->files, kKeptCrashReports);
    // Of 130 reports, 128 are looked at, ten of those are kept and 118 deleted. The two beyond the
    // limit stay untouched, which gives 10 + 2 = 12 files. These reports have no .txt or .dmp, so
    // the missing files must not stop the pruning.
    EXPECT_EQ(test::file_names(capture.crashes()).size(), 12u);
}

TEST(ListedBefore, PutsTheNewestFirstAndTheGreaterNameOnEqualTimes) {
    struct Case {
        const wchar_t* a;
        uint64_t a_created;
        const wchar_t* b;
        uint64_t b_created;
        bool a_first;
    };
    // The first four rows are two pairs with the sides swapped, so the order has to be consistent
    // both ways. With equal times the suffixed name counts as greater and goes first. The last row
    // compares equal reports and must give false, as std::sort requires of its comparison.
    const Case cases[] = {
        {L"2026-01-01_00-00-00", 20, L"2026-01-01_00-00-01", 10, true},
        {L"2026-01-01_00-00-01", 10, L"2026-01-01_00-00-00", 20, false},
        {L"2026-01-01_00-00-00-2", 10, L"2026-01-01_00-00-00", 10, true},
        {L"2026-01-01_00-00-00", 10, L"2026-01-01_00-00-00-2", 10, false},
        {L"b", 10, L"a", 10, true},
        {L"a", 10, L"a", 10, false},
    };
    for (const Case& c : cases) {
        ListedReport a, b;
        std::wcscpy(a.base_name, c.a);
        a.created = c.a_created;
        std::wcscpy(b.base_name, c.b);
        b.created = c.b_created;
        EXPECT_EQ(listed_before(a, b), c.a_first)
            << utf8_from_wide(c.a) << " " << utf8_from_wide(c.b);
    }
}

// "line 1\n" ... "line n\n".
std::string numbered_lines(int from, int to, const char* end = "\n") {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + end;
    return text;
}

TEST(ReadLogTail, GivesTheLastFortyFullLines) {
    const std::string long_line(300, 'y');
    std::string big;
    for (int i = 1; i <= 100; ++i) big += std::to_string(i) + long_line + "\r\n";
    // Takes the last kLogTailWindow bytes, then drops everything up to the first LF, because the
    // cut may fall inside a line. The expectation follows the constant, provided that the window
    // holds no more than forty full lines of about 304 bytes.
    const std::string window = big.substr(big.size() - kLogTailWindow);
    const std::string big_tail = window.substr(window.find('\n') + 1);
    std::string many_long;
    for (int i = 1; i <= 60; ++i) many_long += std::to_string(i) + std::string(100, 'z') + "\n";
    std::string forty_long;
    for (int i = 21; i <= 60; ++i) forty_long += std::to_string(i) + std::string(100, 'z') + "\n";
    // Three bytes of mark, kLogTailWindow - 9 letters and six bytes of ending add up to the window
    // exactly. The read then begins at the start of the file, so the first line is whole and must
    // be kept; only the mark goes.
    const std::string exact =
        "\xEF\xBB\xBF" + std::string(kLogTailWindow - 3 - 6, 'q') + "\nlast\n";

    struct Case {
        const char* what;
        std::string log;
        std::string tail;
    };
    const Case cases[] = {
        {"a short log with its byte-order mark", "\xEF\xBB\xBF" + numbered_lines(1, 10),
         numbered_lines(1, 10)},
        {"more than forty lines", numbered_lines(1, 50), numbered_lines(11, 50)},
        {"a last line without LF", numbered_lines(1, 50) + "open", numbered_lines(12, 50) + "open"},
        {"CR LF lines", numbered_lines(1, 45, "\r\n"), numbered_lines(6, 45, "\r\n")},
        {"larger than the window: its first line is partial", big, big_tail},
        {"larger than the window and more than forty lines", many_long, forty_long},
        {"a window without LF", std::string(kLogTailWindow + 10, 'w'), ""},
        {"exactly the window, from its start", exact, exact.substr(3)},
        {"a mark-like start past the first byte", "x\n\xEF\xBB\xBFy\n", "x\n\xEF\xBB\xBFy\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCapture capture(true);
        test::write_file(capture.log_file(), c.log);
        const LogTail tail = read_log_tail(capture->files);
        // An empty tail may come with a null pointer, which std::string must not be built from, so
        // an empty literal takes its place.
        EXPECT_EQ(std::string(tail.data == nullptr ? "" : tail.data, tail.length), c.tail);
    }
}

TEST(ReadLogTail, IsEmptyWithoutALog) {
    TestCapture without_log;
    EXPECT_EQ(read_log_tail(without_log->files).length, 0u);
    // Made like the captures in the test above, but no log is ever written to it, so the file
    // cannot be opened.
    TestCapture missing(true);
    EXPECT_EQ(read_log_tail(missing->files).length, 0u);
}

TEST(PendingMinidump, VanishesWhenClosedUnlessAMinidumpWasWritten) {
    TestCapture capture;
    create_pending_minidump(capture->files);
    ASSERT_NE(capture->files.pending_dump, nullptr);
    // The process id in the name keeps two running processes from claiming the same pending file.
    // The file is visible under this name as long as its handle is open.
    const std::string pending = "pending-" + std::to_string(GetCurrentProcessId()) + ".dmp";
    EXPECT_EQ(test::file_names(capture.crashes()), std::vector<std::string>{pending});
    CloseHandle(capture->files.pending_dump);
    capture->files.pending_dump = nullptr;
    EXPECT_TRUE(test::file_names(capture.crashes()).empty());
}

// The minidump writer is set up on a process handle of its own, and the environment the game
// sees afterwards is the one it had: the switch that spares Wine's dbghelp the Unix
// libraries lasts only for the setup, and a value the player set stays.
TEST(MinidumpWriter, IsSetUpAndLeavesTheEnvironmentAsItWas) {
    for (const wchar_t* before : {static_cast<const wchar_t*>(nullptr), L"players"}) {
        SCOPED_TRACE(before == nullptr ? "absent" : "set");
        // Removing a variable that does not exist reports failure, so the result counts only when
        // a value is being set.
        ASSERT_TRUE(SetEnvironmentVariableW(L"DBGHELP_NOLIVE", before) || before == nullptr);
        CrashFiles files{};
        load_minidump_writer(files);
        EXPECT_NE(files.write_dump, nullptr);
        EXPECT_NE(files.dump_process, nullptr);
        // This CrashFiles is a plain local without a TestCapture around it, so the test has to
        // close the process handle itself.
        if (files.dump_process != nullptr) CloseHandle(files.dump_process);
        wchar_t value[16] = {};
        const DWORD length = GetEnvironmentVariableW(L"DBGHELP_NOLIVE", value, 16);
        if (before == nullptr) {
            EXPECT_EQ(length, 0u);
        } else {
            EXPECT_EQ(std::wstring(value, length), before);
        }
    }
    // The environment belongs to the whole process, so the value of the last round is removed
    // before other tests run.
    SetEnvironmentVariableW(L"DBGHELP_NOLIVE", nullptr);
}

}  // namespace
}  // namespace trevn
