// The exported forwarders of the version DLL; version.def gives them the system names and
// the ordinals 1 to 17.
#include <cstdint>

#include "loader/proxy_exports.h"

namespace {

// Passes the caller's arguments through unchanged: every argument of these functions is
// an integer or a pointer, and every result an integer in RAX.
template <typename... Args>
uintptr_t forward(size_t index, Args... args) {
    void* target = trevn::system_version_function(index);
    if (target == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return 0;
    }
    return reinterpret_cast<uintptr_t(WINAPI*)(Args...)>(target)(args...);
}

using U = uintptr_t;

}  // namespace

extern "C" {
U WINAPI trevn_GetFileVersionInfoA(U a, U b, U c, U d) {
    return forward(0, a, b, c, d);
}
U WINAPI trevn_GetFileVersionInfoByHandle(U a, U b, U c, U d) {
    return forward(1, a, b, c, d);
}
U WINAPI trevn_GetFileVersionInfoExA(U a, U b, U c, U d, U e) {
    return forward(2, a, b, c, d, e);
}
U WINAPI trevn_GetFileVersionInfoExW(U a, U b, U c, U d, U e) {
    return forward(3, a, b, c, d, e);
}
U WINAPI trevn_GetFileVersionInfoSizeA(U a, U b) {
    return forward(4, a, b);
}
U WINAPI trevn_GetFileVersionInfoSizeExA(U a, U b, U c) {
    return forward(5, a, b, c);
}
U WINAPI trevn_GetFileVersionInfoSizeExW(U a, U b, U c) {
    return forward(6, a, b, c);
}
U WINAPI trevn_GetFileVersionInfoSizeW(U a, U b) {
    return forward(7, a, b);
}
U WINAPI trevn_GetFileVersionInfoW(U a, U b, U c, U d) {
    return forward(8, a, b, c, d);
}
U WINAPI trevn_VerFindFileA(U a, U b, U c, U d, U e, U f, U g, U h) {
    return forward(9, a, b, c, d, e, f, g, h);
}
U WINAPI trevn_VerFindFileW(U a, U b, U c, U d, U e, U f, U g, U h) {
    return forward(10, a, b, c, d, e, f, g, h);
}
U WINAPI trevn_VerInstallFileA(U a, U b, U c, U d, U e, U f, U g, U h) {
    return forward(11, a, b, c, d, e, f, g, h);
}
U WINAPI trevn_VerInstallFileW(U a, U b, U c, U d, U e, U f, U g, U h) {
    return forward(12, a, b, c, d, e, f, g, h);
}
U WINAPI trevn_VerLanguageNameA(U a, U b, U c) {
    return forward(13, a, b, c);
}
U WINAPI trevn_VerLanguageNameW(U a, U b, U c) {
    return forward(14, a, b, c);
}
U WINAPI trevn_VerQueryValueA(U a, U b, U c, U d) {
    return forward(15, a, b, c, d);
}
U WINAPI trevn_VerQueryValueW(U a, U b, U c, U d) {
    return forward(16, a, b, c, d);
}
}
