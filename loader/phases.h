#pragma once
// The loader's life after start-up: the phases that load plugins (early on the game's main
// thread, main on a thread of the loader's own) and the moment the game becomes ready.
#include <windows.h>

#include <cstdint>

namespace trevn {

// Loads every pending plugin of the phase (0 early, 1 main).
void run_phase(uint32_t phase);

// The main-phase thread: loads the main plugins while the game starts, announces
// trevn.plugins_loaded, logs the status and checks eu4.exe against the known build.
DWORD WINAPI main_phase_thread(void* parameter);

// The subscriber of trevn-game.ready: logs the time, settles the start marker, marks crash
// reports as after readiness and checks that the crash filter is still on top.
void on_game_ready(const char* event, const void* payload, void* context);

// "status: L loaded, F failed, S skipped", then one line per registered service.
void log_status_line();

}  // namespace trevn
