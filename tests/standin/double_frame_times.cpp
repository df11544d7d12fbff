#include "tests/standin/double_frame_times.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "core/tests/thread_time.h"
#include "tests/standin/double_benchmark.h"
#include "tests/standin/double_game.h"

namespace trevn::standin {
namespace {

struct FrameTimes {
    bool asked = false;
    double ticks_per_us = 1.0;
    int frames = 0;
    int64_t longest = 0;
    int longest_frame = 0;
    // The main thread's processor time: from one frame's end to the next, the wait between
    // frames using none.
    uint64_t cpu_at_last_frame = 0;
    uint64_t most_cpu = 0;  // 100 ns units
    int most_cpu_frame = 0;
    int64_t ready = -1;  // -1: the game never became ready
    int ready_frame = 0;
    int64_t whole_ready_frame = 0;
};

FrameTimes g_times;

// In 100 ns units, from the finest clock of the thread's processor time there is: a frame's
// work is a few tens of milliseconds, a few steps of Windows' thread times.
uint64_t thread_cpu() {
    return static_cast<uint64_t>(trevn::test::thread_cpu_seconds() * 1e7);
}

}  // namespace

void start_frame_times(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--frame-times") g_times.asked = true;
    }
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    g_times.ticks_per_us = static_cast<double>(frequency.QuadPart) / 1e6;
    g_times.cpu_at_last_frame = thread_cpu();
}

void note_frame(int frame, int64_t start) {
    const int64_t span = timer_now() - start;
    const uint64_t cpu_now = thread_cpu();
    const uint64_t cpu = cpu_now - g_times.cpu_at_last_frame;
    g_times.cpu_at_last_frame = cpu_now;
    ++g_times.frames;
    if (g_times.ready >= 0 && frame == g_times.ready_frame) {
        g_times.whole_ready_frame = span;
        return;
    }
    if (cpu > g_times.most_cpu) {
        g_times.most_cpu = cpu;
        g_times.most_cpu_frame = frame;
    }
    if (span <= g_times.longest) return;
    g_times.longest = span;
    g_times.longest_frame = frame;
}

void note_ready_call(int frame, int64_t start) {
    g_times.ready = timer_now() - start;
    g_times.ready_frame = frame;
}

void report_frame_times() {
    if (!g_times.asked) return;
    const auto us = [](int64_t ticks) { return static_cast<double>(ticks) / g_times.ticks_per_us; };
    char line[320];
    int used =
        std::snprintf(line, sizeof line,
                      "frame times: longest %.0f us in frame %d of %d besides the ready frame, "
                      "most processor time %.0f us in frame %d; ",
                      us(g_times.longest), g_times.longest_frame, g_times.frames,
                      static_cast<double>(g_times.most_cpu) / 10.0, g_times.most_cpu_frame);
    if (g_times.ready < 0) {
        std::snprintf(line + used, sizeof line - used, "no ready call");
    } else {
        std::snprintf(line + used, sizeof line - used,
                      "ready frame %.0f us, its ready call %.0f us in frame %d",
                      us(g_times.whole_ready_frame), us(g_times.ready), g_times.ready_frame);
    }
    say(line);
}

}  // namespace trevn::standin
