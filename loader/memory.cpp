#include "loader/memory.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace trevn {
namespace {

constexpr uintptr_t kPage = 4096;
constexpr uint32_t kDefaultContextRoom = 8192;
constexpr ULONG64 kContextAllWithXState = 0x10005F;  // CONTEXT_ALL | CONTEXT_XSTATE
constexpr ULONG_PTR kMinimumStack = 0x40000;

struct ChangedPiece {
    void* address;
    size_t size;
    DWORD old_protection;
};

void restore(const std::vector<ChangedPiece>& pieces) {
    for (const ChangedPiece& piece : pieces) {
        DWORD ignored = 0;
        VirtualProtect(piece.address, piece.size, piece.old_protection, &ignored);
    }
}

}  // namespace

bool write_unprotected(void* address, const void* bytes, size_t size) {
    if (size == 0) return true;
    std::vector<ChangedPiece> changed;
    uintptr_t begin = reinterpret_cast<uintptr_t>(address);
    uintptr_t end = begin + size;
    for (uintptr_t piece = begin; piece < end;) {
        uintptr_t piece_end = (piece / kPage + 1) * kPage;
        if (piece_end > end) piece_end = end;
        DWORD old = 0;
        if (!VirtualProtect(reinterpret_cast<void*>(piece), piece_end - piece,
                            PAGE_EXECUTE_READWRITE, &old)) {
            restore(changed);
            return false;
        }
        changed.push_back({reinterpret_cast<void*>(piece), piece_end - piece, old});
        piece = piece_end;
    }
    std::memcpy(address, bytes, size);
    restore(changed);
    FlushInstructionCache(GetCurrentProcess(), address, size);
    return true;
}

uint32_t xstate_guarantee_for(uint32_t context_length) {
    if (context_length <= kDefaultContextRoom) return 0;
    uint64_t wanted = uint64_t{context_length} + kDefaultContextRoom;
    return static_cast<uint32_t>((wanted + kPage - 1) / kPage * kPage);
}

uint32_t xstate_context_size() {
    using InitializeContext2Fn = BOOL(WINAPI*)(void*, DWORD, PCONTEXT*, PDWORD, ULONG64);
    using GetEnabledXStateFeaturesFn = DWORD64(WINAPI*)();
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return 0;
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
    ULONG guarantee = bytes;
    return SetThreadStackGuarantee(&guarantee) != 0;
}

}  // namespace trevn
