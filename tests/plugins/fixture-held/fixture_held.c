/* While Windows loads this DLL it asks for delete access to its own file, the access that
   renaming, replacing or deleting the file needs, and reports afterwards whether it got it. */
#include <windows.h>

#include "../fixture.h"

static DWORD delete_open_error = ~0u;

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(module, path, MAX_PATH) == 0) return TRUE;
    HANDLE file = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              0, OPEN_EXISTING, 0, 0);
    delete_open_error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return TRUE;
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    if (delete_open_error == 0) {
        say("delete access while loading: granted");
    } else {
        say("delete access while loading: denied (error %lu)", delete_open_error);
    }
    return TREVN_OK;
}
