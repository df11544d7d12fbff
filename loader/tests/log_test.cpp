/*
 * Checks three things: how one log line is built, how text is repaired to UTF-8, and how a
 * LoaderLog lives from lines held in memory through an open file to its clean-up. Most fixture
 * tests follow one path: log before or after open_loader_log, read the file back, and let
 * log_entries reduce it to level, source and text, so that times do not enter the comparison.
 * Others look at the log's own state, such as pending lines, stored problems and the retry
 * deadline. Tests about contention take the log's lock themselves and then call the function that
 * must not wait for it.
 */
#include "loader/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/base/one_line_text.h"
#include "loader/host_table.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::log_entries;
using test::read_file;
using test::TempFolder;
using test::write_file;

TEST(LogLineFormat, GivesTimeLevelWordSourceAndText) {
    struct Case {
        double ms;
        TrevnLogLevel level;
        std::string source;
        std::string text;
        std::string expected;
    };
    // The time has one decimal and takes at least nine characters: 12.34 becomes five spaces and
    // 12.3, while 123456789.0 just runs longer. The level word is padded to five characters, and a
    // number that is no named level, such as 7 or -1, gives a question mark. Literals such as the
    // one with \x93 before an A are split in two because a hex escape takes in every hex digit
    // that follows, and A is one.
    const Case cases[] = {
        {2500.0, TREVN_LOG_WARNING, "trevn-game", "frame hook placed",
         "[   2500.0 ms] WARN  [trevn-game] frame hook placed\r\n"},
        {0.0, TREVN_LOG_DEBUG, "trevn", "d", "[      0.0 ms] debug [trevn] d\r\n"},
        {12.34, TREVN_LOG_INFO, "trevn", "i", "[     12.3 ms] info  [trevn] i\r\n"},
        {1.0, TREVN_LOG_ERROR, "a.b", "e", "[      1.0 ms] ERROR [a.b] e\r\n"},
        {1.0, 7, "trevn", "x", "[      1.0 ms] ?     [trevn] x\r\n"},
        {1.0, -1, "trevn", "x", "[      1.0 ms] ?     [trevn] x\r\n"},
        {123456789.0, TREVN_LOG_INFO, "?", "", "[123456789.0 ms] info  [?] \r\n"},
        // Source and text are repaired to valid UTF-8.
        {1.0, TREVN_LOG_INFO, "p\x93",
         "\x93"
         "A\x94",
         "[      1.0 ms] info  [p\xE2\x80\x9C] \xE2\x80\x9C"
         "A\xE2\x80\x9D\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_log_line_at(c.ms, c.level, c.source, c.text), c.expected) << c.text;
    }
}

// A text from outside (a mod's name, a playset entry, a plugin's line) cannot start a line of
// its own: every control character is written as an escape, in the source too.
TEST(LogLineFormat, EscapesControlCharacters) {
    struct Case {
        std::string source;
        std::string text;
        std::string expected;
    };
    // Tab, carriage return and line feed get their short escapes, other control bytes two hex
    // digits, and the Unicode line ends four. Since backslashes are not doubled, a typed backslash
    // followed by n looks the same in the log as an escaped line break.
    const Case cases[] = {
        {"trevn", "Mod\n[   1.0 ms] ERROR [trevn] FORGED LINE",
         "[      1.0 ms] info  [trevn] Mod\\n[   1.0 ms] ERROR [trevn] FORGED LINE\r\n"},
        {"p\r\nq", "a\tb\x1B[31mc\x7F\x01",
         "[      1.0 ms] info  [p\\r\\nq] a\\tb\\x1B[31mc\\x7F\\x01\r\n"},
        // NEL, U+2028 and U+2029 end lines in some viewers; a lone 0x85 byte reads as U+2026.
        {"trevn",
         "a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9"
         "d\x85",
         "[      1.0 ms] info  [trevn] a\\u0085b\\u2028c\\u2029d\xE2\x80\xA6\r\n"},
        // Other characters stay as they are, backslashes of paths included.
        {"trevn", "C:\\mods\\caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D",
         "[      1.0 ms] info  [trevn] C:\\mods\\caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_log_line_at(1.0, TREVN_LOG_INFO, c.source, c.text), c.expected) << c.text;
    }
}

// Valid text is kept up to the first bad byte; from there to the end each byte is read as
// Windows-1252, even where valid UTF-8 follows. So FF before the four bytes F0 9F 98 80 gives five
// characters, while the same four bytes before FF stay one character.
TEST(Utf8OrCp1252, KeepsValidTextAndConvertsFromTheFirstBadByte) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\x93"
         "A\x94",
         "\xE2\x80\x9C"
         "A\xE2\x80\x9D"},
        // A valid é, then a lone E9 (Latin-1 é).
        {"\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9"},
        // A 4-byte sequence before the bad byte stays; one after it is converted byte by byte.
        {"\xF0\x9F\x98\x80\xFF", "\xF0\x9F\x98\x80\xC3\xBF"},
        {"\xFF\xF0\x9F\x98\x80", "\xC3\xBF\xC3\xB0\xC5\xB8\xCB\x9C\xE2\x82\xAC"},
        // The five bytes Windows-1252 leaves undefined stand for themselves.
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\x80", "\xE2\x82\xAC"},
        // Overlong forms, surrogates, values above 10FFFF and cut sequences are invalid.
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        {"ok\xC3", "ok\xC3\x83"},
        {"\xF8\x41", "\xC3\xB8\x41"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_or_cp1252(c.input), c.expected) << c.input;
}

// The folder is a member, so it outlives the LoaderLog a test body declares: the log goes first
// and closes its file, and only then does the folder go.
struct LogFixture : ::testing::Test {
    TempFolder temp;
    std::wstring path() const { return (temp.path / L"trevn" / L"trevn.log").wstring(); }
    // Opening moves the log of the last start here, so a test finds the old text under this name
    // and the new text at path().
    std::wstring previous() const { return (temp.path / L"trevn" / L"trevn.prev.log").wstring(); }
};

TEST_F(LogFixture, HeldLinesFollowTheByteOrderMarkAndTheOldLogIsKept) {
    write_file(path(), "the previous start's log");
    LoaderLog log;
    log_line(log, TREVN_LOG_INFO, "trevn", "before the file");
    log_line(log, TREVN_LOG_WARNING, "trevn-game", "also before");
    // Lines logged before the open are held in memory, so the old file must still be untouched
    // here.
    EXPECT_EQ(read_file(path()), "the previous start's log");

    // Opening sets the old file aside, starts a new one with the byte order mark and writes the
    // held lines in the order they were logged.
    open_loader_log(log, path());
    log_line(log, TREVN_LOG_INFO, "trevn", "after");

    EXPECT_EQ(read_file(previous()), "the previous start's log");
    std::string text = read_file(path());
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(log_entries(text),
              (std::vector<std::string>{"info  [trevn] before the file",
                                        "WARN  [trevn-game] also before", "info  [trevn] after"}));
}

TEST_F(LogFixture, CreatesTheMissingFolders) {
    // Neither a nor b exists yet, so the open has to create more than one level.
    std::wstring deep = (temp.path / L"a" / L"b" / L"trevn.log").wstring();
    LoaderLog log;
    open_loader_log(log, deep);
    log_line(log, TREVN_LOG_INFO, "trevn", "x");
    EXPECT_EQ(log_entries(read_file(deep)), std::vector<std::string>{"info  [trevn] x"});
}

// A log of a shorter life than the process's closes its file when it goes, so that the folder
// it was written in can be removed.
TEST_F(LogFixture, ALogThatGoesClosesItsFile) {
    {
        // The inner scope ends the log before the deletion below is tried.
        LoaderLog log;
        open_loader_log(log, path());
        log_line(log, TREVN_LOG_INFO, "trevn", "x");
    }
    // Windows refuses to delete a file while a handle that does not share deletion is open; the
    // error number tells that case from others.
    EXPECT_TRUE(DeleteFileW(path().c_str())) << "error " << GetLastError();
}

TEST_F(LogFixture, ASecondOpenChangesNothing) {
    LoaderLog log;
    open_loader_log(log, path());
    std::wstring other = (temp.path / L"other.log").wstring();
    // The second path must be neither created nor written to; lines go on to the first file.
    open_loader_log(log, other);
    log_line(log, TREVN_LOG_INFO, "trevn", "x");
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(log_entries(read_file(path())), std::vector<std::string>{"info  [trevn] x"});
}

// Two filters work apart from each other. The file takes levels at or above the threshold,
// compared as numbers, while the problem list takes warnings and above whatever the threshold is.
// So 7 passes both, -1 passes neither, and the warning is stored but not written.
TEST_F(LogFixture, ThresholdFiltersTheFileButProblemsAreStillStored) {
    LoaderLog log;
    open_loader_log(log, path());
    set_log_level(log, TREVN_LOG_ERROR);
    log_line(log, TREVN_LOG_INFO, "trevn", "info is dropped");
    log_line(log, TREVN_LOG_WARNING, "p", "warning below the threshold");
    log_line(log, TREVN_LOG_ERROR, "trevn", "error");
    log_line(log, 7, "trevn", "odd level at or above the threshold");
    log_line(log, -1, "trevn", "negative level");

    EXPECT_EQ(log_entries(read_file(path())),
              (std::vector<std::string>{"ERROR [trevn] error",
                                        "?     [trevn] odd level at or above the threshold"}));
    EXPECT_EQ(log_problem_count(log), 3u);
    // A stored problem has its source and text but neither time nor level word.
    EXPECT_EQ(log_problems(log),
              (std::vector<std::string>{"[p] warning below the threshold", "[trevn] error",
                                        "[trevn] odd level at or above the threshold"}));
}

TEST_F(LogFixture, DebugLinesNeedTheDebugThreshold) {
    LoaderLog log;
    open_loader_log(log, path());
    log_line(log, TREVN_LOG_DEBUG, "trevn", "hidden");
    set_log_level(log, TREVN_LOG_DEBUG);
    log_line(log, TREVN_LOG_DEBUG, "trevn", "shown");
    // Even with the lowest named threshold, -1 compares as lower and is dropped.
    log_line(log, -1, "trevn", "still below");
    EXPECT_EQ(log_entries(read_file(path())), std::vector<std::string>{"debug [trevn] shown"});
}

TEST_F(LogFixture, StoresTheFirst256ProblemsAndStillWritesTheRest) {
    LoaderLog log;
    open_loader_log(log, path());
    // The warnings are numbered 0 to 256, one more than the list stores. The list therefore ends
    // with 255 and its count stays at 256, while the file ends with 256.
    for (int i = 0; i < 257; ++i) log_line(log, TREVN_LOG_WARNING, "trevn", std::to_string(i));
    EXPECT_EQ(log_problem_count(log), 256u);
    EXPECT_EQ(log_problems(log).back(), "[trevn] 255");
    std::vector<std::string> lines = log_entries(read_file(path()));
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines.back(), "WARN  [trevn] 256");
}

TEST_F(LogFixture, HoldsAtMost4096LinesWhileNoFileIsOpen) {
    LoaderLog log;
    // The lines are numbered 0 to 4096. Once the limit is reached the newest line is dropped, not
    // the oldest, so the file later runs from 0 to 4095.
    for (int i = 0; i < 4097; ++i) log_line(log, TREVN_LOG_INFO, "trevn", std::to_string(i));
    EXPECT_EQ(log.pending.size(), 4096u);
    open_loader_log(log, path());
    EXPECT_TRUE(log.pending.empty());
    std::vector<std::string> lines = log_entries(read_file(path()));
    ASSERT_EQ(lines.size(), 4096u);
    EXPECT_EQ(lines.front(), "info  [trevn] 0");
    EXPECT_EQ(lines.back(), "info  [trevn] 4095");
}

TEST_F(LogFixture, TryLogLineNeverWaitsForTheLock) {
    LoaderLog log;
    open_loader_log(log, path());
    {
        // A slim lock is not recursive: a call that waited for it here would wait for its own
        // thread and hang the test.
        std::lock_guard<SrwMutex> held(log.lock);
        EXPECT_FALSE(try_log_line(log, TREVN_LOG_ERROR, "trevn", "dropped"));
        // The answer is true although the lock is held, because a line below the threshold has
        // nothing to write. False means that a wanted line was lost to the lock.
        EXPECT_TRUE(try_log_line(log, TREVN_LOG_DEBUG, "trevn", "below the threshold"));
    }
    EXPECT_TRUE(try_log_line(log, TREVN_LOG_ERROR, "trevn", "written"));
    EXPECT_EQ(log_entries(read_file(path())), std::vector<std::string>{"ERROR [trevn] written"});
    // The line that was kept out is missing from the problem list as well as from the file.
    EXPECT_EQ(log_problems(log), std::vector<std::string>{"[trevn] written"});
}

// A plugin API failure is noted once; a note the log's lock kept out (another thread writing at
// that moment) is written by the next failure instead of lost.
TEST_F(LogFixture, AnApiFailureNoteKeptOutByTheLockIsWrittenByTheNextFailure) {
    LoaderLog log;
    open_loader_log(log, path());
    // The flag may be set only once the note is in the log. The first call meets the held lock and
    // leaves it false, the second writes the note and sets it, and the third finds it set and adds
    // nothing.
    std::atomic<bool> logged{false};
    {
        std::lock_guard<SrwMutex> held(log.lock);
        log_api_failure_once(logged, log, false, nullptr);
    }
    EXPECT_FALSE(logged.load());
    log_api_failure_once(logged, log, true, nullptr);
    log_api_failure_once(logged, log, false, nullptr);
    EXPECT_EQ(log_entries(read_file(path())),
              std::vector<std::string>{"ERROR [trevn] a plugin API call ran out of memory; it "
                                       "answered OUT_OF_MEMORY (logged once)"});
}

DWORD WINAPI hold_log_lock_and_end(void* argument) {
    // Taken by a plain lock call, since a lock_guard would release it when the function returns.
    static_cast<LoaderLog*>(argument)->lock.lock();
    return 0;  // ends without unlocking, as a thread ended by the process's exit would
}

TEST(LogExitCleanUp, DoesNotWaitForALockThatAnEndedThreadStillHolds) {
    LoaderLog log;
    // A warning is both a pending line and a stored problem, so one line fills both stores that
    // the clean-up must empty.
    log_line(log, TREVN_LOG_WARNING, "trevn", "held");
    HANDLE thread = CreateThread(nullptr, 0, hold_log_lock_and_end, &log, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // After this wait the owner of the lock no longer exists, so nobody is left to release it.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    // False means that the lock was not free and the memory was left as it was; the line is still
    // pending.
    EXPECT_FALSE(release_log_memory(log));
    EXPECT_EQ(log.pending.size(), 1u);
    log.lock.unlock();  // a slim lock may be released by any thread

    EXPECT_TRUE(release_log_memory(log));
    EXPECT_TRUE(log.pending.empty());
    EXPECT_EQ(log_problem_count(log), 0u);
}

TEST_F(LogFixture, RetriesWhileThePreviousProcessStillHoldsTheLog) {
    write_file(path(), "old");
    // The game process this one replaced: it writes the log and lets others only read.
    HANDLE holder = CreateFileW(path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    LoaderLog log;
    open_loader_log(log, path());
    // A deadline other than zero means that the open is to be tried again; it is zero again once
    // the file is open.
    EXPECT_NE(log.retry_deadline, 0u);
    log_line(log, TREVN_LOG_INFO, "trevn", "held");
    EXPECT_EQ(read_file(path()), "old");

    CloseHandle(holder);
    log_line(log, TREVN_LOG_INFO, "trevn", "too soon after the last attempt");
    // The pause outlasts the interval between two attempts, so the next line opens the file.
    Sleep(300);
    log_line(log, TREVN_LOG_INFO, "trevn", "opens the file");

    EXPECT_EQ(read_file(previous()), "old");
    std::vector<std::string> lines = log_entries(read_file(path()));
    // The order is fixed: the two held lines, then the log's own note about the delay, then the
    // line that caused the open.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "info  [trevn] held");
    EXPECT_EQ(lines[1], "info  [trevn] too soon after the last attempt");
    // The number of milliseconds differs from run to run, so only the start and the end of the
    // note are compared. A reverse search from position 0 finds its text only at the very start.
    EXPECT_EQ(lines[2].rfind("info  [trevn] trevn.log was still in use by the process this one "
                             "replaced (the game's own restart); opened ",
                             0),
              0u)
        << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 9), " ms later");
    EXPECT_EQ(lines[3], "info  [trevn] opens the file");
    EXPECT_EQ(log.retry_deadline, 0u);
    // The note is an info line, so a slow restart does not count as a problem.
    EXPECT_EQ(log_problem_count(log), 0u);
}

TEST_F(LogFixture, AnotherOpenFailureIsNotRetried) {
    LoaderLog log;
    // A file where the log's folder should be: creating the log fails for good.
    write_file(temp.path / L"trevn", "not a folder");
    open_loader_log(log, path());
    // Waiting cannot turn a file into a folder, so no retry is planned, and the line below just
    // stays in memory.
    EXPECT_EQ(log.retry_deadline, 0u);
    log_line(log, TREVN_LOG_INFO, "trevn", "kept in memory");
    EXPECT_EQ(log.pending.size(), 1u);
}

}  // namespace
}  // namespace trevn
