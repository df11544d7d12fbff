#pragma once
// A small generator of our own for the tests that play random histories: the same histories on
// every machine and library, so a seed a failure names can be played again.
#include <cstdint>

namespace overlay::testing {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    float between(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() % 10001u) / 10000.0f;
    }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

}  // namespace overlay::testing
