#pragma once
// The end of a benchmark start: from game ready, one thread writes the "ready" record, waits
// until every participant is done (at most 30 s), writes the "end" record and publishes
// trevn.benchmark_quit, on which the game plugin makes the game quit.
#include <windows.h>

#include <cstdint>
#include <optional>

namespace trevn {

struct LoaderState;

struct BenchmarkWaitLimits {
    uint32_t poll_ms = 20;
    double limit_ms = 30000.0;  // after ready
};

// The creation time of the newest "definitions updated" event of Microsoft Defender, 0 when
// there is none, nothing when the event log cannot be asked.
using DefinitionsQuery = std::optional<uint64_t> (*)();

struct BenchmarkThreadOptions {
    BenchmarkWaitLimits limits;
    DefinitionsQuery definitions = nullptr;  // null: the Defender query
};

// The game-ready handler's part in an armed start: the ready time, the end of the first-opens
// timing, the input label and the thread.
void benchmark_on_ready(LoaderState& state);

// The thread procedure, on the process's state with the fixed limits.
DWORD WINAPI benchmark_thread(void* parameter);

// The thread's work: the cold-start labels, the "ready" record, the wait and the end.
void run_benchmark_thread(LoaderState& state, const BenchmarkThreadOptions& options);

// The two labels that compare this start with the previous one; both stay none without the
// previous start's times.
void compute_cold_start_labels(LoaderState& state, DefinitionsQuery definitions);

// The wait for the participants and the main phase, the "end" record, the closing line and
// trevn.benchmark_quit.
void benchmark_watcher(LoaderState& state, const BenchmarkWaitLimits& limits);

// Milliseconds from the state's entry counter to now (a frequency of 0 counts as 1).
double ms_since_entry(const LoaderState& state);

}  // namespace trevn
