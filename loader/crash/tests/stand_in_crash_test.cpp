// Crashes of the stand-in game with the built version.dll: the report, its JSON record and
// its minidump in trevn/crashes, the line in trevn.log, the game's own filter after them, and
// the next start counting the crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/plan/crash_summaries.h"
#include "loader/crash/tests/capture_fixture.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;

constexpr DWORD kAccessViolation = 0xC0000005;

void add_plugin(const GameFolder& game, const std::filesystem::path& built) {
    std::filesystem::create_directories(game.trevn() / L"plugins");
    std::filesystem::copy(built, game.trevn() / L"plugins" / built.filename(),
                          std::filesystem::copy_options::recursive);
}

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
