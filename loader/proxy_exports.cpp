#include "loader/proxy_exports.h"

#include <atomic>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace trevn {

const char* const kVersionExportNames[kVersionExportCount] = {"GetFileVersionInfoA",
                                                              "GetFileVersionInfoByHandle",
                                                              "GetFileVersionInfoExA",
                                                              "GetFileVersionInfoExW",
                                                              "GetFileVersionInfoSizeA",
                                                              "GetFileVersionInfoSizeExA",
                                                              "GetFileVersionInfoSizeExW",
                                                              "GetFileVersionInfoSizeW",
                                                              "GetFileVersionInfoW",
                                                              "VerFindFileA",
                                                              "VerFindFileW",
                                                              "VerInstallFileA",
                                                              "VerInstallFileW",
                                                              "VerLanguageNameA",
                                                              "VerLanguageNameW",
                                                              "VerQueryValueA",
                                                              "VerQueryValueW"};

namespace {

std::atomic<HMODULE> g_system_library{nullptr};
std::atomic<void*> g_functions[kVersionExportCount];

// The module this code is linked into: the loader's DLL.
HMODULE self_module() {
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

}  // namespace

HMODULE unless_self(HMODULE loaded, HMODULE self) {
    if (loaded != nullptr && loaded == self) {
        FreeLibrary(loaded);
        return nullptr;
    }
    return loaded;
}

void* export_outside(HMODULE module, const char* name, HMODULE self) {
    void* found = reinterpret_cast<void*>(GetProcAddress(module, name));
    if (found == nullptr) return nullptr;
    HMODULE owner = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCWSTR>(found), &owner);
    return owner == self ? nullptr : found;
}

HMODULE system_version_library() {
    HMODULE stored = g_system_library.load(std::memory_order_acquire);
    if (stored != nullptr) return stored;
    wchar_t path[260];
    UINT length = GetSystemDirectoryW(path, 260);
    if (length < 1 || length > 259) return nullptr;
    if (length + 12 >= 260) return nullptr;  // no room left for "\version.dll"
    lstrcatW(path, L"\\version.dll");
    // A search for the name can find this module (a missing system copy, or a loader that
    // matches modules by name); a forwarder bound to ourselves would call itself forever.
    HMODULE loaded =
        unless_self(LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), self_module());
    if (loaded == nullptr) loaded = unless_self(LoadLibraryW(path), self_module());
    if (loaded == nullptr) return nullptr;
    HMODULE expected = nullptr;
    if (!g_system_library.compare_exchange_strong(expected, loaded, std::memory_order_acq_rel)) {
        FreeLibrary(loaded);
        return expected;
    }
    return loaded;
}

void* system_version_function(size_t index) {
    void* cached = g_functions[index].load(std::memory_order_acquire);
    if (cached != nullptr) return cached;
    HMODULE library = system_version_library();
    if (library == nullptr) return nullptr;
    // An export of the system copy may itself be forwarded elsewhere; never back into us.
    void* found = export_outside(library, kVersionExportNames[index], self_module());
    if (found != nullptr) g_functions[index].store(found, std::memory_order_release);
    return found;
}

}  // namespace trevn
