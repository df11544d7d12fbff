/*
 * Sets up a game folder that a SeriesRunner can start, and watches that runner from a test. A
 * SeriesGame comes first: its constructor lays out plugins, marker files and a user folder, and
 * config() then points a runner at them. The waits rest on wait_for, which polls progress() on the
 * calling thread until a condition holds or time runs out. start_line turns a finished start into
 * text for a test's output.
 */
#include "manager/benchmark/tests/double_series.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/base/text.h"
#include "manager/benchmark/series_result.h"

namespace trevn::manager::test {

SeriesGame::SeriesGame() {
    trevn::test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    trevn::test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) /
                                      wide_from_utf8(kBenchPlugin));
    user = game.temp.path / L"user";
    // The user folder must exist before dlc_load.json is written into it, and user must be set
    // before userdir.txt takes its path.
    std::filesystem::create_directories(user);
    trevn::test::write_file(game.temp.path / L"goggame-2057001589.info", "{}");
    trevn::test::write_file(game.temp.path / L"userdir.txt", utf8_from_wide(user.wstring()));
    trevn::test::write_file(user / L"dlc_load.json", "{\"enabled_mods\":[],\"disabled_dlcs\":[]}");
    // The runner starts the game with a block of its own, which cannot carry Wine's DLL
    // override.
    trevn::test::prefer_dll_beside(game.exe);
}

std::filesystem::path SeriesGame::record_path() const {
    return game.trevn() / L"data" / L"trevn" / L"benchmark-start.json";
}

std::filesystem::path SeriesGame::crashes() const {
    return game.trevn() / L"crashes";
}

BenchmarkPlugin SeriesGame::bench_plugin() const {
    BenchmarkPlugin plugin;
    plugin.id = kBenchPlugin;
    plugin.version = "1.3.0";
    plugin.source = "local";
    plugin.entry_dll = game.trevn() / L"plugins" / L"fixture-bench" / L"fixture_bench.dll";
    return plugin;
}

SeriesRunnerConfig SeriesGame::config(std::int32_t target, std::int32_t first_arm) const {
    SeriesRunnerConfig config;
    config.game_folder = game.temp.path;
    config.exe_path = game.exe;
    config.plugin_id = kBenchPlugin;
    config.steam = false;
    config.target = target;
    config.first_arm = first_arm;
    config.ready_limit_ms = 60000;
    config.quit_wait_ms = 30000;
    config.kill_wait_ms = 10000;
    config.pause_ms = 200;
    config.poll_ms = 50;
    return config;
}

ScopedVariable::ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    // The call returns the needed size when the buffer is too small, so a length of 4096 or more
    // means the buffer holds no value; before_ is filled for 1 to 4095 characters.
    if (length > 0 && length < 4096) before_ = std::wstring(buffer, length);
    SetEnvironmentVariableW(name, value);
}

ScopedVariable::~ScopedVariable() {
    // A null value deletes the variable, so one that was not there before is gone again
    // afterwards.
    SetEnvironmentVariableW(name_.c_str(), before_ ? before_->c_str() : nullptr);
}

std::optional<SeriesProgress> wait_for(const SeriesRunner& runner,
                                       const std::function<bool(const SeriesProgress&)>& done,
                                       std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        SeriesProgress progress = runner.progress();
        // The condition is tested before the clock, so even a limit of zero gets one look. The
        // copy that passed is returned, as a second read could already show a later phase.
        if (done(progress)) return progress;
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool wait_for_game(const SeriesRunner& runner) {
    // At or past loading counts, since a short phase can go by between two polls.
    return wait_for(
               runner, [](const SeriesProgress& p) { return p.phase >= kPhaseLoading; },
               std::chrono::seconds(30))
        .has_value();
}

SeriesProgress wait_done(const SeriesRunner& runner, std::chrono::milliseconds limit) {
    const std::optional<SeriesProgress> done = wait_for(
        runner, [](const SeriesProgress& p) { return p.phase == kPhaseDone; }, limit);
    if (done) return *done;
    // This failure is not fatal: the caller goes on with the progress of a series still under way.
    ADD_FAILURE() << "the series did not end in " << limit.count() << " ms";
    return runner.progress();
}

std::string start_line(const SeriesStart& start) {
    // A discarded start 3 without a time, whose opening cost was 12 files in 340 ms, gives "#3
    // without - " and its discard reason, then " (12 files in 340 ms)".
    std::string line = "#" + std::to_string(start.position) + " " + arm_name(start.arm) + " " +
                       (start.time_ms ? seconds_text(static_cast<double>(*start.time_ms)) : "-") +
                       " " + (start.valid ? start.start_class : start.discard_reason);
    if (start.open_cost) {
        line += " (" + std::to_string(start.open_cost->files) + " files in " +
                std::to_string(start.open_cost->ms) + " ms" +
                (start.open_cost->by_plugin ? " by " + start.open_cost->plugin : "") + ")";
    }
    return line;
}

}  // namespace trevn::manager::test
