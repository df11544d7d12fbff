// The series runner with the game double: games that never get ready, that ignore the quit
// or the close, that crash after ready, that cannot be started; stops and the runner's end
// during a start; the environment changing between starts.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "core/base/unique_handle.h"
#include "core/plan/crash_summaries.h"
#include "loader/benchmark/benchmark_record.h"
#include "manager/benchmark/tests/double_series.h"

namespace trevn::manager {
namespace {

using namespace std::chrono_literals;
using test::ScopedVariable;
using test::SeriesGame;

// Returns a reference into progress, so the caller has to keep that object alive. With no start
// the static empty one is returned, and the failed EXPECT is reported without reading the front of
// an empty vector.
const SeriesStart& only_start(const SeriesProgress& progress) {
    static const SeriesStart none;
    EXPECT_EQ(progress.series.starts.size(), 1u);
    return progress.series.starts.empty() ? none : progress.series.starts.front();
}

// A record of an earlier start of this folder: another process.
void write_earlier_record(const SeriesGame& game) {
    // Complete and plausible on its own: it says "end" and spans 20000000 ticks at 10000000 per
    // second, thus 2 s. Only its process tells it apart from the record of the start under test; a
    // runner that took it would find a game that got ready.
    BenchmarkRecord record;
    record.write = "end";
    record.loader_version = "1.27.0";
    record.arm_with = false;
    record.arm_plugin = test::kBenchPlugin;
    record.process_id = 4;
    record.qpc_frequency = 10000000;
    record.entry_qpc = 1;
    record.ready_qpc = 20000001;
    record.creation_filetime = 133800000000000000;
    BenchmarkPluginEntry entry;
    entry.id = test::kBenchPlugin;
    entry.state = PluginState::disabled;
    entry.by_arm = true;
    record.plugins.push_back(entry);
    std::string error;
    ASSERT_TRUE(write_benchmark_record(record, game.record_path(), error)) << error;
}

// The runner must give up by itself after ready_limit_ms and end the process, as this game would
// go on for its 100000 frames. The start is kept in the series as discarded, without a time.
TEST(SeriesRunner, AGameThatNeverGetsReadyIsEndedAndStopsTheSeries) {
    SeriesGame game;
    write_earlier_record(game);
    // Declared before the runner, here and in the other tests, so it is destroyed after it: the
    // variable holds for as long as the runner may start a game.
    const ScopedVariable args(L"TREVN_STANDIN_ARGS", L"--frames 100000 --script never-ready");
    SeriesRunnerConfig config = game.config(3);
    config.ready_limit_ms = 3000;
    const auto began = std::chrono::steady_clock::now();
    SeriesRunner runner(std::move(config));
    const SeriesProgress done = test::wait_done(runner, 60s);
    // Leaves 27 s beyond the limit for starting and ending the process on a slow machine, yet
    // fails if the limit is not respected.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
    const SeriesStart& start = only_start(done);
    // The earlier start's record was not taken for this one.
    EXPECT_EQ(start.discard_reason, "timeout");
    EXPECT_TRUE(start.killed);
    EXPECT_FALSE(start.time_ms.has_value());
    EXPECT_EQ(done.series.stop_reason, "timeout");
    // A timeout is a reason for stopping, not an error of the runner; the error text stays empty.
    EXPECT_EQ(done.error, "");
}

// First step after an ignored quit: the runner waits quit_wait_ms and then asks the window to
// close. This game obeys that, so it is not killed and its time counts.
TEST(SeriesRunner, AGameThatIgnoresTheQuitClosesWhenAsked) {
    SeriesGame game;
    const ScopedVariable args(L"TREVN_STANDIN_ARGS", L"--frames 100000 --window --ignore-quit");
    SeriesRunnerConfig config = game.config(1);
    config.quit_wait_ms = 1500;
    SeriesRunner runner(std::move(config));
    // One start is enough: the stop comes once it runs.
    ASSERT_TRUE(test::wait_for_game(runner));
    // The stop is asked for while the start is under way, so the start is still carried through to
    // its close and recorded, and no second one follows.
    runner.request_stop();
    const SeriesProgress done = test::wait_done(runner, 60s);
    const SeriesStart& start = only_start(done);
    EXPECT_TRUE(start.valid) << start.discard_reason;
    EXPECT_FALSE(start.killed);
    EXPECT_EQ(done.series.stop_reason, "player");
}

// Last step of the same sequence: neither the quit nor the close works, and after both waits the
// process is ended. Here killed and valid are both true, unlike after a timeout, because the time
// was already measured when the game had to be ended.
TEST(SeriesRunner, AGameThatIgnoresTheQuitAndTheCloseIsEnded) {
    SeriesGame game;
    const ScopedVariable args(L"TREVN_STANDIN_ARGS",
                              L"--frames 100000 --window --ignore-quit --ignore-close");
    SeriesRunnerConfig config = game.config(3);
    config.quit_wait_ms = 1000;
    config.kill_wait_ms = 1500;
    SeriesRunner runner(std::move(config));
    const SeriesProgress done = test::wait_done(runner, 60s);
    const SeriesStart& start = only_start(done);
    // The start counts; later starts would begin from a changed settings.txt.
    EXPECT_TRUE(start.valid) << start.discard_reason;
    EXPECT_TRUE(start.killed);
    EXPECT_EQ(done.series.stop_reason, "quit_failed");
}

// The folder holds an older report, so the runner has to tell apart what was there before the
// start and what the start added. A crash after ready leaves the start valid with its time, but
// still stops the series.
TEST(SeriesRunner, ACrashAfterReadyIsTakenFromTheReportOfThatStartOnly) {
    SeriesGame game;
    // A report of an earlier crash, which names a plugin.
    trevn::test::write_file(game.crashes() / L"2024-03-05T07-08-09-earlier.json",
                            "{\n  \"format\": 1,\n  \"time\": \"2024-03-05T07:08:09\",\n"
                            "  \"before_game_ready\": true,\n  \"level\": \"in_plugin_code\",\n"
                            "  \"summary\": \"in plugin trevn-map's code\",\n"
                            "  \"plugins_involved\": [\"trevn-map\"]\n}\n");
    // Taken before the runner exists, so that the new report can later be found as the one name
    // not in this list.
    const std::vector<std::string> before = list_crash_reports(game.crashes());
    ASSERT_EQ(before.size(), 1u);
    const ScopedVariable args(L"TREVN_STANDIN_ARGS", L"--frames 3000 --crash");
    SeriesRunner runner(game.config(3));
    const SeriesProgress done = test::wait_done(runner, 60s);
    const SeriesStart& start = only_start(done);
    EXPECT_TRUE(start.valid) << start.discard_reason;
    ASSERT_TRUE(start.crash.has_value());
    EXPECT_FALSE(start.crash->before_menu);
    // The plugin named in the older report must not show up in the crash of this start.
    EXPECT_NE(start.crash->plugin, "trevn-map");
    // The report the crash left.
    std::vector<std::string> now = list_crash_reports(game.crashes());
    // What remains after removing the older name is the report of this crash. Exactly one is
    // required, as the comparison below reads the first.
    std::erase(now, before.front());
    ASSERT_EQ(now.size(), 1u);
    const std::optional<CrashSummary> report = read_crash_summary(game.crashes(), now.front());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(start.crash->attribution, report->level);
    EXPECT_EQ(done.series.stop_reason, "crashed");
}

// A start that fails in Windows itself is not recorded as a discarded start: the list stays empty,
// the series is finished, and the error text carries the cause.
TEST(SeriesRunner, AGameThatCannotBeStartedStopsTheSeriesWithTheError) {
    SeriesGame game;
    SeriesRunnerConfig config = game.config(3);
    // The folder is missing as well as the file, which makes Windows answer 3, path not found; a
    // missing file in an existing folder would give 2.
    config.exe_path = game.game.temp.path / L"missing" / L"eu4.exe";
    int calls = 0;
    // Returns the same environment on each call, so the runner sees no change and goes on to the
    // failing start. The calls are counted to show when it looks.
    config.environment = [&calls] {
        ++calls;
        return SeriesEnvironment{};
    };
    SeriesRunner runner(std::move(config));
    const SeriesProgress done = test::wait_done(runner, 30s);
    EXPECT_EQ(done.error, "eu4.exe could not be started (Windows error 3)");
    EXPECT_EQ(done.changed, "");
    EXPECT_TRUE(done.series.starts.empty());
    EXPECT_EQ(done.series.stop_reason, "start_failed");
    EXPECT_TRUE(done.series.finished);
    // Before the series and before its one start; nothing after a start that never was.
    EXPECT_EQ(calls, 2);
}

// A stop does not break off a start that is under way; it keeps the next one from beginning.
TEST(SeriesRunner, AStopDuringAStartLetsItFinishWithoutAPause) {
    SeriesGame game;
    const ScopedVariable args(L"TREVN_STANDIN_ARGS", L"--frames 3000");
    SeriesRunnerConfig config = game.config(3);
    // Longer than the 40 s allowed for finishing, so a pause after the stopped start would make
    // the wait below fail.
    config.pause_ms = 60000;
    SeriesRunner runner(std::move(config));
    ASSERT_TRUE(test::wait_for_game(runner));
    runner.request_stop();
    // The request is visible in the progress at once, while the start itself is still going on.
    EXPECT_TRUE(runner.progress().stop_requested);
    const SeriesProgress done = test::wait_done(runner, 40s);
    const SeriesStart& start = only_start(done);
    EXPECT_TRUE(start.valid) << start.discard_reason;
    EXPECT_EQ(done.series.stop_reason, "player");
}

// Here the stop comes between two starts. The pause has to be woken by the request: 60 s are set,
// and less than 2 s may pass.
TEST(SeriesRunner, AStopDuringThePauseEndsItAtOnce) {
    SeriesGame game;
    const ScopedVariable args(L"TREVN_STANDIN_ARGS", L"--frames 3000");
    SeriesRunnerConfig config = game.config(3);
    config.pause_ms = 60000;
    SeriesRunner runner(std::move(config));
    const std::optional<SeriesProgress> pause = test::wait_for(
        runner, [](const SeriesProgress& p) { return p.phase == kPhasePause; }, 40s);
    ASSERT_TRUE(pause.has_value());
    // During the pause the position is still that of the start just finished.
    EXPECT_EQ(pause->position, 1);
    const auto asked = std::chrono::steady_clock::now();
    runner.request_stop();
    const SeriesProgress done = test::wait_done(runner, 5s);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    EXPECT_EQ(done.series.starts.size(), 1u);
    EXPECT_EQ(done.series.stop_reason, "player");
}

// Destroying the runner gives up waiting for the game but does not end it. The test catches the
// quitting phase, which lasts because the game ignores the quit, and then looks for the process
// itself.
TEST(SeriesRunner, DestroyingTheRunnerDuringAStartLeavesTheGameRunning) {
    SeriesGame game;
    const ScopedVariable args(L"TREVN_STANDIN_ARGS", L"--frames 100000 --ignore-quit");
    SeriesRunnerConfig config = game.config(3);
    std::atomic<int> calls{0};
    config.environment = [&calls] {
        ++calls;
        return SeriesEnvironment{};
    };
    auto runner = std::make_unique<SeriesRunner>(std::move(config));
    ASSERT_TRUE(test::wait_for(
        *runner, [](const SeriesProgress& p) { return p.phase == kPhaseQuitting; }, 40s));
    // The process id comes from the record the game left, since it is needed after the runner is
    // gone.
    const std::optional<StartRecord> record = [&] {
        std::string error;
        return parse_start_record(trevn::test::read_file(game.record_path()), error);
    }();
    ASSERT_TRUE(record.has_value());
    const auto asked = std::chrono::steady_clock::now();
    runner.reset();
    // The destructor must not sit through the wait for a game that will not quit.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    // The start was not finished: the environment was not taken after it.
    EXPECT_EQ(calls, 2);

    // SYNCHRONIZE is needed to wait on the process and PROCESS_TERMINATE to end it below.
    const UniqueHandle process(
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, record->process_id));
    ASSERT_TRUE(process.valid());
    // A wait of 0 ms only asks for the state: WAIT_TIMEOUT means the process has not ended.
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Nobody else ends this game any more. The test does so and waits until it is gone, before the
    // game's folder goes out of scope.
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 10000);
}

// What changed between the series' beginning and a start stops the series before the game is
// started at all.
TEST(SeriesRunner, AnEnvironmentChangedBeforeAStartStopsTheSeriesWithoutStartingIt) {
    SeriesGame game;
    SeriesRunnerConfig config = game.config(3);
    std::atomic<int> calls{0};
    config.environment = [&calls] {
        SeriesEnvironment environment;
        // The first call, at the series' beginning, gives 1.3.0 and the second, before the first
        // start, 1.4.0. The counter is raised after the comparison, so exactly one call sees 0.
        environment.plugin_version = calls++ == 0 ? "1.3.0" : "1.4.0";
        return environment;
    };
    SeriesRunner runner(std::move(config));
    const SeriesProgress done = test::wait_done(runner, 40s);
    EXPECT_TRUE(done.series.starts.empty());
    EXPECT_TRUE(done.series.finished);
    EXPECT_EQ(done.series.stop_reason, "environment_changed");
    EXPECT_EQ(done.changed, "the compared plugin's version changed");
    EXPECT_EQ(done.error, "");
    EXPECT_EQ(calls.load(), 2);
    // Without a record file, no game got as far as writing one.
    EXPECT_FALSE(std::filesystem::exists(game.record_path()));
}

// A start whose record already says "end" when it is first read goes straight to quitting,
// never through the measuring phase, and still counts: the game ignores the loader's quit. The
// runner's first read waits until the record says "end": the loader writes "ready" just before,
// and a busy machine may leave that in the file for a while.
TEST(SeriesRunner, AFirstRecordThatSaysEndGoesStraightToQuitting) {
    SeriesGame game;
    const ScopedVariable args(L"TREVN_STANDIN_ARGS", L"--frames 100000 --window --ignore-quit");
    SeriesRunnerConfig config = game.config(1);
    // The game outlasts the quit, so the quitting phase goes on at least this long and can be seen
    // by the predicate below.
    config.quit_wait_ms = 100;
    std::atomic<bool> said_end{false};
    config.before_record_read = [path = game.record_path(), &said_end, first = true]() mutable {
        // exchange hands back true once and false from then on, so only the first read is held up.
        // The lambda has to be mutable for this, as it changes its own copy of first.
        if (!std::exchange(first, false)) return;
        said_end = trevn::test::wait_until([&path] {
            std::string text;
            std::string error;
            // A file that cannot be read yet, or a text that does not parse, means trying again
            // and not failure.
            if (!trevn::test::read_written_file(path, text)) return false;
            const std::optional<StartRecord> record = parse_start_record(text, error);
            return record.has_value() && record->write == "end";
        });
    };
    SeriesRunner runner(std::move(config));
    bool measured = false;
    bool quitting = false;
    // The predicate also serves as a recorder: it notes the phases it is shown for position 1 and
    // ends the wait once a start is listed or the runner is done.
    const std::optional<SeriesProgress> first = test::wait_for(
        runner,
        [&](const SeriesProgress& progress) {
            if (progress.position == 1 && progress.phase == kPhaseReady) measured = true;
            if (progress.position == 1 && progress.phase == kPhaseQuitting) quitting = true;
            return !progress.series.starts.empty() || progress.phase == kPhaseDone;
        },
        60s);
    ASSERT_TRUE(first);
    runner.request_stop();
    const SeriesProgress done = test::wait_done(runner, 40s);
    // Checked before the phases, because without a record that said "end" they would prove nothing
    // about this case.
    ASSERT_TRUE(said_end) << "the record never said \"end\"";
    EXPECT_FALSE(measured);
    EXPECT_TRUE(quitting);
    const SeriesStart& start = only_start(done);
    EXPECT_TRUE(start.valid) << start.discard_reason;
    EXPECT_EQ(start.arm, kArmWithout);
    EXPECT_FALSE(start.killed);
    ASSERT_TRUE(start.time_ms.has_value());
    EXPECT_GT(*start.time_ms, 0);
}

// The counterpart of a change before a start: the game has already run, so the start is listed,
// but discarded, and the series stops for the same reason.
TEST(SeriesRunner, APlaysetChangedDuringAStartStopsTheSeries) {
    SeriesGame game;
    const ScopedVariable args(L"TREVN_STANDIN_ARGS", L"--frames 3000");
    SeriesRunnerConfig config = game.config(3);
    // Reads the real files of the test's user folder each time, so the write below is noticed as a
    // change of the mods.
    config.environment = [user = game.user, plugin = game.bench_plugin()] {
        return read_series_environment(user, plugin, false);
    };
    SeriesRunner runner(std::move(config));
    ASSERT_TRUE(test::wait_for_game(runner));
    // Written only once the game runs. Earlier, the change could become part of the first reading
    // or stop the series before its start.
    trevn::test::write_file(game.user / L"dlc_load.json",
                            "{\"enabled_mods\":[\"mod/new.mod\"],\"disabled_dlcs\":[]}");
    const SeriesProgress done = test::wait_done(runner, 40s);
    const SeriesStart& start = only_start(done);
    EXPECT_EQ(start.discard_reason, "environment_changed");
    EXPECT_EQ(done.series.stop_reason, "environment_changed");
    EXPECT_EQ(done.changed, "the enabled mods changed");
}

}  // namespace
}  // namespace trevn::manager
