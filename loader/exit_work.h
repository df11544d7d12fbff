#pragma once
// The work at the end of the process, run at most once: from the replacement of the game's
// ExitProcess (every thread still alive) or, failing that, from process detach.
#include <windows.h>

#include <cstdint>

namespace trevn {

// Writes the call counters (profile = true) and settles this start's safe-mode marker: an
// orderly exit before the game was ready does not count as an unfinished start. With every
// thread still alive, it also writes the settings values that a store has not yet written
// (one stored just now, while another program held the file), or logs that it could not;
// before that it publishes TREVN_CONTROL_EXIT_EVENT and waits for an edit of trevn.toml or
// trust.toml under way, and later edits fail at once.
// Does nothing when start-up never ran; at detach (threads_alive false) it waits for no lock,
// as threads died where they stood, perhaps holding one; never throws.
void run_exit_work(bool threads_alive);

// Stands in for the game's ExitProcess: the exit work, then the game's own ExitProcess.
[[noreturn]] void WINAPI exit_process_replacement(UINT exit_code);

// The cell that receives what leads on to the game's ExitProcess when it is replaced.
uint64_t* game_exit_process_cell();

}  // namespace trevn
