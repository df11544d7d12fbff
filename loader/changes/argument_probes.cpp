#include <windows.h>

#include <algorithm>
#include <cstring>

#include "loader/changes/change_registry.h"

namespace trevn {

// The probes look at the pages' state instead of touching them, so a bad pointer answers
// false without an exception passing through the game's handlers.
namespace {

bool protection_allows(const void* address, size_t size, DWORD mask) {
    auto at = reinterpret_cast<uint64_t>(address);
    const uint64_t end = at + size;
    if (end < at) return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof(info)) == 0) return false;
        if (info.State != MEM_COMMIT || (info.Protect & PAGE_GUARD) != 0 ||
            (info.Protect & 0xFF & mask) == 0)
            return false;
        at = reinterpret_cast<uint64_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

}  // namespace

bool is_readable_memory(const void* address, size_t size) {
    if (size == 0) return true;
    return protection_allows(address, size, 0xEE);
}

bool probe_readable(const void* p, size_t n) {
    if (n == 0) return true;
    if (p == nullptr) return false;
    return is_readable_memory(p, n);
}

bool probe_writable(void* cell) {
    if (cell == nullptr) return true;
    if (!protection_allows(cell, 8, 0xCC)) return false;
    auto* word = static_cast<volatile LONG64*>(cell);
    const LONG64 value = *word;
    InterlockedCompareExchange64(word, value, value);
    return true;
}

bool probe_c_string(const char* s) {
    if (s == nullptr) return false;
    for (size_t i = 0; i < 4096; ++i) {
        if (!is_readable_memory(s + i, 1)) return false;
        // Whole readable pages are scanned without asking again.
        const size_t page_left = 4096 - (reinterpret_cast<uint64_t>(s + i) & 4095);
        const size_t span = std::min<size_t>(page_left, 4096 - i);
        const void* nul = std::memchr(s + i, 0, span);
        if (nul != nullptr) return true;
        i += span - 1;
    }
    return false;
}

}  // namespace trevn
