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
        if (state->start_marker.armed) state->start_marker.on_exit();
    } catch (...) {
    }
}

}  // namespace trevn
