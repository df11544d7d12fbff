#include "loader/exit_work.h"

#include <atomic>

#include "loader/startup.h"

namespace trevn {

void run_exit_work() {
    static std::atomic<bool> ran{false};
    if (ran.exchange(true)) return;
    LoaderState* state = loader_state();
    if (state == nullptr) return;
    try {
        // The call counters are written here once they exist; a crash in progress (once crash
        // capture exists) keeps the start counted.
        if (state->start_marker.armed) state->start_marker.on_exit();
    } catch (...) {
    }
}

}  // namespace trevn
