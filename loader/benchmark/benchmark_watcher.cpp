/*
 * Ends an armed start. Game ready stamps its time, closes the timing of first opens and starts a
 * thread, which settles the cold-start labels, writes the first record, polls the participants and
 * the main phase, writes the last record and publishes the quit event. The thread works on the
 * same state as the loader's other threads, so the flags set by the main-phase thread are read
 * with acquire order before what they guard. All durations come from the performance counter and
 * count from the loader's entry.
 */
#include "loader/benchmark/benchmark_watcher.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/benchmark/benchmark_record.h"
#include "loader/benchmark/defender_query.h"
#include "loader/log.h"
#include "loader/services.h"
#include "loader/startup.h"

namespace trevn {
namespace {

int64_t counter_now() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The difference becomes a double before it is multiplied, so neither overflow nor integer
// division spoils it: 25,000,000 ticks at a frequency of 10,000,000 give 2500.0 ms.
double ms_between(const LoaderState& state, int64_t from, int64_t to) {
    const int64_t frequency = state.counter_frequency != 0 ? state.counter_frequency : 1;
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency);
}

std::string ms_text_of(double ms) {
    char text[40];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

// A failed write is only a warning: the caller goes on, so the quit event is still published when
// no record could be saved.
void write_record(const LoaderState& state, const char* write) {
    std::string error;
    if (!write_benchmark_record(make_benchmark_record(write, state), benchmark_start_path(state),
                                error)) {
        log_warning("benchmark: cannot write the start record: " + error);
        return;
    }
    if (std::string(write) == "ready") {
        log_info("benchmark: start record written at ready (" + ms_text_of(ms_since_entry(state)) +
                 ")");
    }
}

// Who the start still waits for: the main phase while it loads, then each participant that
// has not called done, in their order.
std::vector<std::string> not_done(const LoaderState& state) {
    // Rebuilt from scratch at each poll; an empty list means that the start is over.
    std::vector<std::string> waiting;
    // The main phase counts as a waiting entry of its own, since an empty participant list proves
    // nothing while plugins are still loading.
    if (!state.main_phase_done.load(std::memory_order_acquire)) {
        waiting.emplace_back("(plugins still loading)");
    }
    if (state.benchmark.service) {
        for (const BenchmarkParticipant& participant : state.benchmark.service->participants()) {
            if (!participant.done) waiting.push_back(participant.id);
        }
    }
    return waiting;
}

// GetLastInputInfo of a user32.dll that the game already loaded; the loader does not load it.
std::optional<bool> input_after_entry(const LoaderState& state) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return std::nullopt;
    using LastInputFn = BOOL(WINAPI*)(PLASTINPUTINFO);
    auto last_input = reinterpret_cast<LastInputFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetLastInputInfo")));
    LASTINPUTINFO info{};
    info.cbSize = sizeof info;
    if (last_input == nullptr || !last_input(&info)) return std::nullopt;
    // The signed difference survives the wrap of the 32-bit tick count: entry at 0xFFFFFFF0 and
    // input at 5 give 21, so true. Input in the same tick as the entry gives 0, so false.
    return static_cast<int32_t>(info.dwTime - state.start_ticks32) > 0;
}

}  // namespace

double ms_since_entry(const LoaderState& state) {
    return ms_between(state, state.start_counter, counter_now());
}

// The ready counter, the closed timing and the input label must all be in place before the thread
// is created, because it reads the state at once. If the thread cannot be created, neither record
// is written and the quit event is not published from here.
void benchmark_on_ready(LoaderState& state) {
    state.benchmark.ready_counter = counter_now();
    state.benchmark.first_opens.close();
    state.benchmark.input_during_start = input_after_entry(state);
    HANDLE thread = CreateThread(nullptr, 0, benchmark_thread, nullptr, 0, nullptr);
    if (thread == nullptr) {
        log_warning("benchmark: cannot start the thread that writes the start record");
        return;
    }
    // Closing the handle does not stop the thread; nobody waits for it.
    CloseHandle(thread);
}

DWORD WINAPI benchmark_thread(void*) {
    LoaderState* state = loader_state();
    if (state == nullptr) return 0;
    // Nothing may leave a thread procedure: the process would end.
    try {
        run_benchmark_thread(*state, BenchmarkThreadOptions{});
    } catch (const std::exception& error) {
        log_error(std::string("benchmark: the start record's thread failed: ") + error.what());
    } catch (...) {
        log_error("benchmark: the start record's thread failed");
    }
    return 0;
}

void compute_cold_start_labels(LoaderState& state, DefinitionsQuery definitions) {
    BenchmarkState& benchmark = state.benchmark;
    // The acquire pairs with the release in read_previous_start, so the optional is only looked at
    // once the main-phase thread has finished writing it.
    if (!benchmark.previous_taken.load(std::memory_order_acquire) || !benchmark.previous_start) {
        return;
    }
    const LastStartTimes& previous = *benchmark.previous_start;
    const LastStartTimes current = last_start_times(state.start_time, state.start_ticks64);
    benchmark.first_start_since_boot = is_first_start_since_boot(previous, current);
    const std::optional<uint64_t> updated =
        (definitions != nullptr ? definitions : defender_definitions_changed)();
    // A result of 0, no update event at all, is never greater than the previous entry time and so
    // gives false; a failed query leaves the label none.
    if (updated) benchmark.definitions_changed = *updated > previous.entry_filetime;
}

// The labels come first so that the "ready" record can already carry them.
void run_benchmark_thread(LoaderState& state, const BenchmarkThreadOptions& options) {
    compute_cold_start_labels(state, options.definitions);
    write_record(state, "ready");
    benchmark_watcher(state, options.limits);
}

void benchmark_watcher(LoaderState& state, const BenchmarkWaitLimits& limits) {
    // The limit runs from game ready, not from entry: ready at 12,000 ms with a limit of 30,000 ms
    // ends the wait at about 42,000 ms after entry.
    const double ready_ms = ms_between(state, state.start_counter, state.benchmark.ready_counter);
    std::vector<std::string> waiting;
    for (;;) {
        waiting = not_done(state);
        if (waiting.empty()) break;
        // After the test above: a participant that finishes just at the limit counts as done.
        if (ms_since_entry(state) - ready_ms >= limits.limit_ms) break;
        Sleep(limits.poll_ms);
    }
    // Written before the quit event is published, so the record does not depend on how much time
    // the quitting game leaves this thread.
    write_record(state, "end");
    const std::string after = ms_text_of(ms_since_entry(state) - ready_ms) + " after ready";
    // The list still holds the result of the last poll, which tells a finished start from one that
    // ran into the limit and names who was missing.
    if (waiting.empty()) {
        log_info("benchmark: every participant is done " + after + "; quitting");
    } else {
        log_warning("benchmark: still not done " + after + ": " + joined(waiting) +
                    "; quitting anyway");
    }
    std::string failure;
    publish_guarded(state.services, nullptr, TREVN_BENCHMARK_QUIT_EVENT, nullptr, failure);
    if (!failure.empty()) log_error(failure);
}

}  // namespace trevn
