/*
 * Copies what the start plan and the inventory know about each plugin into the entries
 * PluginManager is constructed from. Planned plugins go one way, skipped ones the other, both in
 * plan order. The inventory supplies symbols and settings, while the plan has the last word on id
 * and folder.
 */
#include "loader/plugin_preparation.h"

#include <string>
#include <utility>

#include "core/formats/player_settings.h"
#include "core/plan/inventory.h"
#include "loader/log.h"

namespace trevn {

std::vector<PluginLoadEntry> plugins_to_load(const LoaderState& state, const StartPlan& plan) {
    std::vector<PluginLoadEntry> entries;
    for (const PlannedPlugin& planned : plan.load) {
        PluginLoadEntry entry;
        const PluginEntry* source = source_of(*state.inventory, plan, planned);
        if (source != nullptr && source->symbols) {
            // Works on a copy, because taking over the resolved values changes the declarations
            // and the inventory must keep its own.
            SymbolsFile symbols = *source->symbols;
            symbols.take_resolved_values(source->symbol_check.symbols);
            entry.symbols =
                resolve_symbols(symbols.symbols, source->symbol_check.symbols, state.identity.base);
            log_info(planned.id + ": " + std::to_string(source->symbol_check.symbols.size()) +
                     " symbol(s) verified");
        }
        // A settings file that did not parse counts as none, so the plugin gets no settings.
        if (source != nullptr && source->settings && source->settings->ok) {
            entry.settings = *source->settings;
        }
        entry.data_folder = plugin_data_folder(state.loader_folder, planned.id);
        // A negative mod_index marks a plugin that is not from a mod, so the copy error found is
        // used only from 0 up.
        if (const auto error = state.copy_errors.find(planned.mod_index);
            planned.mod_index >= 0 && error != state.copy_errors.end()) {
            entry.preset_reason = i18n::coded_with_texts("copy_failed", {error->second});
        }
        if (planned.manifest) entry.manifest = *planned.manifest;
        // Id and folder are set after the manifest is copied in, which would replace them.
        entry.manifest.id = planned.id;
        // The plan's folder is the one the plugin loads from: for a plugin from a mod, its
        // approved copy.
        entry.manifest.folder = planned.folder;
        entry.approved_hash = planned.approved_hash;
        entry.module_switches = planned.module_switches;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<PluginOtherEntry> plugins_not_loaded(const LoaderState& state, const StartPlan& plan) {
    std::vector<PluginOtherEntry> entries;
    for (const PlannedPlugin& planned : plan.skipped) {
        PluginOtherEntry entry;
        entry.id = planned.id;
        entry.reason_text = planned.reason_text;
        entry.folder = planned.folder;
        entry.off = planned.off;
        entry.by_arm = planned.benchmark_left_out;
        entry.mod_name = planned.mod_name;
        entry.from_mod = planned.mod_index >= 0;
        entry.reason_class = planned.reason_class;
        entry.reason = planned.reason;
        // Manifest, data folder and settings come along only for a local plugin whose manifest
        // carries the planned id. Any other entry is left with id, reason and folder data.
        if (planned.manifest && planned.manifest->id == planned.id && planned.local_index >= 0) {
            entry.manifest = *planned.manifest;
            entry.data_folder = plugin_data_folder(state.loader_folder, planned.id);
            const PluginEntry* source = source_of(*state.inventory, plan, planned);
            if (source != nullptr && source->settings && source->settings->ok) {
                entry.settings = *source->settings;
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace trevn
