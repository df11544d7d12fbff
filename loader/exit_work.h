#pragma once
// The work at the end of the process, run at most once: from the replacement of the game's
// ExitProcess (every thread still alive) or, failing that, from process detach.
#include <windows.h>

#include <cstdint>

namespace trevn {

class ControlState;
class PluginManager;
class ServiceRegistry;

// Writes the call counters (profile = true) and settles this start's safe-mode marker: an
// orderly exit before the game was ready does not count as an unfinished start. With every
// thread still alive it first finishes the player's edits (finish_edits_at_exit), all of it
// within one deadline.
// Does nothing when start-up never ran; at detach (threads_alive false) it waits for no lock,
// as threads died where they stood, perhaps holding one; never throws.
void run_exit_work(bool threads_alive);

// The player's edits at the exit, every thread still running, each wait ending by the deadline
// (a GetTickCount64 value): publishes TREVN_CONTROL_EXIT_EVENT with the deadline, so that the
// plugins ask for the edits they still hold (the overlay's queue of saves); closes the edits
// of trevn.toml and trust.toml after those under way; writes the settings values that a store
// has not written yet (one stored just now, while another program held the file). Each edit
// not made by the deadline is named in the log: the process ends under it.
void finish_edits_at_exit(ServiceRegistry& services, ControlState* control,
                          const PluginManager* plugins, uint64_t deadline_ms);

// Stands in for the game's ExitProcess: the exit work, then the game's own ExitProcess.
[[noreturn]] void WINAPI exit_process_replacement(UINT exit_code);

// The cell that receives what leads on to the game's ExitProcess when it is replaced.
uint64_t* game_exit_process_cell();

}  // namespace trevn
