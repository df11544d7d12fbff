#pragma once
// The work at the end of the process, run at most once, from process detach.

namespace trevn {

// Settles this start's safe-mode marker: an orderly exit before the game was ready does
// not count as an unfinished start. Does nothing when start-up never ran; never throws.
void run_exit_work();

}  // namespace trevn
