#include "core/base/system_random.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>

namespace trevn {

bool system_random(std::uint8_t* buffer, std::size_t size) {
    if (size > ULONG_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Only the system's own bcrypt.dll, loaded on first use: an import of it would be looked
    // for in the program's folder first when Windows starts the program.
    static const auto generate = [] {
        const HMODULE library =
            LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return library == nullptr
                   ? nullptr
                   : reinterpret_cast<decltype(&BCryptGenRandom)>(reinterpret_cast<void (*)()>(
                         GetProcAddress(library, "BCryptGenRandom")));
    }();
    if (generate == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    const NTSTATUS status =
        generate(nullptr, buffer, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // The caller names the failure by its number.
    if (!BCRYPT_SUCCESS(status)) SetLastError(static_cast<DWORD>(status));
    return BCRYPT_SUCCESS(status);
}

}  // namespace trevn
