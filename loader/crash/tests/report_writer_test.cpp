/*
 * Checks the reports left on disk when a crash is written, when the writer itself faults and when
 * the process heap is locked. run_report_writer is given callbacks that fault, while
 * write_crash_report runs on a real fault raised in a fixture plugin's detour. WorldCapture joins
 * the two sides: its crash method catches the fault, fills the hand-off request and runs the given
 * writer before the handler returns. The log is shared by the whole process, so tests that count
 * its lines compare with a count taken beforehand.
 */
#include "loader/crash/report_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/plan/crash_summaries.h"
#include "loader/crash/crash_capture.h"
#include "loader/crash/tests/capture_fixture.h"
#include "loader/crash/tests/crash_world.h"
#include "loader/crash/tests/json_check.h"
#include "loader/log.h"

namespace trevn {
namespace {

using test::FakeClock;
using test::TestCapture;

// The name that the fixed clock gives to the first report in a folder. Each test has a capture of
// its own, so no suffix is expected.
const std::string kBase = "2026-03-14_09-05-07";

// A writer that has formatted part of the text when it faults.
void faults_halfway(CrashCapture& capture) {
    ASSERT_TRUE(crash_report_name(capture.files, FakeClock::local));
    // The buffer is reached through a function rather than through the capture, so its contents
    // can outlast one report. The length is reset to keep earlier text out of this one.
    ReportBuffer& text = crash_text_buffer();
    text.length = 0;
    append(text, "Trevn crash report\r\npartial");
    // The two files are left in different states: the JSON has twelve bytes on disk that do not
    // parse, while the text exists only in the buffer. Recovery has to replace the former and save
    // the latter.
    write_all(capture.files.json, "{\"format\": 1", 12);
    test::deliberate_fault();
}

void faults_at_once(CrashCapture&) {
    test::deliberate_fault();
}

TEST(RunReportWriter, AWriterFaultLeavesTheIncompleteReport) {
    TestCapture capture;
    // The return value is the code of the exception that stopped the writer, here an access
    // violation. It comes back as a result instead of ending the test process.
    EXPECT_EQ(run_report_writer(*capture, faults_halfway), 0xC0000005u);
    EXPECT_EQ(capture->files.json, nullptr);
    EXPECT_EQ(capture->files.text, nullptr);
    const std::string json = test::read_file(capture.crashes() / wide_from_utf8(kBase + ".json"));
    // The broken beginning must be replaced as a whole. Text appended after the twelve bytes
    // already there would not be valid JSON.
    EXPECT_EQ(json,
              "{\n  \"format\": 1,\n  \"incomplete\": true,\n  \"writer_exception\": "
              "\"0xC0000005\"\n}\n");
    std::string error;
    EXPECT_TRUE(test::is_strict_json(json, error)) << error;
    // Unlike the JSON, the text keeps what had been formatted before the fault. The failure
    // message goes on a new line after \"partial\".
    EXPECT_EQ(test::read_file(capture.crashes() / wide_from_utf8(kBase + ".txt")),
              "Trevn crash report\r\npartial\r\n[the report writer failed with exception "
              "0xC0000005; the report is incomplete]\r\n");
}

TEST(RunReportWriter, AFaultBeforeTheFilesLeavesNoReport) {
    TestCapture capture;
    // This writer faults before it has opened any file, so there is nothing to complete, and the
    // recovery must not create files on its own.
    EXPECT_EQ(run_report_writer(*capture, faults_at_once), 0xC0000005u);
    EXPECT_TRUE(test::file_names(capture.crashes()).empty());
}

// A capture around a crash world, with the world's plugins and a log of one line.
struct WorldCapture {
    // Declared before the capture because the capture holds pointers into the world, such as its
    // plugin manager. Members are destroyed in reverse order, so the capture goes first while
    // those pointers are still valid.
    test::CrashWorld world{{{"fixture-crash", {test::kPass, test::kPass}}}};
    TestCapture capture{true};

    // With dbghelp's MiniDumpWriteDump when asked (Wine's takes seconds, and the tests of
    // the stand-in game write minidumps already).
    explicit WorldCapture(bool minidump) {
        // The first report test below looks for the version text of this line in the JSON.
        test::write_file(
            capture.log_file(),
            "\xEF\xBB\xBF[      0.8 ms] info  [trevn] Trevn 1.27.0 (plugin API 2)\r\n");
        capture.config.resolver = world.resolver;
        capture.config.resolver.plugins = nullptr;  // given later, as at start-up
        capture->plugins = world.manager.get();
        capture.use_heap_probe();
        if (minidump) capture.prepare_minidump();
    }

    // Crashes in the fixture's detour and runs `write` as the crash helper thread would.
    int crash(const std::function<void()>& write) {
        // Returns the number of faults caught, so callers expect 1. A 0 would mean that the detour
        // did not fault and no report was written.
        return test::catch_faults([this] { world.game.call(test::kPass, test::kDetourFaultValue); },
                                  [this, &write](const test::CaughtCrash& crash) {
                                      CrashRequest& request = capture->hand_off.request;
                                      // The request points to the exception record and context
                                      // instead of copying them, so the writer runs inside this
                                      // callback, while the crash is still being handled. The
                                      // casts are needed because the Windows structure has
                                      // non-const pointers.
                                      request.pointers = {
                                          const_cast<EXCEPTION_RECORD*>(crash.record),
                                          const_cast<CONTEXT*>(crash.context)};
                                      request.thread_id = crash.thread_id;
                                      request.stack_low = crash.stack_low;
                                      request.stack_high = crash.stack_high;
                                      write();
                                  });
    }

    std::string file(const std::string& extension) const {
        // Finds the files by the bare base name, so it reads the first report of this capture and
        // not a later one with a suffix.
        return test::read_file(capture.crashes() / wide_from_utf8(kBase + extension));
    }
};

struct FirstVersion {
    std::filesystem::path json;
    std::string seen;
};

// Reads the report as it is on disk when notes are collected.
size_t reads_the_first_version(void* user, const TrevnCrashContext*, char* buffer, size_t) {
    auto* first = static_cast<FirstVersion*>(user);
    // Runs in the middle of write_crash_report, while the writer may still have the JSON open.
    // What it sees is what would remain if a note provider crashed or hung.
    first->seen = test::read_file(first->json);
    const char note[] = "the first version was on disk\n";
    std::memcpy(buffer, note, sizeof note - 1);
    // The returned length tells the caller where the note ends, so the terminating zero is neither
    // copied nor counted: 30 of the array's 31 bytes.
    return sizeof note - 1;
}

// How many warnings and errors of the process's log name the text.
size_t logged_with(const std::string& text) {
    size_t count = 0;
    // A line counts once however often it contains the text. Lines from earlier tests in the same
    // process are included, so the number means something only next to an earlier one.
    for (const std::string& problem : log_problems(log_object()))
        count += problem.find(text) != std::string::npos ? 1 : 0;
    return count;
}

TEST(WriteCrashReport, WritesTheReportThenTheNotesThenLogsIt) {
    WorldCapture crashed(false);
    CrashCapture& capture = *crashed.capture;
    // The notes keep a pointer to this local, so it has to outlive the crash. The path is worked
    // out beforehand because the provider is handed no file name.
    FirstVersion first{crashed.capture.crashes() / wide_from_utf8(kBase + ".json"), {}};
    ASSERT_TRUE(
        capture.notes.set(&crashed.world.plugin("fixture-crash"), reads_the_first_version, &first));
    // An exception from before the crash, with a code other than the crash's 0xC0000005. It must
    // show up in the JSON as history without being taken for the crash itself.
    capture.exceptions.record(0xC0000094, 77, 0x1234, FakeClock::ticks);

    ASSERT_EQ(crashed.crash([&] { write_crash_report(capture); }), 1);

    EXPECT_EQ(test::file_names(crashed.capture.crashes()),
              (std::vector<std::string>{kBase + ".json", kBase + ".txt"}));
    EXPECT_EQ(capture.files.json, nullptr);
    EXPECT_EQ(capture.files.text, nullptr);
    // Written before any provider ran.
    EXPECT_NE(first.seen.find("\"level\": \"in_plugin_code\""), std::string::npos) << first.seen;
    // The empty list shows that the JSON was already complete before the provider ran. The final
    // file, checked below, contains the note, so it was written a second time.
    EXPECT_NE(first.seen.find("\"notes\": []"), std::string::npos) << first.seen;

    const std::string json = crashed.file(".json");
    std::string error;
    EXPECT_TRUE(test::is_strict_json(json, error)) << error;
    const CrashSummary summary = parse_crash_summary(json);
    EXPECT_EQ(summary.level, "in_plugin_code");
    EXPECT_EQ(summary.plugins_involved, std::vector<std::string>{"fixture-crash"});
    EXPECT_EQ(summary.url, "https://example.org/fixture-crash/issues");
    EXPECT_TRUE(summary.before_game_ready);
    EXPECT_NE(json.find("the first version was on disk"), std::string::npos);
    EXPECT_NE(json.find("\"minidump\": null"), std::string::npos);
    EXPECT_NE(json.find("{\"code\": \"0xC0000094\", \"thread\": 77, \"address\": \"0x1234\""),
              std::string::npos);
    EXPECT_NE(json.find("Trevn 1.27.0 (plugin API 2)"), std::string::npos);

    const std::string text = crashed.file(".txt");
    EXPECT_NE(text.find("  fixture-crash:"), std::string::npos) << text;

    const std::string place = "fixture_crash.dll+0x";
    bool found = false;
    for (const std::string& problem : log_problems(log_object())) {
        // rfind with position 0 tests for a prefix without searching the rest of the line. The
        // offset after \"+0x\" depends on how the fixture was built, so it is left out of the
        // comparison.
        if (problem.rfind("[trevn] crash 0xC0000005 access violation at " + place, 0) == 0 &&
            problem.find(": in plugin fixture-crash's code; report crashes\\" + kBase + ".txt") !=
                std::string::npos)
            found = true;
    }
    EXPECT_TRUE(found);
}

// What a stand-in for dbghelp's MiniDumpWriteDump saw.
struct DumpSeen {
    int calls = 0;
    DWORD thread = 0;
    DWORD type = 0;
    size_t lines_logged = 0;
};
// The dump function has a fixed signature with no room for a user pointer, so what it sees and the
// line it looks for are kept in globals. The test resets both before the crash.
DumpSeen g_dump_seen;
std::string g_dump_line;

BOOL WINAPI writes_a_dump(HANDLE, DWORD, HANDLE file, DWORD type,
                          const DumpExceptionInfo* exception, const void*, const void*) {
    ++g_dump_seen.calls;
    g_dump_seen.thread = exception->thread_id;
    g_dump_seen.type = type;
    // Counted during the call, which is how the test learns whether the log line was written
    // before the dump started or after it.
    g_dump_seen.lines_logged = logged_with(g_dump_line);
    DWORD written = 0;
    return WriteFile(file, "MDMP", 4, &written, nullptr);
}

TEST(WriteCrashReport, LogsTheLineBeforeTheMinidumpAndNamesTheMinidump) {
    WorldCapture crashed(false);
    CrashCapture& capture = *crashed.capture;
    capture.files.write_dump = writes_a_dump;
    // Both the function and the open pending file must be in place before the crash, because the
    // writer uses what was prepared in advance.
    create_pending_minidump(capture.files);
    ASSERT_NE(capture.files.pending_dump, nullptr);
    g_dump_seen = {};
    g_dump_line = "report crashes\\" + kBase + ".txt";
    const size_t lines_before = logged_with(g_dump_line);
    DWORD crashed_thread = 0;
    ASSERT_EQ(crashed.crash([&] {
        crashed_thread = capture.hand_off.request.thread_id;
        write_crash_report(capture);
    }),
              1);

    EXPECT_EQ(g_dump_seen.calls, 1);
    EXPECT_EQ(g_dump_seen.thread, crashed_thread);
    EXPECT_EQ(g_dump_seen.type, 0x1020u);
    // A minidump that outlasts the crashed thread's wait cannot take the line with it.
    EXPECT_EQ(g_dump_seen.lines_logged, lines_before + 1);
    EXPECT_EQ(logged_with(g_dump_line), lines_before + 1);
    // No pending name is left in the folder: the prepared file itself has taken the report's name.
    EXPECT_EQ(test::file_names(crashed.capture.crashes()),
              (std::vector<std::string>{kBase + ".dmp", kBase + ".json", kBase + ".txt"}));
    // Its mark taken back, the minidump stays when its handle goes with the process.
    CloseHandle(capture.files.pending_dump);
    capture.files.pending_dump = nullptr;
    EXPECT_EQ(crashed.file(".dmp"), "MDMP");
    EXPECT_NE(crashed.file(".json").find("\"minidump\": \"" + kBase + ".dmp\""), std::string::npos);
    EXPECT_NE(crashed.file(".txt").find(kBase + ".dmp"), std::string::npos);
}

TEST(WriteCrashReport, WithTheHeapLockedWritesTheReportWithoutAMinidump) {
    // The minidump is prepared here, so its absence from the report can be put down to the locked
    // heap and not to missing setup.
    WorldCapture crashed(true);
    CrashCapture& capture = *crashed.capture;
    constexpr DWORD kTimeLimitMs = 20000;
    bool finished = false;
    const size_t lines_before = logged_with(kBase + ".txt");
    ASSERT_EQ(crashed.crash([&] {
        // The writer runs on a thread that was running before the heap was taken, as the
        // crash helper thread is (a starting thread allocates).
        UniqueHandle ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        UniqueHandle start{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        std::thread writer([&] {
            SetEvent(ready.get());
            WaitForSingleObject(start.get(), INFINITE);
            write_crash_report(capture);
            SetEvent(done.get());
        });
        // The locks may be taken only after the writer thread has reported that it is running.
        // Otherwise its start could block on the heap, and the test would fail for the wrong
        // reason.
        WaitForSingleObject(ready.get(), INFINITE);
        {
            test::LockHolder locks;
            SetEvent(start.get());
            // The wait is limited so that a writer stuck on the heap fails the test instead of
            // hanging it. Leaving this block releases the locks, and the writer can then finish
            // and be joined.
            finished = WaitForSingleObject(done.get(), kTimeLimitMs) == WAIT_OBJECT_0;
        }
        writer.join();
    }),
              1);
    EXPECT_TRUE(finished) << "the writer waited for the heap";
    const std::string pending = "pending-" + std::to_string(GetCurrentProcessId()) + ".dmp";
    // The pending file is still listed because its handle is open and it was never given the
    // report's name.
    EXPECT_EQ(test::file_names(crashed.capture.crashes()),
              (std::vector<std::string>{kBase + ".json", kBase + ".txt", pending}));
    const std::string json = crashed.file(".json");
    EXPECT_NE(json.find("\"minidump\": null"), std::string::npos);
    EXPECT_NE(json.find("\"level\": \"in_plugin_code\""), std::string::npos);
    EXPECT_NE(crashed.file(".txt").find(
                  "\r\nMinidump: none, the process heap was locked at the crash\r\n"),
              std::string::npos);
    // Nothing that needs the heap came after: no log line.
    EXPECT_EQ(logged_with(kBase + ".txt"), lines_before);
}

}  // namespace
}  // namespace trevn
