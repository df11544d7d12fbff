/*
 * Checks, changes and writes memory through the Windows virtual memory calls, and prepares thread
 * stacks for exception handling. write_unprotected relies on WritableRange, which opens the pages
 * and puts their protections back when it goes out of scope. For stacks, xstate_context_size works
 * out a byte count through xstate_guarantee_for, in the form ensure_stack_guarantee takes for the
 * calling thread. ensure_overflow_room also sets the guarantee, and places a guard page by hand
 * where the stack layout calls for one.
 */
#include "loader/memory.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace trevn {
namespace {

constexpr uintptr_t kPage = 4096;
constexpr uint32_t kDefaultContextRoom = 8192;
constexpr ULONG64 kContextAllWithXState = 0x10005F;  // CONTEXT_ALL | CONTEXT_XSTATE
constexpr ULONG_PTR kMinimumStack = 0x40000;
constexpr DWORD kReadable = 0xEE;  // the protections that allow reading, in the low byte

}  // namespace

bool is_readable_memory(const void* address, size_t size) {
    auto at = reinterpret_cast<uint64_t>(address);
    const uint64_t end = at + size;
    // A range that wraps past the end of the address space is refused.
    if (end < at) return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof(info)) == 0) return false;
        // The state is tested first because Protect has a meaning only for committed pages. The
        // mask 0xFF strips modifier bits before the access kind is compared.
        if (info.State != MEM_COMMIT || (info.Protect & PAGE_GUARD) != 0 ||
            (info.Protect & 0xFF & kReadable) == 0)
            return false;
        // Jumps to the end of the region VirtualQuery described, so a large range takes one step
        // per region, not per page.
        at = reinterpret_cast<uint64_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

void exchange_cell(uint64_t* cell, uint64_t value) {
    // The cell must be aligned to 8 bytes, as InterlockedExchange64 requires.
    InterlockedExchange64(reinterpret_cast<volatile LONG64*>(cell), static_cast<LONG64>(value));
}

WritableRange::WritableRange(void* address, size_t size) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = begin + size;
    // A range can touch a partial page at both ends: 4098 bytes starting at the last byte of a
    // page touch three pages, and 4098 / 4096 + 2 is 3. Reserving this up front means push_back
    // does not allocate while protections are changed.
    changed_.reserve(size / kPage + 2);
    // Goes page by page because VirtualProtect reports the old protection of only the first page
    // in its range; one call across several would lose the others.
    for (uintptr_t piece = begin; piece < end;) {
        uintptr_t piece_end = (piece / kPage + 1) * kPage;
        if (piece_end > end) piece_end = end;
        DWORD old = 0;
        if (!VirtualProtect(reinterpret_cast<void*>(piece), piece_end - piece,
                            PAGE_EXECUTE_READWRITE, &old)) {
            restore();
            return;
        }
        changed_.push_back({reinterpret_cast<void*>(piece), piece_end - piece, old});
        piece = piece_end;
    }
    writable_ = true;
}

WritableRange::~WritableRange() {
    restore();
}

void WritableRange::restore() {
    for (const Page& page : changed_) {
        DWORD ignored = 0;
        VirtualProtect(page.address, page.size, page.old_protection, &ignored);
    }
    // Emptying the list makes the destructor's call do nothing after a failed constructor has
    // already restored the pages.
    changed_.clear();
}

bool write_unprotected(void* address, const void* bytes, size_t size) {
    if (size == 0) return true;
    {
        WritableRange writable(address, size);
        if (!writable) return false;
        std::memcpy(address, bytes, size);
    }
    // Runs after the inner block has restored the protections; without it the processor could
    // still execute old instructions at this address.
    FlushInstructionCache(GetCurrentProcess(), address, size);
    return true;
}

uint32_t xstate_guarantee_for(uint32_t context_length) {
    if (context_length <= kDefaultContextRoom) return 0;
    // For a length of 11000 the sum is 19192, which rounds up to 20480. The 64-bit sum cannot
    // overflow.
    uint64_t wanted = uint64_t{context_length} + kDefaultContextRoom;
    return static_cast<uint32_t>((wanted + kPage - 1) / kPage * kPage);
}

uint32_t xstate_context_size() {
    using InitializeContext2Fn = BOOL(WINAPI*)(void*, DWORD, PCONTEXT*, PDWORD, ULONG64);
    using GetEnabledXStateFeaturesFn = DWORD64(WINAPI*)();
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return 0;
    // Looked up at run time because older Windows versions lack this function; the answer is then
    // 0, meaning the default suffices.
    auto initialize = reinterpret_cast<InitializeContext2Fn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "InitializeContext2")));
    if (initialize == nullptr) return 0;
    auto features = reinterpret_cast<GetEnabledXStateFeaturesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetEnabledXStateFeatures")));
    ULONG64 mask = features != nullptr ? features() : 0;
    DWORD length = 0;
    // Asked without a buffer, the call fails and answers the length it needs.
    initialize(nullptr, static_cast<DWORD>(kContextAllWithXState), nullptr, &length, mask);
    return xstate_guarantee_for(length);
}

bool ensure_stack_guarantee(uint32_t bytes) {
    if (bytes == 0) return false;
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    if (high - low < kMinimumStack) return false;
    // A copy, since SetThreadStackGuarantee overwrites its argument with the previous guarantee.
    ULONG guarantee = bytes;
    return SetThreadStackGuarantee(&guarantee) != 0;
}

bool ensure_overflow_room(uint32_t bytes) {
    ULONG previous = bytes;
    if (!SetThreadStackGuarantee(&previous)) return false;
    // Takes the larger of the rounded request and the earlier guarantee: 10000 bytes round to
    // 12288, but an earlier 16384 wins.
    const uint64_t guarantee =
        std::max<uint64_t>((uint64_t{bytes} + kPage - 1) / kPage * kPage, previous);
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    // Only a stack whose lowest usable page is its committed guard page is laid out as Wine
    // lays it out; a stack that Windows grows has that page reserved, or no guard there.
    MEMORY_BASIC_INFORMATION bottom{};
    if (VirtualQuery(reinterpret_cast<void*>(low + kPage), &bottom, sizeof bottom) == 0 ||
        bottom.State != MEM_COMMIT || (bottom.Protect & PAGE_GUARD) == 0) {
        return true;
    }
    // Counted up from the bottom: the existing guard layout's first page, then the guarantee, then
    // the new guard page. A guarantee of 12288 puts it at low + 0x4000.
    const uint64_t guard = low + kPage + guarantee;
    const volatile char here = 0;
    const auto stack_pointer = reinterpret_cast<uint64_t>(&here);
    // The address of a local stands for the stack pointer. The guard page and one more page must
    // fit below it, or the guard would land on stack already in use.
    if (guard + 2 * kPage > stack_pointer) return false;  // no room left to make
    MEMORY_BASIC_INFORMATION page{};
    if (VirtualQuery(reinterpret_cast<void*>(guard), &page, sizeof page) == 0 ||
        page.State != MEM_COMMIT) {
        return false;
    }
    // Windows clears the guard flag at the first touch, so a flag still set means no overflow has
    // reached this page.
    if ((page.Protect & PAGE_GUARD) != 0) return true;  // placed before, still unused
    DWORD old = 0;
    // Adds the flag to the page's present protection, so its access rights return once the guard
    // has been hit.
    return VirtualProtect(reinterpret_cast<void*>(guard), kPage, page.Protect | PAGE_GUARD, &old) !=
           0;
}

}  // namespace trevn
