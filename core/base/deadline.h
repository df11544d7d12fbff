#pragma once
// A deadline as a value of GetTickCount64: the exit's one deadline, handed to the plugins with
// the exit event, bounds every wait of the exit, theirs and the loader's alike.
#include <windows.h>

#include <chrono>
#include <cstdint>

namespace trevn {

inline uint64_t deadline_in(uint32_t ms) {
    return GetTickCount64() + ms;
}

// What is left until the deadline; zero once it has passed by the same clock, so that a wait
// that ended by it and asks again finds nothing left.
inline std::chrono::milliseconds time_left(uint64_t deadline_ms) {
    const uint64_t now = GetTickCount64();
    return std::chrono::milliseconds(deadline_ms > now ? deadline_ms - now : 0);
}

}  // namespace trevn
