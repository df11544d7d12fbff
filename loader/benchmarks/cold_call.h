#pragma once
// One call timed as the first call of a frame meets it: after a 10 ms sleep (the game
// double's pacing between frames) or after reading 32 MB (a frame's own work, which evicts
// the caches without giving up the processor), or hot, for comparison.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trevn::bench {

enum class Before { nothing, sleep, eviction };

inline constexpr int kColdCalls = 201;
inline constexpr std::size_t kEvictedBytes = 32u << 20;

// The median nanoseconds of one call made after `before`, over kColdCalls calls. Under Wine
// the counter ticks every 100 ns: the figures are to that grain.
template <class Call>
double nanoseconds_of_one_call(Before before, std::vector<std::uint8_t>& memory, Call call) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    volatile std::uint64_t sum = 0;
    for (int i = 0; i < kColdCalls; ++i) {
        if (before == Before::sleep) Sleep(10);
        if (before == Before::eviction) {
            for (std::size_t at = 0; at < memory.size(); at += 64) sum = sum + memory[at]++;
        }
        QueryPerformanceCounter(&start);
        call();
        QueryPerformanceCounter(&end);
        times.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1e9 /
                        static_cast<double>(frequency.QuadPart));
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

}  // namespace trevn::bench
