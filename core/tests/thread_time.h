#pragma once
#include <windows.h>

#include <string>
#include <string_view>

// The processor time this thread has used, in seconds: what a test of an algorithm's cost
// measures, unmoved by other programs that keep a shared machine busy.

namespace trevn::test {

// Under Wine on Linux, GetThreadTimes answers in the kernel's ticks of 10 ms (and Wine's
// QueryThreadCycleTime is a stub), as much as a small piece of work costs. The kernel's own
// clock of the thread's processor time is a Linux system call away, which Wine lets a
// Windows program make: clock_gettime (228) of CLOCK_THREAD_CPUTIME_ID (3), to the nanosecond.
inline bool runs_on_linux() {
    static const bool linux_host = [] {
        using HostVersion = void (*)(const char** system, const char** release);
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const auto host_version = reinterpret_cast<HostVersion>(reinterpret_cast<void*>(
            ntdll != nullptr ? GetProcAddress(ntdll, "wine_get_host_version") : nullptr));
        if (host_version == nullptr) return false;
        const char* system = nullptr;
        const char* release = nullptr;
        host_version(&system, &release);
        return system != nullptr && std::string_view(system) == "Linux";
    }();
    return linux_host;
}

// The Linux kernel's processor time of this thread; false when the call fails.
inline bool linux_thread_cpu_seconds(double& seconds) {
    struct {
        long long seconds;
        long long nanoseconds;
    } now{};
    long long result = 228;
    __asm__ volatile("syscall" : "+a"(result) : "D"(3LL), "S"(&now) : "rcx", "r11", "memory");
    if (result != 0) return false;
    seconds = static_cast<double>(now.seconds) + static_cast<double>(now.nanoseconds) / 1e9;
    return true;
}

// On Windows itself, or Wine on another system, Windows' thread times.
inline double thread_cpu_seconds() {
    double seconds = 0;
    if (runs_on_linux() && linux_thread_cpu_seconds(seconds)) return seconds;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    const auto in_seconds = [](const FILETIME& time) {
        return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime) /
               1e7;
    };
    return in_seconds(kernel) + in_seconds(user);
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
