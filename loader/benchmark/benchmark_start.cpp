/*
 * Connects the benchmark to the loader's start-up and phases, with the loader's state as the
 * meeting point. The game's file opens are hooked only in an armed start, and only once the change
 * registry and the plugin manager exist. The service created here is the one that failed plugins
 * are later removed from, so the removal does nothing before it exists.
 */
#include "loader/benchmark/benchmark_start.h"

#include <memory>
#include <string>

#include "loader/host_table.h"
#include "loader/log.h"
#include "loader/startup.h"

namespace trevn {

void time_first_opens(LoaderState& state) {
    if (!state.benchmark_arm || !state.change_registry || !state.plugin_manager) return;
    const ChangeStatus status = time_game_first_opens(
        *state.change_registry, state.plugin_manager->loader_owner(),
        reinterpret_cast<const void*>(state.identity.base), state.benchmark.first_opens);
    // Kept apart from the counts, so that zero files counted can be told from opens that were
    // never timed.
    state.benchmark.first_opens_timed = status == change_status::done;
    if (status != change_status::done) {
        log_warning(std::string("benchmark: cannot time the game's first opens (CreateFileW): ") +
                    host_result_name(result_from_change_status(status)));
    }
}

void register_benchmark_service(LoaderState& state) {
    // The service learns at creation whether this start is armed; its callback logs a warning
    // under the id of the plugin concerned.
    state.benchmark.service = std::make_unique<BenchmarkService>(
        state.benchmark_arm.has_value(), [](const TrevnPlugin* plugin, const std::string& text) {
            log_line(log_object(), TREVN_LOG_WARNING, plugin->id, text);
        });
    if (state.services.add("trevn", TREVN_BENCHMARK_SERVICE, 1, benchmark_api_table()) !=
        TREVN_OK) {
        log_warning("cannot register trevn.benchmark");
    }
}

void drop_failed_participants(LoaderState& state, uint32_t phase) {
    BenchmarkService* service = state.benchmark.service.get();
    if (service == nullptr || !state.plugin_manager) return;
    for (const std::unique_ptr<LoadedPlugin>& record : state.plugin_manager->records()) {
        const PluginOutcome* outcome = record->outcome();
        // Failures of other phases are left alone, and a record without a handle has no pointer to
        // drop.
        if (!record->handle || record->manifest.phase != phase || outcome == nullptr ||
            outcome->state != PluginState::failed) {
            continue;
        }
        service->drop_participant(record->handle.get());
        // A module has a handle of its own; left in, one that never calls done would hold the
        // watcher's wait until its limit.
        for (const std::unique_ptr<TrevnPlugin>& module : record->module_handles) {
            service->drop_participant(module.get());
        }
    }
}

}  // namespace trevn
