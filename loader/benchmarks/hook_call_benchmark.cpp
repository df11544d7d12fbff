// Nanoseconds per call of a small function: unhooked, hooked with a detour that only calls
// its original, and mid-hooked with an empty callback; then the same single calls made cold,
// as the first call of a frame is: after a 10 ms sleep (the game double's pacing between
// frames) and after reading 32 MB (a frame's work, which evicts the caches without giving up
// the processor). Not a test: run it by hand under Wine.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "loader/benchmarks/cold_call.h"
#include "loader/changes/change_registry.h"
#include "loader/hooks/near_memory.h"

namespace {

using Function = uint64_t (*)(uint64_t);

// mov rax,rcx; add rax,7; ret
const uint8_t kAddSeven[] = {0x48, 0x89, 0xC8, 0x48, 0x83, 0xC0, 0x07, 0xC3};
constexpr uint32_t kImageSize = 0x10000;
constexpr int kCalls = 20'000'000;

uint64_t g_original = 0;
uint64_t empty_detour(uint64_t x) {
    return reinterpret_cast<Function>(g_original)(x);
}
void empty_callback(TrevnRegisters*, void*) {}

double nanoseconds_per_call(Function called) {
    // Read through a volatile so that the compiler cannot inline or hoist the call.
    volatile Function function = called;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    uint64_t sum = 0;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kCalls; ++i) sum += function(static_cast<uint64_t>(i));
    QueryPerformanceCounter(&end);
    if (sum == 1) std::puts("");  // keeps the calls
    return (end.QuadPart - start.QuadPart) * 1e9 / frequency.QuadPart / kCalls;
}

trevn::ChangeTarget target_of(uint64_t address) {
    trevn::ChangeTarget target;
    target.address = address;
    target.declared = true;
    target.expected = kAddSeven;
    target.length = sizeof(kAddSeven);
    return target;
}

}  // namespace

int main() {
    const uint64_t program = reinterpret_cast<uint64_t>(GetModuleHandleW(nullptr));
    auto* image =
        static_cast<uint8_t*>(trevn::hooks::allocate_block_near(program, 0x1000, kImageSize));
    if (image == nullptr) return 1;
    std::memcpy(image + 0x100, kAddSeven, sizeof(kAddSeven));
    std::memcpy(image + 0x200, kAddSeven, sizeof(kAddSeven));
    std::memcpy(image + 0x300, kAddSeven, sizeof(kAddSeven));
    const uint64_t base = reinterpret_cast<uint64_t>(image);

    trevn::ChangeRegistry registry(base, kImageSize);
    registry.set_log([](unsigned, const std::string& text) { std::printf("%s\n", text.c_str()); });
    const uint32_t owner = registry.add_owner("benchmark");
    if (registry.hook_function(owner, target_of(base + 0x200),
                               reinterpret_cast<uint64_t>(&empty_detour), &g_original,
                               nullptr) != 0)
        return 1;
    if (registry.mid_hook(owner, target_of(base + 0x300), &empty_callback, nullptr, nullptr) != 0)
        return 1;

    std::printf("unhooked:                    %6.2f ns per call\n",
                nanoseconds_per_call(reinterpret_cast<Function>(base + 0x100)));
    std::printf("function hook, empty detour: %6.2f ns per call\n",
                nanoseconds_per_call(reinterpret_cast<Function>(base + 0x200)));
    std::printf("mid hook, empty callback:    %6.2f ns per call\n",
                nanoseconds_per_call(reinterpret_cast<Function>(base + 0x300)));

    using trevn::bench::Before;
    std::vector<uint8_t> memory(trevn::bench::kEvictedBytes, 1);
    const struct {
        const char* label;
        uint64_t offset;
    } functions[] = {{"unhooked", 0x100}, {"function hook", 0x200}, {"mid hook", 0x300}};
    std::printf("one call, median of %d (ns):  %10s %10s %14s\n", trevn::bench::kColdCalls,
                "hot", "after 10ms", "after 32 MB");
    for (const auto& [label, offset] : functions) {
        volatile Function function = reinterpret_cast<Function>(base + offset);
        uint64_t sum = 0;
        auto call = [&] { sum += function(sum); };
        std::printf("  %-27s %10.0f %10.0f %14.0f\n", label,
                    trevn::bench::nanoseconds_of_one_call(Before::nothing, memory, call),
                    trevn::bench::nanoseconds_of_one_call(Before::sleep, memory, call),
                    trevn::bench::nanoseconds_of_one_call(Before::eviction, memory, call));
        if (sum == 1) std::puts("");  // keeps the calls
    }
    return 0;
}
