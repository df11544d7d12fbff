/*
 * Finds room near an address range by trying granularity-aligned candidates, upward and then
 * downward, until VirtualAlloc grants one.
 */
#include "loader/hooks/near_memory.h"

#include <windows.h>

#include <cstring>

namespace trevn::hooks {
namespace {

uint64_t round_down(uint64_t value, uint64_t step) {
    return value / step * step;
}
// With a step of 0x10000, 0x12345 becomes 0x20000, while 0x20000 stays as it is.
uint64_t round_up(uint64_t value, uint64_t step) {
    return (value + step - 1) / step * step;
}

// Tries one candidate: answers the block, or null and the end of the region it looked at.
void* try_candidate(uint64_t candidate, size_t block_size, uint64_t& region_end) {
    MEMORY_BASIC_INFORMATION info{};
    // Stays 0 when the query fails, which ends the upward search.
    region_end = 0;
    if (VirtualQuery(reinterpret_cast<void*>(candidate), &info, sizeof(info)) == 0) return nullptr;
    region_end = reinterpret_cast<uint64_t>(info.BaseAddress) + info.RegionSize;
    if (info.State != MEM_FREE) return nullptr;
    // Can still fail in a free region, for instance when the rest of it is smaller than the block.
    return VirtualAlloc(reinterpret_cast<void*>(candidate), block_size, MEM_COMMIT | MEM_RESERVE,
                        PAGE_EXECUTE_READWRITE);
}

}  // namespace

void* allocate_block_near(uint64_t base, uint64_t size, size_t block_size) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const uint64_t g = system.dwAllocationGranularity;
    // A low base would make the subtraction wrap, so the window then starts at one granule, which
    // keeps out address 0, where VirtualAlloc would pick any place.
    const uint64_t low = base > kNearReach ? round_down(base - kNearReach, g) : g;
    // Candidates are block starts: the 0x10000 held back lets a 64 KB block end within reach.
    const uint64_t high = base + size + (kNearReach - 0x10000);
    void* block = nullptr;

    // Upward: skip whole regions that are taken.
    for (uint64_t candidate = round_up(base + size, g);
         block == nullptr && candidate >= low && candidate <= high;) {
        uint64_t region_end = 0;
        block = try_candidate(candidate, block_size, region_end);
        if (block == nullptr) {
            if (region_end == 0) break;
            candidate = round_up(region_end, g);
        }
    }
    // Downward: one granule at a time.
    for (uint64_t candidate = round_down(base - g, g);
         block == nullptr && base >= g && candidate >= low && candidate <= high;) {
        uint64_t region_end = 0;
        block = try_candidate(candidate, block_size, region_end);
        if (block == nullptr) {
            // From below two granules, another step would arrive at 0 or wrap.
            if (candidate < 2 * g) break;
            candidate -= g;
        }
    }
    // 0xCC is int3, so a stray jump into unwritten room traps.
    if (block != nullptr) std::memset(block, 0xCC, block_size);
    return block;
}

}  // namespace trevn::hooks
