#include "loader/exit_work.h"

#include <atomic>

#include "loader/crash/crash_capture.h"
#include "loader/startup.h"

namespace trevn {

void run_exit_work() {
    static std::atomic<bool> ran{false};
    if (ran.exchange(true)) return;
    LoaderState* state = loader_state();
    if (state == nullptr) return;
    try {
        // During a crash the marker is left alone, so the start counts.
        if (state->start_marker.armed && !crash_in_progress()) state->start_marker.on_exit();
    } catch (...) {
    }
}

}  // namespace trevn
