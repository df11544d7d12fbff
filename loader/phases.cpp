#include "loader/phases.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

#include "core/formats/manifest.h"
#include "core/image/image_hash.h"
#include "loader/benchmark/benchmark_start.h"
#include "loader/benchmark/benchmark_watcher.h"
#include "loader/benchmark/last_start_times.h"
#include "loader/control/control_state.h"
#include "loader/crash/crash_capture.h"
#include "loader/log.h"
#include "loader/plugin_manager.h"
#include "loader/services.h"
#include "loader/startup.h"

namespace trevn {
namespace {

// Only a known build whose SHA-256 is in the table can be checked; plugins are told the
// digest once the file matches it.
void verify_game_file(LoaderState& state) {
    const KnownBuild* build = state.known_build;
    if (build == nullptr || build->sha256 == nullptr || build->sha256[0] == '\0') return;
    const double t0 = ms_since_start();
    std::string hash;
    const bool equal = hash_game_image(*build, state.executable_path,
                                       loader_data_folder(state) / L"build-cache.txt", hash);
    if (!equal) {
        log_warning("eu4.exe SHA-256 " +
                    (hash.empty() ? std::string("could not be computed") : hash) +
                    " differs from the known build; every change is still checked against "
                    "expected bytes");
        return;
    }
    std::atomic_ref<const char*>(state.game_info.sha256).exchange(build->sha256);
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f ms", ms_since_start() - t0);
    log_info(std::string("eu4.exe SHA-256 verified (") + elapsed + ", after loading)");
}

}  // namespace

void run_phase(uint32_t phase) {
    LoaderState* state = loader_state();
    if (state == nullptr || !state->plugin_manager) return;
    state->plugin_manager->load_phase(phase);
    drop_failed_participants(*state, phase);
}

DWORD WINAPI main_phase_thread(void*) {
    LoaderState* state = loader_state();
    // Nothing may leave a thread procedure: the process would end.
    try {
        state->inventory_files.close_all();
        read_previous_start(*state);
        run_phase(kPhaseMain);
        log_info("plugins loaded at " + ms_text());
        state->main_phase_done.store(true, std::memory_order_release);
        if (state->control_state) state->control_state->note_plugins_loaded();
        // A subscriber that throws ends this publish, not the loader's own steps after it.
        std::string failure;
        publish_guarded(state->services, nullptr, TREVN_PLUGINS_LOADED_EVENT, nullptr, failure);
        if (!failure.empty()) log_error(failure);
        log_status_line();
        // After the status line: a disk write must not hold it back from a game that quits
        // as soon as trevn.plugins_loaded's subscribers are done.
        write_this_start(*state);
        verify_game_file(*state);
    } catch (const std::exception& error) {
        log_error(std::string("main phase aborted: ") + error.what());
    } catch (...) {
        log_error("main phase aborted by an unknown exception");
    }
    return 0;
}

void on_game_ready(const char*, const void*, void*) {
    LoaderState* state = loader_state();
    if (state == nullptr) return;
    if (state->benchmark_arm) benchmark_on_ready(*state);
    log_info("game ready at " + ms_text());
    // A crash report started before this moment keeps the start counted.
    const bool crashed = crash_report_started();
    if (crashed && state->start_marker.armed) {
        log_warning(
            "the game is ready after a crash report; this start still counts for safe "
            "mode");
    }
    state->start_marker.on_ready(crashed);
    mark_game_ready_for_crashes();
    std::string replaced_by;
    if (!recheck_crash_filter(replaced_by)) {
        log_warning("the unhandled-exception filter was replaced by " + replaced_by +
                    "; Trevn's crash reports depend on that filter calling the one it replaced");
    }
}

void log_status_line() {
    LoaderState* state = loader_state();
    if (state == nullptr || !state->plugin_manager) return;
    const PluginManager& manager = *state->plugin_manager;
    const uint64_t skipped = manager.records().size() - manager.load_count();
    log_info("status: " + std::to_string(manager.count_in_state(PluginState::loaded)) +
             " loaded, " + std::to_string(manager.count_in_state(PluginState::failed)) +
             " failed, " + std::to_string(skipped) + " skipped");
    for (const std::string& service : state->services.list()) log_info("service " + service);
}

}  // namespace trevn
