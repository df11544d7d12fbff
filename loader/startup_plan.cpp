/*
 * Turns what is on disk into a decision for this start, then does the disk work that decision asks
 * for. plan_this_start identifies the game image, takes the inventory with it, reads the player's
 * choices against that inventory and hands both to plan_start, so each step feeds the next.
 * carry_out_plan works from the resulting plan and choices and therefore has to come second. Both
 * share LoaderState: the first fills the inventory and the control preparation, the second records
 * failed copies. A failure that a disk helper reports is logged and does not stop the steps after
 * it.
 */
#include "loader/startup_plan.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/retired_move.h"
#include "core/image/game_image.h"
#include "core/plan/approved_copies.h"
#include "core/plan/inventory.h"
#include "loader/changes/original_image_reader.h"
#include "loader/log.h"

namespace trevn {
namespace {

// The mod scan as the inventory holds it, for the control service.
ModDiscovery discovery_of(const PluginInventory& inventory) {
    ModDiscovery discovery;
    discovery.playset = inventory.playset;
    for (const InventoryModPlugin& mod : inventory.mod_plugins) {
        discovery.plugins.push_back(mod.plugin);
    }
    discovery.notes = inventory.mod_notes;
    return discovery;
}

// Needs state.inventory to be set, since it is dereferenced without a check. The approvals and mod
// plugins are copied into the state because the choices and the plan belong to the caller.
void prepare_for_control(LoaderState& state, const PlayerChoices& choices, const StartPlan& plan) {
    ControlPreparation& preparation = state.control_preparation;
    preparation.mod_discovery = discovery_of(*state.inventory);
    preparation.approvals = choices.trust.approvals;
    preparation.mod_plugins = plan.mod_plugins;
    preparation.start_notes = state.inventory->mod_notes;
    preparation.start_notes.insert(preparation.start_notes.end(), plan.notes.begin(),
                                   plan.notes.end());
}

void make_approved_copies(LoaderState& state, const StartPlan& plan) {
    for (const CopyToMake& copy : plan.copies_to_make) {
        // The sign is tested before the cast to an unsigned type. With two mod plugins, index 1
        // gets the full label, while -1 or 2 falls back to the bare copy id instead of reading
        // outside the vector.
        const bool known_mod =
            copy.mod_index >= 0 && static_cast<size_t>(copy.mod_index) < plan.mod_plugins.size();
        const std::string label =
            known_mod ? mod_plugin_label(plan.mod_plugins[copy.mod_index]) : copy.id;
        std::string error;
        if (make_approved_copy(state.loader_folder, copy.id, copy.source, copy.hash, error)) {
            log_info(label + ": made the approved copy");
            continue;
        }
        log_warning(label + ": cannot make its approved copy: " + error);
        // Only a failure leaves an entry, so an index missing from the map means no copy error was
        // reported for it. A second failure for the same index replaces the first text.
        state.copy_errors[copy.mod_index] = error;
    }
}

void move_retired(const LoaderState& state, const StartPlan& plan, const PlayerChoices& choices) {
    const std::filesystem::path loader_folder = state.loader_folder;
    // A working copy: the records in choices stay as they were read, which the comparison below
    // relies on.
    RetiredMovedRecords records = choices.retired_moved;
    for (const RetiredMove& move : plan.retired_moves) {
        // Indexing by id creates an empty record when the plugin has none yet, and the call gets a
        // pointer to the record in the working copy.
        const std::vector<LogNote> notes =
            move_retired_settings(move.decision, move.values_path, loader_folder / L"trevn.toml",
                                  nullptr, &records[move.id], nullptr);
        for (const LogNote& note : notes) {
            log_line(log_object(), static_cast<TrevnLogLevel>(note.level), move.id, note.text);
        }
    }
    // Erasing comes after the moves, so an id that is in both lists ends without a record.
    for (const std::string& id : plan.retired_records_done) records.erase(id);
    // Both sides are compared as the text they would be saved as, so a start that changed nothing
    // leaves the file untouched.
    if (retired_moved_text(records) == retired_moved_text(choices.retired_moved)) return;
    std::string error;
    if (!save_retired_moved(retired_moved_path(loader_folder), records, error)) {
        log_warning("cannot write data/trevn/retired-moved.toml: " + error +
                    "; the next start moves the retired values still in a player's settings.toml "
                    "again");
    }
}

}  // namespace

std::string mod_plugin_label(const ModPlugin& plugin) {
    const std::string origin =
        plugin.mod.workshop_id.empty() ? "local mod" : "Workshop " + plugin.mod.workshop_id;
    return plugin.id + " from mod '" + plugin.mod.name + "' (" + origin + ")";
}

StartDecision plan_this_start(LoaderState& state, const TrevnToml& toml,
                              const i18n::Message& unknown_build_reason) {
    // Symbols are verified against the game as it shipped, whatever is changed in memory.
    OriginalImageReader reader(*state.change_registry, state.identity.base);
    const GameImage image =
        identify_game_image(&reader, state.known_build != nullptr ? state.known_build->id : nullptr,
                            unknown_build_reason);
    log_step("game image sections read");

    // Kept in the state before planning, because prepare_for_control reads it from there and it
    // has to outlive this call.
    state.inventory = std::make_unique<PluginInventory>(
        take_inventory(state.loader_folder, state.user_folder, image, &state.inventory_files));
    const PluginInventory& inventory = *state.inventory;
    log_step("inventory taken");
    log_info("discovered " + std::to_string(inventory.local_plugins.size()) +
             " plugin folder(s) in " + utf8_from_wide(inventory.plugins_folder.native()));
    for (const std::string& problem : inventory.mod_notes) log_warning(problem);

    StartDecision decision;
    decision.choices = load_player_choices(inventory, toml);
    log_step("player's choices read");
    StartConditions conditions;
    conditions.safe_mode = state.unfinished.safe_mode;
    conditions.crashes = state.safe_mode_crashes;
    conditions.benchmark = state.benchmark_arm;
    conditions.loader_version = Version::parse(kLoaderVersion);

    decision.plan = plan_start(inventory, decision.choices, conditions);
    log_step("plan made");
    for (const std::string& warning : decision.plan.notes) log_warning(warning);
    // Runs once the plan exists, as it takes the plan's mod plugins and appends the plan's notes
    // to the inventory's.
    prepare_for_control(state, decision.choices, decision.plan);
    return decision;
}

void carry_out_plan(LoaderState& state, const StartPlan& plan, const PlayerChoices& choices) {
    // A stale copy that stays costs only disk space, and a later start tries again; what is
    // not removed is said, since it may be a link to somewhere else.
    for (const std::filesystem::path& stale : plan.stale_copies) {
        const std::string refused = remove_stale_copy(state.loader_folder, stale);
        if (!refused.empty()) log_warning("stale approved copy: " + refused);
    }
    make_approved_copies(state, plan);
    move_retired(state, plan, choices);
}

}  // namespace trevn
