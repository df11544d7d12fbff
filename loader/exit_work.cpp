#include "loader/exit_work.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/deadline.h"
#include "core/formats/files.h"
#include "loader/call_counter_report.h"
#include "loader/control/control_state.h"
#include "loader/crash/crash_capture.h"
#include "loader/log.h"
#include "loader/services.h"
#include "loader/startup.h"
#include "trevn/trevn_control.h"

namespace trevn {
namespace {

// How long the exit waits in all for the player's edits: a save may replace a few files, each
// waiting a moment for another program that holds it. Past this a save is taken to hang.
constexpr uint32_t kExitWaitMs = 5 * kReplaceWaitMs;

std::atomic<bool> g_exit_work_ran{false};
uint64_t g_game_exit_process = 0;

// The settings with values not in their files yet, saved in order on a thread of their own,
// which may outlive the exit's wait (a write that never returns): shared with it.
struct SettingsSaves {
    std::vector<std::pair<std::string, PluginSettings*>> plugins;
    std::mutex lock;
    std::condition_variable ended;
    // Under the lock: how many have ended, and why each of those was not written ("" when it
    // was).
    std::size_t done = 0;
    std::vector<std::string> errors;
};

void save_in_order(const std::shared_ptr<SettingsSaves>& saves) {
    for (std::size_t i = 0; i < saves->plugins.size(); ++i) {
        std::string error;
        if (saves->plugins[i].second->save_unsaved(error)) error.clear();
        const std::lock_guard hold(saves->lock);
        saves->errors[i] = std::move(error);
        ++saves->done;
        saves->ended.notify_all();
    }
}

// The values a settings store has not written yet: a save under way on another thread ends
// first (the settings' own lock), then what is still not in a file is written. Settings live
// as long as the process, so the thread may go on past the deadline.
void save_unsaved_settings(const PluginManager& plugins, uint64_t deadline_ms) {
    auto saves = std::make_shared<SettingsSaves>();
    for (const auto& record : plugins.records()) {
        if (record->settings.has_unsaved()) {
            saves->plugins.emplace_back(record->manifest.id, &record->settings);
        }
    }
    if (saves->plugins.empty()) return;
    saves->errors.resize(saves->plugins.size());
    // Past the deadline nothing begins: the process would end in the middle of it.
    if (time_left(deadline_ms).count() > 0) {
        try {
            std::thread([saves] { save_in_order(saves); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: written here, as unbounded as the writes themselves, which
            // is still better than values lost.
            save_in_order(saves);
        }
        std::unique_lock hold(saves->lock);
        while (saves->done < saves->plugins.size()) {
            const std::chrono::milliseconds left = time_left(deadline_ms);
            if (left.count() == 0) break;
            saves->ended.wait_for(hold, left);
        }
    }
    std::vector<std::string> lines;
    {
        const std::lock_guard hold(saves->lock);
        for (std::size_t i = 0; i < saves->plugins.size(); ++i) {
            const std::string why =
                i < saves->done ? saves->errors[i] : "the game exits before they were written";
            if (why.empty()) continue;
            lines.push_back("the settings of " + saves->plugins[i].first +
                            " changed in this game are not saved: " + why);
        }
    }
    for (const std::string& line : lines) log_warning(line);
}

}  // namespace

void finish_edits_at_exit(ServiceRegistry& services, ControlState* control,
                          const PluginManager* plugins, uint64_t deadline_ms) {
    // The plugins' own saves first (the overlay's edits it has not handed over yet): they may
    // still go through the control service and the settings below.
    const TrevnControlExit exit{sizeof(TrevnControlExit), 0, deadline_ms};
    std::string failure;
    publish_guarded(services, nullptr, TREVN_CONTROL_EXIT_EVENT, &exit, failure);
    if (!failure.empty()) log_error(failure);
    if (control != nullptr) control->close_edits(deadline_ms);
    if (plugins != nullptr) save_unsaved_settings(*plugins, deadline_ms);
}

void run_exit_work(bool threads_alive) {
    if (g_exit_work_ran.exchange(true)) return;
    LoaderState* state = loader_state();
    if (state == nullptr) return;
    try {
        if (threads_alive) {
            finish_edits_at_exit(state->services, state->control_state.get(),
                                 state->plugin_manager.get(), deadline_in(kExitWaitMs));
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
