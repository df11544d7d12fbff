/*
 * Runs a benchmark series on a worker thread: the series names the next arm, run_start follows one
 * game start with it, the outcome is added, and a pause follows unless the series is over. The
 * worker and the other threads meet in the shared state under one mutex, which the worker does not
 * hold while it gathers the environment or calls run_start. Stopping and destroying only set flags
 * and wake the pause; the loop acts on them at its next check.
 */
#include "manager/benchmark/series_runner.h"

#include <utility>

namespace trevn::manager {
namespace {

// The caller holds the mutex. It is not recursive, so code that already has a Locked must call
// this and not set_phase, which would lock again.
void enter_phase(SeriesRunner::Shared& state, std::int32_t phase,
                 SeriesRunner::Clock::time_point time) {
    state.phase = phase;
    state.phase_started = time;
    if (phase != kPhaseReady) state.measuring.clear();
}

}  // namespace

SeriesRunner::SeriesRunner(SeriesRunnerConfig config) : config_(std::move(config)) {
    shared_.phase_started = Clock::now();
    shared_.series = BenchmarkSeries(config_.plugin_id, config_.target, config_.first_arm);
    shared_.series.open_cost_limits = config_.open_cost_limits;
    // Started last, because run() uses the shared state at once; until here no other thread can
    // reach it, so the lines above need no lock.
    worker_ = std::thread([this] { run(); });
}

SeriesRunner::~SeriesRunner() {
    {
        const Locked state(*this);
        // Set under the mutex, so the flag cannot slip in between the worker's check and its
        // sleep, where the wake-up would be lost.
        state->abort_flag = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

SeriesProgress SeriesRunner::progress() const {
    const std::lock_guard lock(mutex_);
    // Filled under one lock, so phase, position and series belong to the same moment.
    SeriesProgress progress;
    progress.phase = shared_.phase;
    progress.position = shared_.position;
    progress.arm = shared_.arm;
    progress.phase_seconds =
        std::chrono::duration<double>(Clock::now() - shared_.phase_started).count();
    progress.measuring = shared_.measuring;
    progress.stop_requested = shared_.stop_requested;
    progress.changed = shared_.changed;
    progress.error = shared_.error;
    progress.series = shared_.series;
    return progress;
}

void SeriesRunner::request_stop() {
    {
        const Locked state(*this);
        state->stop_flag = true;
        state->stop_requested = true;
    }
    wake_.notify_all();
}

void SeriesRunner::set_phase(std::int32_t phase, Clock::time_point time) {
    const Locked state(*this);
    enter_phase(*state, phase, time);
}

void SeriesRunner::run() {
    // Taken once and compared before each start, so slow drift over several starts is noticed too.
    const SeriesEnvironment at_start =
        config_.environment ? config_.environment() : SeriesEnvironment{};
    for (;;) {
        std::optional<std::int32_t> arm;
        {
            const Locked state(*this);
            if (state->abort_flag) return;
            // Handed on before the next arm is asked for, so a stop requested during the last
            // start or pause is seen before another game is launched.
            if (state->stop_flag) state->series.stop("player");
            arm = state->series.next_arm();
            if (arm) {
                state->position = static_cast<std::int32_t>(state->series.starts.size()) + 1;
                state->arm = *arm;
            }
        }
        if (!arm) {
            set_phase(kPhaseDone, Clock::now());
            return;
        }

        // Steam, the mods and the plugin must be as they were when the series began.
        const SeriesEnvironment now =
            config_.environment ? config_.environment() : SeriesEnvironment{};
        if (std::string change = what_changed(at_start, now); !change.empty()) {
            {
                const Locked state(*this);
                state->changed = std::move(change);
                state->series.stop("environment_changed");
            }
            set_phase(kPhaseDone, Clock::now());
            return;
        }

        const StartOutcome outcome = run_start(*this, *arm, at_start);
        {
            const Locked state(*this);
            // The outcome is dropped here, since run_start may have returned before the game
            // ended.
            if (state->abort_flag) return;
            // A game that cannot be started says nothing of Steam, the mods or the plugin:
            // the error names the cause.
            if (!state->error.empty()) {
                state->series.stop("start_failed");
            } else {
                state->series.add_start(outcome);
            }
            // Checked before the pause, so the last start is not followed by one.
            if (state->series.finished) {
                enter_phase(*state, kPhaseDone, Clock::now());
                return;
            }
            // A stop asked during the start ends the series without a pause.
            if (state->stop_flag) continue;
        }

        const Clock::time_point pause_began = Clock::now();
        set_phase(kPhasePause, pause_began);
        const Clock::time_point pause_ends =
            pause_began + std::chrono::milliseconds(config_.pause_ms);
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping and after each wake-up, so a flag set earlier
        // ends the pause at once and a spurious wake-up does not. The lock is held again
        // afterwards, which is why shared_ is read directly.
        wake_.wait_until(lock, pause_ends,
                         [this] { return shared_.stop_flag || shared_.abort_flag; });
        if (shared_.abort_flag) return;
    }
}

}  // namespace trevn::manager
