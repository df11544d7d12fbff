#pragma once
// Time for the feature plugins' benchmarks, from the performance counter.
#include <windows.h>

namespace trevn::kit {

// Microseconds since an arbitrary moment that stays fixed for the process.
inline double now_us() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// The mean time of one call of `work`, in microseconds, over `times` calls in a row.
template <class Work>
double microseconds_each(int times, Work&& work) {
    const double start = now_us();
    for (int i = 0; i < times; ++i) work();
    return (now_us() - start) / times;
}

}  // namespace trevn::kit
