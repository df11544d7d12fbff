#include "loader/exit_work.h"

#include <atomic>

#include "loader/call_counter_report.h"
#include "loader/crash/crash_capture.h"
#include "loader/control/control_state.h"
#include "loader/log.h"
#include "loader/services.h"
#include "loader/startup.h"
#include "trevn/trevn_control.h"

namespace trevn {
namespace {

std::atomic<bool> g_exit_work_ran{false};
uint64_t g_game_exit_process = 0;

// The values a settings store has not written yet: a save that waits for a held file on
// another thread finishes first (the settings' own bounds end its wait), then what is still
// not in a file is written now.
void save_unsaved_settings(const PluginManager& plugins) {
    for (const auto& record : plugins.records()) {
        std::string error;
        if (!record->settings.save_unsaved(error)) {
            log_warning("the settings of " + record->manifest.id +
                        " changed in this game are not saved: " + error);
        }
    }
}

}  // namespace

void run_exit_work(bool threads_alive) {
    if (g_exit_work_ran.exchange(true)) return;
    LoaderState* state = loader_state();
    if (state == nullptr) return;
    try {
        if (threads_alive) {
            // The plugins' own saves first (the overlay's edits it has not handed over yet):
            // they may still go through the control service and the settings below.
            std::string failure;
            publish_guarded(state->services, nullptr, TREVN_CONTROL_EXIT_EVENT, nullptr, failure);
            if (!failure.empty()) log_error(failure);
            if (state->control_state) state->control_state->close_edits();
            if (state->plugin_manager) save_unsaved_settings(*state->plugin_manager);
        }
        if (state->change_registry && state->profile) {
            write_call_counters(*state->change_registry, state->plugin_manager.get(), log_object());
        }
        // During a crash the marker is left alone, so the start counts.
        if (state->start_marker.armed && !crash_in_progress()) state->start_marker.on_exit();
    } catch (...) {
    }
}

uint64_t* game_exit_process_cell() {
    return &g_game_exit_process;
}

void WINAPI exit_process_replacement(UINT exit_code) {
    run_exit_work(true);
    const uint64_t game_exit = std::atomic_ref<uint64_t>(g_game_exit_process).load();
    if (game_exit != 0) reinterpret_cast<decltype(&ExitProcess)>(game_exit)(exit_code);
    // Never reached: the replacement is installed with the cell filled.
    ExitProcess(exit_code);
}

}  // namespace trevn
