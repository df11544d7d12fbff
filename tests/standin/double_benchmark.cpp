/*
 * Plays a scripted campaign start, then measures a set number of frames and logs the median and
 * 99th percentile of each kind of time. start_benchmark must run first, as it sets the frame count
 * and the clock's scale; the script switches timing on at kFirstTimedFrame. The add functions then
 * collect ticks in g_benchmark, and add_time for a whole frame closes that frame's sums and ends
 * timing once enough frames are in.
 */
#include "tests/standin/double_benchmark.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "tests/standin/double_game.h"
#include "tests/standin/double_map.h"
#include "tests/standin/double_numbers.h"
#include "tests/standin/double_paths.h"
#include "tests/standin/double_profiler.h"
#include "tests/standin/double_world.h"

namespace trevn::standin {
namespace {

struct Benchmark {
    int frames = 0;  // 0: not benchmarking
    bool plugin_map_mode = false;
    bool timing = false;
    double ticks_per_us = 1.0;
    // These three sums are in timer ticks and cover the current frame; add_time stores and clears
    // them when the frame ends.
    int64_t hooked_this_frame = 0;
    int64_t game_calls_this_frame = 0;
    int64_t detours_this_frame = 0;
    // One list per kind, indexed by the value of Timed, in ticks until quantile converts them.
    std::vector<int64_t> times[kTimedKinds];
};

Benchmark g_benchmark;

constexpr int kFirstTimedFrame = 200;

void wait_for_plugins() {
    if (loader_in_process()) load_map_data();
}

void begin_timing() {
    // Without --bench the frame count is 0, so timing stays off even if the script gets this far.
    g_benchmark.timing = g_benchmark.frames > 0;
}

// Each step is tied to a frame number, in rising order; the steps before kFirstTimedFrame bring
// the game into a running campaign, so that its start is not measured.
const ScriptStep kBenchmark[] = {
    {2, "the write folder is set; the game is ready in the main menu",
     [] {
         set_write_folder();
         become_ready();
         show_front_end(0);
     }},
    {3, "the game reads its map data while the main-phase plugins load", wait_for_plugins},
    {4, "the single-player lobby", [] { show_front_end(3); }},
    {5, "a new game (neither ironman nor multiplayer)", [] { new_game(false, false); }},
    {6, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
    {7, "the player opens the province view of Stockholm",
     [] {
         select_and_view(1);
         if (g_benchmark.plugin_map_mode) click_first_plugin_button();
     }},
    {8, "a day passes every frame from now", [] {}},
    // The start's notices are gone by then (the benchmark shows them for a second).
    {kFirstTimedFrame, "the frames are timed from now", begin_timing},
};

// A day every frame once the campaign runs, with the script profiler's day of script blocks
// (on the main thread only: a thread started each day would cost more than the blocks).
void benchmark_frame(int frame) {
    // The same frame as the script's step 8, whose own action is empty: the daily work is done
    // here.
    if (frame >= 8) profiler_day(false);
}

// The value below which `share` of the sorted times lie, in microseconds.
double quantile(const std::vector<int64_t>& sorted, double share) {
    // With 10 times, a share of 0.5 picks index 5 and 0.99 picks index 9. The cap keeps a share of
    // 1 inside the list. The list must not be empty, or size() - 1 would wrap around.
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(share * sorted.size()));
    return static_cast<double>(sorted[at]) / g_benchmark.ticks_per_us;
}

}  // namespace

const Script kBenchmarkScript = {"benchmark", kBenchmark, std::size(kBenchmark), benchmark_frame};

bool start_benchmark(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--plugin-map-mode") g_benchmark.plugin_map_mode = true;
        if (std::string(argv[i]) != "--bench") continue;
        long long frames = 0;
        if (!option_number(argc, argv, i, 1, 1000000, "a number of frames", frames, error)) {
            return false;
        }
        g_benchmark.frames = static_cast<int>(frames);
    }
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    // Ticks per second divided by a million: a 10 MHz counter gives 10, so 25 ticks are reported
    // as 2.5 us.
    g_benchmark.ticks_per_us = static_cast<double>(frequency.QuadPart) / 1e6;
    for (std::vector<int64_t>& times : g_benchmark.times) {
        // Reserved up front so that lists with one entry per frame do not reallocate while frames
        // are being timed.
        times.reserve(static_cast<size_t>(g_benchmark.frames) + 16);
    }
    return true;
}

int benchmark_frames() {
    return g_benchmark.frames;
}

bool benchmarking() {
    return g_benchmark.frames > 0;
}

bool timing() {
    return g_benchmark.timing;
}

bool benchmark_done() {
    // The test for frames above 0 matters: without it, an empty list would count as done when no
    // benchmark was asked for.
    return g_benchmark.frames > 0 && g_benchmark.times[static_cast<int>(Timed::frame)].size() >=
                                         static_cast<size_t>(g_benchmark.frames);
}

int64_t timer_now() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void add_time(Timed what, int64_t start) {
    if (!g_benchmark.timing) return;
    g_benchmark.times[static_cast<int>(what)].push_back(timer_now() - start);
    // Other kinds store one time per call and stop here. Only the end of a frame moves the three
    // sums into their lists, so each of those gets exactly one entry per timed frame.
    if (what != Timed::frame) return;
    g_benchmark.times[static_cast<int>(Timed::hooked_calls)].push_back(
        g_benchmark.hooked_this_frame);
    g_benchmark.times[static_cast<int>(Timed::game_calls)].push_back(
        g_benchmark.game_calls_this_frame);
    g_benchmark.times[static_cast<int>(Timed::frame_detours)].push_back(
        g_benchmark.detours_this_frame);
    g_benchmark.hooked_this_frame = 0;
    g_benchmark.game_calls_this_frame = 0;
    g_benchmark.detours_this_frame = 0;
    if (benchmark_done()) g_benchmark.timing = false;
}

void add_hooked_time(int64_t start, bool into_windows) {
    if (!g_benchmark.timing) return;
    const int64_t span = timer_now() - start;
    g_benchmark.hooked_this_frame += span;
    // Game calls are a part of the hooked calls: 40 ticks into Windows and 10 elsewhere add 50 to
    // the hooked sum and 10 to this one.
    if (!into_windows) g_benchmark.game_calls_this_frame += span;
}

void add_frame_function_time(int64_t start) {
    if (g_benchmark.timing) g_benchmark.detours_this_frame += timer_now() - start;
}

void add_frame_body_time(int64_t start) {
    // Takes the body's time back out of the sum that add_frame_function_time adds to: a call of
    // 120 ticks around a body of 90 leaves 30. A body that ends first makes the sum negative for a
    // while, which the signed type allows.
    if (g_benchmark.timing) g_benchmark.detours_this_frame -= timer_now() - start;
}

void report_timings() {
    // The order must match the values of Timed, since the same index picks the name and the list.
    const char* names[kTimedKinds] = {"frame",      "day tick",   "map paint",
                                      "hooked calls", "game calls", "frame detours"};
    for (int i = 0; i < kTimedKinds; ++i) {
        std::vector<int64_t>& times = g_benchmark.times[i];
        // A kind that was never timed gets no line, and quantile is never given an empty list.
        if (times.empty()) continue;
        std::sort(times.begin(), times.end());
        char line[160];
        std::snprintf(line, sizeof line, "timings: %s %zu median %.1f us p99 %.1f us", names[i],
                      times.size(), quantile(times, 0.5), quantile(times, 0.99));
        say(line);
    }
}

}  // namespace trevn::standin
