// The DLL's export trevn_plugin_load, which makes the one ScriptProfiler object, and its entry,
// which writes a running span's CSV when the process ends.
#include <windows.h>

#include "profiler_plugin.h"

TREVN_PLUGIN(script_profiler::ScriptProfiler)

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // Only at process end (a non-null reserved); a FreeLibrary leaves the state alone.
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
        script_profiler::end_span_at_exit();
    }
    return TRUE;
}
