#pragma once
#include <windows.h>

#include <string>
#include <string_view>

// The processor time this thread has used, in seconds: what a test of an algorithm's cost
// measures, unmoved by other programs that keep a shared machine busy.

namespace trevn::test {

inline double thread_cpu_seconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    const auto seconds = [](const FILETIME& time) {
        return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The processor time `work` takes on this thread.
template <class Work>
double cpu_seconds_of(Work&& work) {
    const double start = thread_cpu_seconds();
    work();
    return thread_cpu_seconds() - start;
}

// What a linear pass over `bytes` costs this thread now: the processor time of one copy of
// them (the mean of five). On a shared machine a copy of a large text can take ten times as
// long as on an idle one, so a test of cost states its limit in copies of its input.
inline double copy_seconds(std::string_view bytes) {
    const double start = thread_cpu_seconds();
    for (int i = 0; i < 5; ++i) {
        std::string copy(bytes);
        // Touched, so that the copy is not left out.
        if (!copy.empty()) copy[copy.size() / 2] ^= 1;
    }
    return (thread_cpu_seconds() - start) / 5;
}

// The limit of a linear piece of work: a second, or `copies` copies of its input where the
// machine is too busy for a second to mean that much.
inline double linear_limit(std::string_view bytes, int copies) {
    const double copy = copy_seconds(bytes);
    return copy * copies > 1.0 ? copy * copies : 1.0;
}

}  // namespace trevn::test
