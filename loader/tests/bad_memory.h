#pragma once
// Memory a plugin may hand the loader that cannot be used: a freed page, a read-only page (for
// the cells and records the loader writes; its bytes are all 0xFF, so that a size word there
// asks for the whole record), a page without access, and texts that run into that page before
// their NUL.
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace trevn::test {

struct BadMemory {
    static constexpr size_t kPage = 4096;

    uint8_t* freed = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    uint8_t* read_only = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    // A page of 'a' bytes, then the page without access.
    char* endless = static_cast<char*>(
        VirtualAlloc(nullptr, 2 * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    uint8_t* no_access = reinterpret_cast<uint8_t*>(endless) + kPage;

    BadMemory() {
        VirtualFree(freed, 0, MEM_RELEASE);
        DWORD old = 0;
        std::memset(read_only, 0xFF, kPage);
        VirtualProtect(read_only, kPage, PAGE_READONLY, &old);
        std::memset(endless, 'a', kPage);
        VirtualProtect(no_access, kPage, PAGE_NOACCESS, &old);
    }
    ~BadMemory() {
        VirtualFree(read_only, 0, MEM_RELEASE);
        VirtualFree(endless, 0, MEM_RELEASE);
    }
    BadMemory(const BadMemory&) = delete;
    BadMemory& operator=(const BadMemory&) = delete;

    const char* freed_text() const { return reinterpret_cast<const char*>(freed); }
    // `readable` bytes of text, then the page without access.
    const char* runs_out_after(size_t readable) const { return endless + kPage - readable; }
};

}  // namespace trevn::test
