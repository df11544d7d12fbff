/* A DLL that is no plugin. The tests load copies of it, some with their export directory
   changed, to see how crash reports name modules. */
#include <windows.h>

static volatile int g_calls;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    ++g_calls;
    return TRUE;
}
