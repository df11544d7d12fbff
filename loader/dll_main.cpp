// The entry of the version DLL. In every process it only forwards the version functions;
// inside the game it also takes over the game's entry point, so that start-up runs on the
// game's main thread once the loader lock is free.
#include <windows.h>

#include <cstdint>

#include "loader/exit_work.h"
#include "loader/game_entry.h"
#include "loader/memory.h"

namespace {

constexpr DWORD kPathBuffer = 520;

// The stack guarantee every new thread of the game receives (0: none).
uint32_t g_xstate_stack_size = 0;

void attach(HMODULE self) {
    wchar_t path[kPathBuffer] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, kPathBuffer);
    if (length < 1 || length > kPathBuffer - 1 || !trevn::is_game_executable(path)) {
        DisableThreadLibraryCalls(self);
        return;
    }
    g_xstate_stack_size = trevn::xstate_context_size();
    if (g_xstate_stack_size == 0) DisableThreadLibraryCalls(self);
    if (trevn::hook_game_entry(GetModuleHandleW(nullptr))) return;
    // Never waited for here: the thread runs once the loader lock is free.
    if (HANDLE thread = trevn::report_entry_hook_failure(path)) CloseHandle(thread);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            attach(module);
            break;
        case DLL_THREAD_ATTACH:
            trevn::ensure_stack_guarantee(g_xstate_stack_size);
            break;
        case DLL_PROCESS_DETACH:
            trevn::run_exit_work(false);
            break;
        default:
            break;
    }
    return TRUE;
}
