#include "core/base/readable_memory.h"

#include <windows.h>

namespace trevn {
namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool all_readable(std::uintptr_t start, std::uintptr_t end) {
    for (std::uintptr_t at = start; at < end;) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0) return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            !(info.Protect & kReadable)) {
            return false;
        }
        const auto next = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (next <= at) return false;
        at = next;
    }
    return true;
}

bool readable_range(const void* address, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    return address != nullptr && start + size >= start && all_readable(start, start + size);
}

}  // namespace

bool copy_readable(const void* address, std::size_t size, void* out) {
    if (size == 0) return true;
    if (!readable_range(address, size)) return false;
    // The copy itself goes through the system, which fails instead of faulting when a page
    // went away since it was looked at.
    SIZE_T copied = 0;
    return ReadProcessMemory(GetCurrentProcess(), address, out, size, &copied) && copied == size;
}

bool copy_readable(const void* address, std::size_t size, std::string& out) {
    // Checked before the buffer is made: a size read from a damaged header may be anything.
    if (size != 0 && !readable_range(address, size)) {
        out.clear();
        return false;
    }
    out.assign(size, '\0');
    if (copy_readable(address, size, out.data())) return true;
    out.clear();
    return false;
}

}  // namespace trevn
