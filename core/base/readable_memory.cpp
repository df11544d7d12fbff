#include "core/base/readable_memory.h"

#include <windows.h>

#include <cstring>

namespace trevn {
namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// Every page readable; *in_image (when given) tells whether every page also belongs to the
// image mapped at image_base.
bool all_readable(std::uintptr_t start, std::uintptr_t end, const void* image_base,
                  bool* in_image) {
    if (in_image != nullptr) *in_image = image_base != nullptr;
    for (std::uintptr_t at = start; at < end;) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0) return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            !(info.Protect & kReadable)) {
            return false;
        }
        if (in_image != nullptr && (info.Type != MEM_IMAGE || info.AllocationBase != image_base)) {
            *in_image = false;
        }
        const auto next = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (next <= at) return false;
        at = next;
    }
    return true;
}

bool readable_range(const void* address, std::size_t size, const void* image_base = nullptr,
                    bool* in_image = nullptr) {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    return address != nullptr && start + size >= start &&
           all_readable(start, start + size, image_base, in_image);
}

bool system_copy(const void* address, std::size_t size, void* out) {
    // The copy goes through the system, which fails instead of faulting when a page went
    // away since it was looked at.
    SIZE_T copied = 0;
    return ReadProcessMemory(GetCurrentProcess(), address, out, size, &copied) && copied == size;
}

}  // namespace

bool copy_readable(const void* address, std::size_t size, void* out) {
    if (size == 0) return true;
    if (!readable_range(address, size)) return false;
    return system_copy(address, size, out);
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

HeldModuleMemory::HeldModuleMemory(const void* address_in_module) {
    HMODULE module = nullptr;
    // Without the unchanged-refcount flag the call adds a reference, given back below.
    if (address_in_module != nullptr &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           static_cast<LPCWSTR>(address_in_module), &module)) {
        module_ = module;
    }
}

HeldModuleMemory::~HeldModuleMemory() {
    if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
}

bool HeldModuleMemory::copy(const void* address, std::size_t size, void* out) const {
    if (size == 0) return true;
    bool in_image = false;
    if (!readable_range(address, size, module_, &in_image)) return false;
    if (!in_image) return system_copy(address, size, out);
    std::memcpy(out, address, size);
    return true;
}

bool HeldModuleMemory::copy(const void* address, std::size_t size, std::string& out) const {
    if (size != 0 && !readable_range(address, size)) {
        out.clear();
        return false;
    }
    out.assign(size, '\0');
    if (copy(address, size, out.data())) return true;
    out.clear();
    return false;
}

}  // namespace trevn
