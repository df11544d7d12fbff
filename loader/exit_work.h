#pragma once
// The work at the end of the process, run at most once: from the replacement of the game's
// ExitProcess (every thread still alive) or, failing that, from process detach.
#include <windows.h>

#include <cstdint>

namespace trevn {

// Writes the call counters (profile = true) and settles this start's safe-mode marker: an
// orderly exit before the game was ready does not count as an unfinished start. Does nothing
// when start-up never ran; waits for no lock (at detach, threads died where they stood,
// perhaps holding one); never throws.
void run_exit_work();

// Stands in for the game's ExitProcess: the exit work, then the game's own ExitProcess.
[[noreturn]] void WINAPI exit_process_replacement(UINT exit_code);

// The cell that receives what leads on to the game's ExitProcess when it is replaced.
uint64_t* game_exit_process_cell();

}  // namespace trevn
