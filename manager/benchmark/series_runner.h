#pragma once
// A benchmark series carried out for real: a worker thread starts eu4.exe again and again
// with the arm in TREVN_BENCHMARK, follows the loader's start record, closes or ends the
// game when it must, and adds each start to the series. The window thread reads its
// progress once a frame and may ask it to stop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "manager/benchmark/benchmark_environment.h"
#include "manager/benchmark/benchmark_series.h"

namespace trevn::manager {

struct SeriesRunnerConfig {
    std::filesystem::path game_folder;  // also the game's working folder
    std::filesystem::path exe_path;     // eu4.exe in it
    std::string plugin_id;
    bool steam = true;  // false for a GOG install
    std::int32_t target = 5;
    std::int32_t first_arm = kArmWithout;
    // Gathers the environment that must not change; may be empty.
    std::function<SeriesEnvironment()> environment;
    std::int64_t ready_limit_ms = 600000;  // from process creation to the first start record
    std::int64_t quit_wait_ms = 45000;     // after the first record, before asking to close
    std::int64_t kill_wait_ms = 15000;     // after the close request, before ending the game
    std::int64_t pause_ms = 5000;          // between two starts
    std::uint32_t poll_ms = 250;           // one wait on the game process
    OpenCostLimits open_cost_limits;       // the real game's unless a stand-in needs others
    // For tests: called on the worker before each read of the start record while it follows a
    // start, so that a test can hold a read until the record is as its case needs.
    std::function<void()> before_record_read;
};

// The runner's phases.
inline constexpr std::int32_t kPhaseStarting = 0;
inline constexpr std::int32_t kPhaseLoading = 1;   // the game process exists
inline constexpr std::int32_t kPhaseReady = 2;     // its start record was seen; plugins measure
inline constexpr std::int32_t kPhaseQuitting = 3;  // the record says "end", or close was asked
inline constexpr std::int32_t kPhasePause = 4;
inline constexpr std::int32_t kPhaseDone = 5;

// A copy of what the window thread may show.
struct SeriesProgress {
    std::int32_t phase = kPhaseStarting;
    std::int32_t position = 0;  // of the current start, from 1
    std::int32_t arm = kArmWithout;
    double phase_seconds = 0.0;
    std::vector<std::string> measuring;  // participants not done yet
    bool stop_requested = false;
    std::string changed;  // what changed in the environment
    std::string error;    // why the game could not be started
    BenchmarkSeries series{"", 5, kArmWithout};
};

class SeriesRunner {
public:
    using Clock = std::chrono::steady_clock;

    // What the worker and the window thread share: reached only through Locked.
    struct Shared {
        std::int32_t phase = kPhaseStarting;
        Clock::time_point phase_started;
        std::int32_t position = 0;
        std::int32_t arm = kArmWithout;
        std::vector<std::string> measuring;
        bool stop_requested = false;  // shown to the player
        bool stop_flag = false;       // read by the worker
        bool abort_flag = false;      // the runner is being destroyed
        std::string changed;
        std::string error;
        BenchmarkSeries series;
    };

    // The shared state with the runner's mutex held for as long as this lives.
    class Locked {
    public:
        explicit Locked(SeriesRunner& runner) : lock_(runner.mutex_), shared_(&runner.shared_) {}
        Shared* operator->() const { return shared_; }
        Shared& operator*() const { return *shared_; }

    private:
        std::unique_lock<std::mutex> lock_;
        Shared* shared_;
    };

    // Starts the worker. Throws std::system_error when the thread cannot be started; then
    // no series runs.
    explicit SeriesRunner(SeriesRunnerConfig config);
    // Stops the worker at its next check, without ending a game that runs, and joins it.
    ~SeriesRunner();
    SeriesRunner(const SeriesRunner&) = delete;
    SeriesRunner& operator=(const SeriesRunner&) = delete;

    SeriesProgress progress() const;
    // The start that runs finishes and is added; the series then stops with "player".
    void request_stop();
    // Empties the participants measuring for every phase but kPhaseReady.
    void set_phase(std::int32_t phase, Clock::time_point time);

    const SeriesRunnerConfig& config() const { return config_; }
    Locked locked() { return Locked(*this); }

private:
    void run();

    const SeriesRunnerConfig config_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // only for the pause
    Shared shared_;
    std::thread worker_;
};

// This process's environment block, copied: entries ended by NUL, one more NUL at the end.
std::wstring current_environment_block();

// The environment block of one start: the current block without SteamAppId and
// TREVN_BENCHMARK, with SteamAppId=236850 for a Steam install and the arm in
// TREVN_BENCHMARK, sorted by name without regard to case, each entry ended by NUL and the
// block by one more.
std::wstring start_environment(std::wstring_view current_block, std::int32_t arm,
                               std::string_view plugin_id, bool steam);

// One start of the game with the arm, followed to its end. Returns early, leaving the game
// running, when the runner is being destroyed; sets the runner's error when the game cannot
// be started.
StartOutcome run_start(SeriesRunner& runner, std::int32_t arm,
                       const SeriesEnvironment& environment_at_series_start);

}  // namespace trevn::manager
