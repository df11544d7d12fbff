#include "manager/shell/env_var.h"

#include <windows.h>

namespace trevn::manager {

std::wstring env_var(const wchar_t* name) {
    wchar_t buffer[512];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 512);
    // A value that does not fit is answered with the size it needs, 512 or more.
    if (length == 0 || length >= 512) return {};
    return std::wstring(buffer, length);
}

}  // namespace trevn::manager
