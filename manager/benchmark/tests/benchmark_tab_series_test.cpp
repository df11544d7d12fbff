// The Benchmark page's controller with everything real: the diagnosis of the game double's
// folder, the series runner starting the double with fixture-bench, the system facts, the
// kept report and its upload to the local HTTPS server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/formats/limited_reads.h"
#include "manager/benchmark/benchmark_tab.h"
#include "manager/benchmark/tests/double_series.h"
#include "manager/environment/diagnosis.h"
#include "manager/neighbours.h"
#include "net/tests/test_server.h"
#include "manager/settings/manager_settings.h"

namespace trevn::manager {
namespace {

using namespace std::chrono_literals;

TEST(BenchmarkTabSeries, ASeriesOfTheDoubleIsKeptAndSent) {
    test::SeriesGame game;
    const test::ScopedVariable args(L"TREVN_STANDIN_ARGS",
                                    L"--frames 3000 --first-opens --data-files 100");
    const test::ScopedVariable cost(L"TREVN_FIXTURE_BENCH_OPEN_COST_MS", L"0.1");
    const std::filesystem::path folder = game.game.temp.path;
    const Neighbours saved = neighbours();
    // The controller saves and loads its settings through this path, so the test stays out of the
    // player's own settings file. The function refers to the local folder and is usable only while
    // the test runs.
    neighbours().manager_settings_path = [&] { return folder / L"manager.toml"; };

    const Diagnosis diagnosis = diagnose_installation(folder, game.user, std::nullopt);
    ASSERT_EQ(diagnosis.message, "");
    BenchmarkContext context;
    context.game_folder = folder;
    context.gog_install = true;
    // The context holds a pointer, so the diagnosis has to outlive each start and poll that is
    // given this context.
    context.diagnosis = &diagnosis;
    context.loader_version = diagnosis.loader_version;
    context.build_id = diagnosis.build;
    context.sha256 = diagnosis.exe_sha256;

    ManagerSettings settings;
    BenchmarkTab tab(nullptr, settings);
    // The runner with a test's short limits; eu4.exe processes of other tests are not this
    // series' concern.
    tab.services.start_series = [&](SeriesRunnerConfig config) {
        // Only the time limits are taken from the test's configuration. The arms, the target and
        // the open cost limits stay as the controller chose them, and the real service then runs
        // the series.
        const SeriesRunnerConfig quick = game.config(3, config.first_arm);
        config.ready_limit_ms = quick.ready_limit_ms;
        config.quit_wait_ms = quick.quit_wait_ms;
        config.kill_wait_ms = quick.kill_wait_ms;
        config.pause_ms = quick.pause_ms;
        config.poll_ms = quick.poll_ms;
        return BenchmarkServices::real().start_series(std::move(config));
    };
    tab.services.readiness_facts = [](const std::filesystem::path& game_folder, const Diagnosis& of,
                                      const std::string& version, const std::string& plugin) {
        // This calls the free function and not the service being replaced, so the other facts are
        // still gathered for real.
        Readiness facts = readiness_facts(game_folder, of, version, plugin);
        facts.game_running = false;
        return facts;
    };
    tab.selected_plugin = test::kBenchPlugin;
    tab.target = 3;
    tab.start(context);
    ASSERT_EQ(tab.state, BenchmarkTab::kRunning) << tab.message;

    // The result reaches the controller only through poll, so the test polls as the page would.
    // The deadline turns a series that hangs into a failure at the assertion below.
    const auto end = std::chrono::steady_clock::now() + 300s;
    while (!tab.report && std::chrono::steady_clock::now() < end) {
        tab.poll(context);
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(tab.report) << tab.message;
    EXPECT_EQ(tab.state, BenchmarkTab::kResult);
    EXPECT_EQ(tab.file_error, "");
    ASSERT_FALSE(tab.report_path.empty());
    const std::string kept = read_file_limited(tab.report_path, kKeptReportLimit).value_or("");
    EXPECT_EQ(kept, tab.report_text);
    // Three starts per arm make at least six. More are allowed, because a start that is not warm
    // is repeated.
    EXPECT_GE(tab.report->get("starts").items.size(), 6u);
    EXPECT_EQ(tab.report->get("series").get("compared").get("id").text, test::kBenchPlugin);
    // Reads the settings back from the redirected file, which shows that the first arm was stored.
    EXPECT_EQ(load_manager_settings().benchmark_first_arm, "without");

    net::testing::send_requests_to(net::testing::server_ports().main);
    // The first line of the answer file is the status and the rest is the body, so the upload is
    // answered with 201.
    net::testing::put_site_file("/reports.answer", "201\n{\"message\": \"\"}");
    tab.send();
    tab.send_task.wait();
    // The finished task alone does not change the page; poll takes over its result, and sent and
    // outcome_text are valid only after it.
    tab.poll(context);
    net::testing::send_requests_to(0);
    EXPECT_TRUE(tab.sent) << tab.outcome_text;
    EXPECT_TRUE(std::filesystem::exists(sent_marker_path(tab.report_path)));
    // The server stores the body it received. It has to equal the kept file, so what was sent is
    // what the player can read.
    EXPECT_EQ(read_file_limited(net::testing::site_folder().parent_path() / "posted" / "reports",
                                kKeptReportLimit)
                  .value_or(""),
              kept);
    neighbours() = saved;
}

}  // namespace
}  // namespace trevn::manager
