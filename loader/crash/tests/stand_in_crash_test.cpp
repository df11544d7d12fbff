// Crashes of the stand-in game with the built version.dll: the report, its JSON record and
// its minidump in trevn/crashes, the line in trevn.log, the game's own filter after them, and
// the next start counting the crash.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/plan/crash_summaries.h"
#include "loader/crash/tests/capture_fixture.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::add_plugin;
using test::GameFolder;
using test::RunResult;

constexpr DWORD kAccessViolation = 0xC0000005;

void add_fixture(const GameFolder& game, const std::string& id) {
    add_plugin(game,
               std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) / wide_from_utf8(id));
}

bool said(const RunResult& run, const std::string& line) {
    const std::vector<std::string> lines = test::split_lines(run.output);
    return std::find(lines.begin(), lines.end(), "standin: " + line) != lines.end();
}

// The one report in the game's crash folder. Its minidump is there when Wine's dbghelp wrote
// it within the 30 s the crashed thread waits (seconds, more on a busy machine); only the
// tests that look at the minidump require it.
struct Report {
    std::string name;
    CrashSummary summary;
    std::string json;
    std::string text;
    std::string minidump;
};

Report only_report(const GameFolder& game, bool with_minidump) {
    Report report;
    const std::filesystem::path crashes = game.trevn() / L"crashes";
    const std::vector<std::string> names = list_crash_reports(crashes);
    EXPECT_EQ(names.size(), 1u);
    if (names.size() != 1) return report;
    report.name = names[0];
    std::vector<std::string> files = test::file_names(crashes);
    if (!with_minidump) std::erase(files, report.name + ".dmp");
    std::vector<std::string> expected = {report.name + ".json", report.name + ".txt"};
    if (with_minidump) expected.insert(expected.begin(), report.name + ".dmp");
    EXPECT_EQ(files, expected);
    if (auto summary = read_crash_summary(crashes, report.name)) report.summary = *summary;
    const std::filesystem::path base = crashes / wide_from_utf8(report.name);
    report.json = test::read_file(base.wstring() + L".json");
    report.text = test::read_file(base.wstring() + L".txt");
    report.minidump = test::read_file(base.wstring() + L".dmp");
    return report;
}

// What a minidump holds, as far as a reader of crash reports needs it.
struct DumpContents {
    uint32_t exception_code = 0;
    uint32_t exception_thread = 0;
    uint32_t exception_thread_stack = 0;  // bytes of that thread's stack in the dump
    size_t threads = 0;
    std::vector<std::string> modules;  // file names, lower case
};

template <typename T>
bool read_at(const std::string& dump, uint64_t at, T& out) {
    if (at > dump.size() || sizeof(T) > dump.size() - at) return false;
    std::memcpy(&out, dump.data() + at, sizeof(T));
    return true;
}

std::string module_name(const std::string& dump, uint32_t at) {
    uint32_t bytes = 0;
    if (!read_at(dump, at, bytes) || bytes > dump.size() - at - 4) return {};
    std::wstring path(bytes / 2, L'\0');
    std::memcpy(path.data(), dump.data() + at + 4, path.size() * 2);
    std::string name = utf8_from_wide(path.substr(path.find_last_of(L"\\/") + 1));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

DumpContents read_dump(const std::string& dump) {
    DumpContents contents;
    MINIDUMP_HEADER header{};
    if (!read_at(dump, 0, header) || header.Signature != MINIDUMP_SIGNATURE) return contents;
    std::vector<MINIDUMP_THREAD> threads;
    for (uint32_t i = 0; i < header.NumberOfStreams; ++i) {
        MINIDUMP_DIRECTORY entry{};
        if (!read_at(dump, header.StreamDirectoryRva + uint64_t{i} * sizeof entry, entry)) break;
        const uint64_t at = entry.Location.Rva;
        uint32_t count = 0;
        if (entry.StreamType == ExceptionStream) {
            MINIDUMP_EXCEPTION_STREAM exception{};
            if (!read_at(dump, at, exception)) continue;
            contents.exception_code = exception.ExceptionRecord.ExceptionCode;
            contents.exception_thread = exception.ThreadId;
        } else if (entry.StreamType == ThreadListStream && read_at(dump, at, count)) {
            for (uint32_t k = 0; k < count; ++k) {
                MINIDUMP_THREAD thread{};
                if (read_at(dump, at + 4 + uint64_t{k} * sizeof thread, thread))
                    threads.push_back(thread);
            }
        } else if (entry.StreamType == ModuleListStream && read_at(dump, at, count)) {
            for (uint32_t k = 0; k < count; ++k) {
                MINIDUMP_MODULE module{};
                if (read_at(dump, at + 4 + uint64_t{k} * sizeof module, module))
                    contents.modules.push_back(module_name(dump, module.ModuleNameRva));
            }
        }
    }
    contents.threads = threads.size();
    for (const MINIDUMP_THREAD& thread : threads) {
        if (thread.ThreadId == contents.exception_thread)
            contents.exception_thread_stack = thread.Stack.Memory.DataSize;
    }
    return contents;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The log entry that begins with `prefix`, or empty text.
std::string entry_starting(const GameFolder& game, const std::string& prefix) {
    for (const std::string& entry : test::log_entries(game.log())) {
        if (entry.rfind(prefix, 0) == 0) return entry;
    }
    return {};
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(StandInCrash, APluginsDetourCrashLeavesAReportThatNamesIt) {
    GameFolder game;
    add_fixture(game, "fixture-frame-crash");
    // One start already ended before the game was ready: this crash makes it two.
    const std::filesystem::path marker =
        game.trevn() / L"data" / L"trevn" / L"unfinished-starts.txt";
    test::write_file(marker, "1\n");
    const RunResult run = game.run({L"TREVN_FIXTURE_FRAME_CRASH_FRAME=4"}, L"--frames 6");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, kAccessViolation) << run.output;
    EXPECT_NE(entry_starting(game, "info  [fixture-frame-crash] crashing in frame 4"), "")
        << game.log();
    // The game's own filter, set through its import, ran after the report and ended the game.
    EXPECT_TRUE(said(run, "crash")) << run.output;
    EXPECT_FALSE(said(run, "ran 6 frames")) << run.output;

    const Report report = only_report(game, true);
    ASSERT_FALSE(report.name.empty());
    EXPECT_EQ(report.summary.level, "in_plugin_code");
    EXPECT_EQ(report.summary.summary, "in plugin fixture-frame-crash's code");
    EXPECT_EQ(report.summary.plugins_involved, std::vector<std::string>{"fixture-frame-crash"});
    EXPECT_EQ(report.summary.url, "https://example.org/fixture-frame-crash/issues");
    EXPECT_TRUE(report.summary.before_game_ready);
    EXPECT_NE(report.json.find("\"minidump\": \"" + report.name + ".dmp\""), std::string::npos);
    EXPECT_EQ(report.minidump.substr(0, 4), "MDMP");
    // A dump a debugger can start from: the crash, the crashed thread with its stack among the
    // others, and the modules of the game and of the plugin.
    const DumpContents dump = read_dump(report.minidump);
    EXPECT_EQ(dump.exception_code, kAccessViolation);
    EXPECT_NE(report.json.find("\"thread\": " + std::to_string(dump.exception_thread) + ","),
              std::string::npos)
        << dump.exception_thread;
    EXPECT_GT(dump.exception_thread_stack, 0u);
    EXPECT_GT(dump.threads, 1u);
    EXPECT_TRUE(has(dump.modules, "eu4.exe") && has(dump.modules, "version.dll") &&
                has(dump.modules, "fixture_frame_crash.dll") && has(dump.modules, "d3d9.dll"))
        << ::testing::PrintToString(dump.modules);
    EXPECT_NE(report.text.find("  #0  fixture_frame_crash.dll+0x"), std::string::npos)
        << report.text;

    const std::string line = entry_starting(game,
                                            "ERROR [trevn] crash 0xC0000005 access violation at "
                                            "fixture_frame_crash.dll+0x");
    EXPECT_TRUE(ends_with(
        line, ": in plugin fixture-frame-crash's code; report crashes\\" + report.name + ".txt"))
        << game.log();
    EXPECT_EQ(entry_starting(game, "WARN  [trevn] crash capture:"), "") << game.log();

    // The crash counts: the next start is the second in a row that never saw the game ready.
    const RunResult next = game.run();
    ASSERT_TRUE(next.finished) << next.output;
    EXPECT_EQ(next.exit_code, 0u) << next.output;
    EXPECT_NE(entry_starting(game,
                             "WARN  [trevn] safe mode: the last 2 starts ended before the "
                             "game was ready"),
              "")
        << game.log();
    EXPECT_EQ(list_crash_reports(game.trevn() / L"crashes"), std::vector<std::string>{report.name});
}

TEST(StandInCrash, AMidHookCrashShowsTheContextStub) {
    GameFolder game;
    add_fixture(game, "fixture-mid-crash");
    const RunResult run = game.run({}, L"--frames 5");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, kAccessViolation) << run.output;
    const Report report = only_report(game, false);
    EXPECT_EQ(report.summary.level, "in_plugin_code");
    EXPECT_EQ(report.summary.plugins_involved, std::vector<std::string>{"fixture-mid-crash"});
    EXPECT_NE(report.text.find("(context stub)"), std::string::npos) << report.text;
    EXPECT_NE(report.json.find("\"source\": \"context stub\""), std::string::npos);
}

TEST(StandInCrash, ACrashInGameCodeInvolvesNoPlugin) {
    GameFolder game;
    add_fixture(game, "fixture-early");
    const RunResult run = game.run({}, L"--crash");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, kAccessViolation) << run.output;
    EXPECT_TRUE(said(run, "crashing")) << run.output;
    EXPECT_TRUE(said(run, "crash")) << run.output;
    const Report report = only_report(game, false);
    EXPECT_EQ(report.summary.level, "no_plugin");
    EXPECT_TRUE(report.summary.plugins_involved.empty());
    EXPECT_EQ(report.summary.summary, "no plugin involved");
    EXPECT_NE(report.text.find("Address: eu4.exe+0x"), std::string::npos) << report.text;
}

TEST(StandInCrash, AFaultALoaderGuardCaughtDoesNotCountAsACrash) {
    GameFolder game;
    // Faults in its trevn_plugin_load, which fails the plugin; the game then quits at once.
    add_fixture(game, "fixture-fault");
    const RunResult run = game.run({}, L"--until \"status:\"");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    EXPECT_NE(entry_starting(game, "ERROR [trevn] fixture-fault 1.0.0: "), "") << game.log();
    // An orderly exit before the game was ready puts the count back.
    EXPECT_FALSE(
        std::filesystem::exists(game.trevn() / L"data" / L"trevn" / L"unfinished-starts.txt"));
    EXPECT_EQ(test::file_names(game.trevn() / L"crashes"), std::vector<std::string>{});
}

TEST(StandInCrash, WithoutACrashStaysQuietAndLeavesNothing) {
    GameFolder game;
    // The game plugin as the build staged it.
    add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    const RunResult run = game.run({}, L"--until \"eu4.exe SHA-256\"");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    EXPECT_NE(entry_starting(game, "info  [trevn] game ready at "), "") << game.log();
    // The game set its filter through its import: the loader's stayed on top.
    EXPECT_EQ(entry_starting(game, "WARN  [trevn] the unhandled-exception filter"), "")
        << game.log();
    EXPECT_EQ(entry_starting(game, "WARN  [trevn] crash capture:"), "") << game.log();
    // No report, and the pending minidump went with the process.
    EXPECT_EQ(test::file_names(game.trevn() / L"crashes"), std::vector<std::string>{});
}

}  // namespace
}  // namespace trevn
