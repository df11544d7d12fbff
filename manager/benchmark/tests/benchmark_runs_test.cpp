// A whole series in the game double, as the Benchmark page runs it: the built loader,
// trevn-game and a participant that reports a warm open cost, the arms in their planned
// order, every start valid, and each start's log naming its arm.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "manager/benchmark/tests/double_series.h"

namespace trevn::manager {
namespace {

using namespace std::chrono_literals;
using test::ScopedVariable;
using test::SeriesGame;

// The arm the loader's log of the last start names, or the log's first lines.
std::string arm_in_log(const std::string& log) {
    for (const std::string& entry : trevn::test::log_entries(log)) {
        const std::string mark = "info  [trevn] benchmark start: arm ";
        if (entry.starts_with(mark)) return entry.substr(mark.size());
    }
    return "no arm in the log";
}

TEST(BenchmarkRuns, ASeriesOfTheGameDouble) {
    SeriesGame game;
    // The double runs long enough for any start unless the benchmark ends it; the
    // participant's 7 files in 0.1 ms are warm.
    const ScopedVariable args(L"TREVN_STANDIN_ARGS",
                              L"--frames 3000 --first-opens --data-files 100");
    const ScopedVariable cost(L"TREVN_FIXTURE_BENCH_OPEN_COST_MS", L"0.1");
    SeriesRunnerConfig config = game.config(3, kArmWithout);
    // A file open of the double goes through Wine's server, which costs far more than a
    // warm open of the real game and varies with the machine's load: the game's limits are
    // given at the double's scale, where a warm start stays warm on a busy machine. The
    // participant reports its own cost and keeps the real limits.
    config.open_cost_limits.game_warm = 25.0;
    config.open_cost_limits.game_cold = 1000.0;
    // The environment is taken before the series and before and after each start: after
    // start k it is call 2k, when the log is that start's.
    std::mutex mutex;
    std::vector<std::string> arms_logged;
    config.environment = [&, user = game.user, plugin = game.bench_plugin()] {
        const std::lock_guard lock(mutex);
        arms_logged.push_back(arm_in_log(game.game.log()));
        return read_series_environment(user, plugin, false);
    };
    SeriesRunner runner(std::move(config));
    const SeriesProgress done = test::wait_done(runner, 300s);

    const BenchmarkSeries& series = done.series;
    for (const SeriesStart& start : series.starts)
        std::printf("%s\n", test::start_line(start).c_str());
    std::fflush(stdout);
    EXPECT_EQ(done.error, "");
    EXPECT_EQ(done.changed, "");
    EXPECT_TRUE(series.finished);
    EXPECT_EQ(series.stop_reason, "");
    EXPECT_TRUE(series.complete());
    EXPECT_EQ(series.valid_warm[kArmWithout], 3);
    EXPECT_EQ(series.valid_warm[kArmWith], 3);

    // Every start warm and valid, so the planned order alone: no extra start.
    const std::int32_t planned[] = {kArmWithout, kArmWith,    kArmWith,
                                    kArmWithout, kArmWithout, kArmWith};
    ASSERT_EQ(series.starts.size(), 6u);
    const std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < series.starts.size(); ++i) {
        const SeriesStart& start = series.starts[i];
        SCOPED_TRACE(test::start_line(start));
        EXPECT_EQ(start.position, static_cast<std::int32_t>(i + 1));
        EXPECT_TRUE(start.valid) << start.discard_reason;
        EXPECT_EQ(start.start_class, "warm");
        EXPECT_FALSE(start.killed);
        EXPECT_FALSE(start.crash.has_value());
        ASSERT_TRUE(start.time_ms.has_value());
        EXPECT_GT(*start.time_ms, 0);
        EXPECT_EQ(start.arm, planned[i]);
        ASSERT_TRUE(start.open_cost.has_value());
        if (start.arm == kArmWith) {
            EXPECT_TRUE(start.open_cost->by_plugin);
            EXPECT_EQ(start.open_cost->plugin, test::kBenchPlugin);
            EXPECT_EQ(start.open_cost->files, 7u);
        } else {
            EXPECT_FALSE(start.open_cost->by_plugin);
            EXPECT_GT(start.open_cost->files, 0u);
        }
        const std::size_t call = 2 * (i + 1);
        ASSERT_LT(call, arms_logged.size());
        EXPECT_EQ(arms_logged[call], std::string(arm_name(start.arm)) + ":" + test::kBenchPlugin);
    }
}

}  // namespace
}  // namespace trevn::manager
