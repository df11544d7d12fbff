#pragma once
// What the loader's state keeps of a benchmark start besides its arm. Each field has one
// writer: start-up, the main-phase thread, the game-ready handler or the benchmark thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "loader/benchmark/benchmark_service.h"
#include "loader/benchmark/first_opens.h"
#include "loader/benchmark/last_start_times.h"

namespace trevn {

struct BenchmarkState {
    std::unique_ptr<BenchmarkService> service;  // in every start that loads plugins
    FirstOpenTiming first_opens;
    bool first_opens_timed = false;  // CreateFileW of the game was replaced
    int64_t ready_counter = 0;       // performance counter at game ready; 0 before
    // The previous start's times, valid once `previous_taken` is set (by the main-phase
    // thread, which read them).
    std::optional<LastStartTimes> previous_start;
    std::atomic<bool> previous_taken{false};
    // The cold-start labels: none when they cannot be told.
    std::optional<bool> first_start_since_boot;
    std::optional<bool> definitions_changed;
    std::optional<bool> input_during_start;
};

}  // namespace trevn
