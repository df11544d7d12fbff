/*
 * Writes the finished start plan to the log and changes nothing in it. log_plan sets the order:
 * the plan's notes, the plugins from mods, the skipped plugins, then the number to load.
 */
#include "loader/plan_report.h"

#include <map>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/log.h"
#include "loader/startup.h"
#include "loader/startup_plan.h"

namespace trevn {
namespace {

void log_mod_plugins(const StartPlan& plan, const PluginInventory& inventory) {
    // Ordered by id, each with the mods that carry it.
    std::map<std::string, std::vector<const ModPlugin*>> shadowed;
    for (const ModPlugin& plugin : plan.mod_plugins) {
        if (plugin.state == ApprovalState::shadowed) {
            // Gathered first so that each id gets one line however many mods carry it. The
            // pointers lead into the plan, which outlives this map.
            shadowed[plugin.id].push_back(&plugin);
        } else if (plugin.loads() && !plan.safe_mode) {
            // In safe mode these lines are left out, while the shadowed plugins are still
            // reported.
            log_info(mod_plugin_label(plugin) + ": " + plugin.note_text + "; loads from " +
                     utf8_from_wide(plugin.copy_folder.native()));
        }
    }
    for (const auto& [id, plugins] : shadowed) {
        log_info(id + ": the local plugin in trevn/plugins wins over the same id in mod(s) " +
                 mod_names_list(plugins));
    }
    // Three enabled mods without plugins still give "found 0 plugin(s) in 3 enabled mod(s)"; with
    // neither mods nor plugins the line is omitted.
    if (!plan.mod_plugins.empty() || !inventory.playset.mods.empty()) {
        log_info("found " + std::to_string(plan.mod_plugins.size()) + " plugin(s) in " +
                 std::to_string(inventory.playset.mods.size()) + " enabled mod(s) at " + ms_text());
    }
}

}  // namespace

void log_plan(const StartPlan& plan, const PluginInventory& inventory) {
    for (const PluginNote& note : plan.plugin_notes) {
        // The note's id takes the place of "trevn" as the source of the line.
        log_line(log_object(), static_cast<TrevnLogLevel>(note.level), note.id, note.text);
    }
    log_mod_plugins(plan, inventory);
    for (const PlannedPlugin& skipped : plan.skipped) {
        // Logged as a warning, so the reason also enters the log's problem list while that has
        // room.
        log_warning(skipped.id + ": skipped \u2014 " + skipped.reason_text);
    }
    log_info("resolved " + std::to_string(plan.load.size()) + " plugin(s) to load at " + ms_text());
}

}  // namespace trevn
