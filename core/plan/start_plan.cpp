/*
 * Decides which plugins load at a start and records a reason for those it skips; copies to make,
 * stale copies and settings moves are only listed in the plan. plan_start sets the switches for
 * the whole start, then runs a Planner: plugins are skipped at once or kept as candidates, and
 * resolution sorts the candidates into load and skipped. Tracing missing dependencies, deciding on
 * retired settings and filling in module switches come last, because they need both lists
 * complete. Candidates point into the inventory, which must stay unchanged meanwhile.
 */
#include "core/plan/start_plan.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/text.h"
#include "core/formats/player_settings.h"
#include "core/plan/approved_copies.h"
#include "core/plan/inventory.h"
#include "core/plan/plugin_folder.h"
#include "core/plan/safe_mode.h"

namespace trevn {
namespace {

using i18n::Message;

// The reason of every candidate when the start's conditions say that no plugin loads.
constexpr std::string_view kNoPluginsText = "no plugins load at this start";

// A plugin that could load, kept small until resolution has decided: its plan entry is made
// (or, for a plugin from a mod, taken over) only then. Copies of manifests and large records
// made up most of the time of planning many plugins.
struct Candidate {
    // Both pointers aim into the inventory, so it has to outlive the planner. A plugin from a mod
    // is named by index rather than by pointer because mod_entries grows while candidates are
    // collected, and growth would leave pointers dangling.
    const Manifest* as_read = nullptr;       // the inventory's, without the implied dependency
    const Message* first_problem = nullptr;  // the folder's first problem; empty when clean
    std::int32_t local_index = -1;           // into the inventory's local plugins, or else
    std::size_t mod_entry = 0;               // into the planner's plan entries of mod plugins
};

PlannedPlugin local_entry(const PluginInventory& inventory, std::size_t index) {
    const LocalPlugin& local = inventory.local_plugins[index];
    PlannedPlugin planned;
    planned.id = local.name;
    planned.folder = local.folder;
    planned.local_index = static_cast<std::int32_t>(index);
    return planned;
}

// The entry of an update-pending plugin whose approved copy was not read at this start.
const PluginEntry& unchecked_copy_entry() {
    // Static because callers get a reference that has to outlive the call. It carries no manifest,
    // so plan_mod_plugins can report its problem but never makes it a candidate.
    static const PluginEntry entry = [] {
        PluginEntry made;
        made.first_problem =
            i18n::literal_message("the approved copy was not checked; restart the game");
        return made;
    }();
    return entry;
}

bool listed(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

Manifest with_implied_dependency(Manifest manifest) {
    imply_trevn_game_dependency(manifest);
    return manifest;
}

std::optional<Manifest> with_implied_dependency(const std::optional<Manifest>& manifest) {
    if (!manifest) return std::nullopt;
    return with_implied_dependency(*manifest);
}

// Everything the planning steps share.
struct Planner {
    const PluginInventory& inventory;
    const PlayerChoices& choices;
    const StartConditions& conditions;
    StartPlan plan;
    std::vector<Candidate> candidates;
    std::vector<PlannedPlugin> mod_entries;  // of the candidates from mods
    std::vector<std::string_view> load_ids;  // of plan.load, sorted
    // One id gets at most one decision on retired settings, even when a local plugin and a plugin
    // from a mod share it; the first to arrive wins.
    std::set<std::string, std::less<>> retired_handled;

    // The folder resolution knows a candidate by: a plugin from a mod loads from its approved
    // copy, a local plugin from the folder its manifest was read in.
    const std::filesystem::path& candidate_folder(const Candidate& candidate) const;
    // The manifest resolution decides on.
    Manifest candidate_manifest(const Candidate& candidate) const;
    // Its plan entry, without manifest; a mod plugin's moves out on its last use.
    PlannedPlugin candidate_entry(const Candidate& candidate, bool last_use);

    void plan_local_plugins();
    void plan_mod_plugins();
    void skip_mod_plugin(PlannedPlugin planned, const ModPlugin& mod_plugin, Message source,
                         Message message, ReasonClass reason_class);
    void resolve_candidates();
    void trace_missing_dependency(std::size_t index, std::vector<std::string>& stack);
    void plan_retired_settings();
    void decide_retired_for_plugin(const std::string& id, const Manifest& manifest,
                                   const SettingsSchema& schema);
    void set_module_switches(PlannedPlugin& planned) const;
};

const std::filesystem::path& Planner::candidate_folder(const Candidate& candidate) const {
    return candidate.local_index >= 0 ? candidate.as_read->folder
                                      : mod_entries[candidate.mod_entry].folder;
}

Manifest Planner::candidate_manifest(const Candidate& candidate) const {
    Manifest manifest = *candidate.as_read;
    manifest.folder = candidate_folder(candidate);
    return manifest;
}

// A local entry is built afresh each time, so last_use matters for plugins from mods alone: it
// hands over the stored entry, and a second request for the same candidate would then get an
// emptied one.
PlannedPlugin Planner::candidate_entry(const Candidate& candidate, bool last_use) {
    if (candidate.local_index >= 0) {
        return local_entry(inventory, static_cast<std::size_t>(candidate.local_index));
    }
    if (last_use) return std::move(mod_entries[candidate.mod_entry]);
    return mod_entries[candidate.mod_entry];
}

void Planner::plan_local_plugins() {
    candidates.reserve(inventory.local_plugins.size() + inventory.mod_plugins.size());
    for (std::size_t i = 0; i < inventory.local_plugins.size(); ++i) {
        const LocalPlugin& local = inventory.local_plugins[i];
        const PluginEntry& entry = local.entry;
        // Outside safe mode, a plugin with a manifest and no entry problem gets no plan entry yet.
        // The same goes for a start with plugins switched off, where plan.safe_mode is false too;
        // resolve_candidates then skips them all with one reason.
        if (entry.manifest.manifest && entry.entry_problem.empty() && !plan.safe_mode) {
            candidates.push_back({&*entry.manifest.manifest, &entry.first_problem,
                                  static_cast<std::int32_t>(i), 0});
            continue;
        }
        PlannedPlugin planned = local_entry(inventory, i);
        const bool disabled = !plan.enabled || listed(plan.trevn_toml.disabled_plugins, local.name);
        const auto skip = [&](Message reason, ReasonClass reason_class, bool off) {
            planned.manifest = with_implied_dependency(entry.manifest.manifest);
            planned.set_skipped(std::move(reason), reason_class, off);
        };

        if (!entry.manifest.manifest) {
            skip(entry.first_problem, ReasonClass::other, !plan.enabled);
            // set_skipped derives the kind from the off flag, so this has to come after it: a
            // folder without a usable manifest stays cannot_load even when plugins are switched
            // off.
            planned.kind = PlanKind::cannot_load;
            plan.skipped.push_back(std::move(planned));
            continue;
        }
        if (!entry.entry_problem.empty()) {
            skip(entry.entry_problem, ReasonClass::other, disabled);
            plan.skipped.push_back(std::move(planned));
            continue;
        }
        if (plan.safe_mode) {
            if (!kept_in_safe_mode(planned.id)) {
                skip(i18n::coded_message("safe_mode"), ReasonClass::safe_mode, false);
                plan.skipped.push_back(std::move(planned));
                continue;
            }
            // Being one of the kept plugins is not enough: one that gets a crash message here is
            // skipped as well, and an empty message lets it through.
            Message blamed = safe_mode_crash_message(planned.id, conditions.crashes);
            if (!blamed.empty()) {
                skip(std::move(blamed), ReasonClass::safe_mode, false);
                plan.skipped.push_back(std::move(planned));
                continue;
            }
        }
        candidates.push_back({&*entry.manifest.manifest, &entry.first_problem,
                              static_cast<std::int32_t>(i), 0});
    }
}

void Planner::skip_mod_plugin(PlannedPlugin planned, const ModPlugin& mod_plugin, Message source,
                              Message message, ReasonClass reason_class) {
    planned.set_skipped(i18n::coded_message("from_mod", {i18n::literal_message(planned.mod_name),
                                                         std::move(source), std::move(message)}),
                        reason_class, false);
    planned.waits_for_approval =
        mod_plugin.state == ApprovalState::pending || mod_plugin.state == ApprovalState::conflict;
    // This must follow set_skipped, which has just set the kind to cannot_load. A pending plugin
    // becomes an approval case, whereas one in conflict is also marked as waiting for approval but
    // stays cannot_load.
    if (mod_plugin.state == ApprovalState::pending) planned.kind = PlanKind::approval;
    plan.skipped.push_back(std::move(planned));
}

void Planner::plan_mod_plugins() {
    for (std::size_t i = 0; i < plan.mod_plugins.size(); ++i) {
        const ModPlugin& mod_plugin = plan.mod_plugins[i];
        if (mod_plugin.state == ApprovalState::shadowed) continue;
        // The same index serves plan.mod_plugins and inventory.mod_plugins, because plan_start
        // copies the list in order and mod_source looks into the inventory with it; reordering
        // either list would pair plugins with the wrong entries.
        const auto index = static_cast<std::int32_t>(i);

        PlannedPlugin planned;
        planned.id = mod_plugin.id;
        planned.folder = mod_plugin.folder;
        planned.mod_index = index;
        planned.mod_name = mod_plugin.mod.name;
        const Message source =
            mod_plugin.mod.workshop_id.empty()
                ? i18n::coded_message("local_mod")
                : i18n::coded_with_texts("workshop_item", {mod_plugin.mod.workshop_id});
        const PluginEntry* found = mod_source(inventory, mod_plugin, index);
        const PluginEntry& entry = found != nullptr ? *found : unchecked_copy_entry();
        planned.manifest = with_implied_dependency(entry.manifest.manifest ? entry.manifest.manifest
                                                                           : mod_plugin.manifest);

        if (!mod_plugin.loads()) {
            ReasonClass reason_class = ReasonClass::other;
            if (mod_plugin.state == ApprovalState::pending) reason_class = ReasonClass::approval;
            if (mod_plugin.state == ApprovalState::conflict) reason_class = ReasonClass::conflict;
            skip_mod_plugin(std::move(planned), mod_plugin, source, mod_plugin.note, reason_class);
            continue;
        }
        // No exception for the kept ids here: safe mode skips every plugin from a mod that gets
        // this far, including one named trevn-game or trevn-overlay.
        if (plan.safe_mode) {
            skip_mod_plugin(std::move(planned), mod_plugin, source,
                            i18n::coded_message("safe_mode"), ReasonClass::safe_mode);
            continue;
        }

        // From here on the entry speaks of the approved copy instead of the mod's own folder. Both
        // the entry and its manifest have to change, since the copy_broken skips below carry this
        // manifest into the plan.
        planned.folder = mod_plugin.copy_folder;
        if (planned.manifest) planned.manifest->folder = mod_plugin.copy_folder;
        const std::string approved_hash = mod_plugin.approval ? mod_plugin.approval->hash : "";
        planned.approved_hash = approved_hash;
        if (mod_plugin.copy_missing && plan.enabled) {
            planned.copy_made_now = true;
            plan.copies_to_make.push_back(
                {mod_plugin.id, index, mod_plugin.folder, mod_plugin.copy_folder, approved_hash});
        }
        if (!entry.manifest.manifest) {
            skip_mod_plugin(std::move(planned), mod_plugin, source,
                            i18n::coded_message("copy_broken", {entry.first_problem}),
                            ReasonClass::other);
            continue;
        }
        if (!entry.entry_problem.empty()) {
            skip_mod_plugin(std::move(planned), mod_plugin, source,
                            i18n::coded_message("copy_broken", {entry.entry_problem}),
                            ReasonClass::other);
            continue;
        }
        // The manifest is dropped because resolution works from the inventory's own, and the entry
        // gets its final one afterwards. The candidate takes mod_entries.size() as its index
        // before the entry is pushed: with two entries stored it gets 2, which is where the entry
        // lands.
        planned.manifest.reset();
        candidates.push_back({&*entry.manifest.manifest, &entry.first_problem, -1,
                              mod_entries.size()});
        mod_entries.push_back(std::move(planned));
    }
}

void Planner::resolve_candidates() {
    if (!plan.enabled) {
        // The player's file first: what the player has to mend or has chosen.
        const TrevnToml& toml = choices.trevn_toml;
        for (const Candidate& candidate : candidates) {
            Message reason =
                !toml.error.empty()
                    ? i18n::coded_with_texts("trevn_toml_broken", {std::to_string(toml.error_line)})
                : !toml.enabled ? i18n::coded_message("all_disabled")
                                : i18n::literal_message(std::string(kNoPluginsText));
            // The manifest comes first because candidate_manifest reads the folder from
            // mod_entries, and candidate_entry then moves that entry out.
            Manifest manifest = with_implied_dependency(candidate_manifest(candidate));
            PlannedPlugin planned = candidate_entry(candidate, true);
            planned.manifest = std::move(manifest);
            planned.set_skipped(std::move(reason), ReasonClass::other, true);
            plan.skipped.push_back(std::move(planned));
        }
        return;
    }

    // Resolution answers candidates by their folders. Every folder here was made by the
    // inventory in one way, so its text tells candidates apart as the path does, and far
    // faster; the first candidate of a folder answers for it.
    std::vector<std::pair<std::wstring_view, std::size_t>> by_folder;
    by_folder.reserve(candidates.size());
    ResolutionInput input;
    input.manifests.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The keys are views of folder texts in the inventory and in mod_entries, so no entry may
        // be moved or added until the last lookup through candidate_of is done.
        by_folder.emplace_back(candidate_folder(candidates[i]).native(), i);
        input.manifests.push_back(candidate_manifest(candidates[i]));
        input.notes.push_back(*candidates[i].first_problem);
    }
    // Stability keeps candidates with the same folder in their original order, so lower_bound
    // lands on the earliest. Folders b, a, a at positions 0, 1, 2 sort to a from 1, a from 2, b
    // from 0, and a lookup of a answers 1.
    std::stable_sort(by_folder.begin(), by_folder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto candidate_of = [&](const std::filesystem::path& folder) -> std::ptrdiff_t {
        const std::wstring_view key = folder.native();
        const auto found = std::lower_bound(
            by_folder.begin(), by_folder.end(), key,
            [](const auto& entry, std::wstring_view wanted) { return entry.first < wanted; });
        if (found == by_folder.end() || found->first != key) return -1;
        return static_cast<std::ptrdiff_t>(found->second);
    };
    input.plugin_api = conditions.plugin_api;
    input.loader_version = conditions.loader_version;
    input.disabled = plan.trevn_toml.disabled_plugins;
    if (conditions.benchmark && !conditions.benchmark->with) {
        input.benchmark_left_out = conditions.benchmark->plugin;
    }
    Resolution resolution = resolve_plugins(std::move(input));

    // Every answer is matched to its candidate before any plan entry moves: a candidate is
    // answered once as a rule, and then its entry moves instead of being copied.
    std::vector<std::ptrdiff_t> loaded(resolution.load.size());
    std::vector<std::ptrdiff_t> refused(resolution.refusals.size());
    // Counts how often each candidate is answered. With two answers the count goes from 2 to 1 and
    // the entry is copied, then from 1 to 0 and it is moved, so no earlier taker leaves it empty
    // for a later one.
    std::vector<std::size_t> answers(candidates.size(), 0);
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        loaded[i] = candidate_of(resolution.load[i].folder);
        if (loaded[i] >= 0) ++answers[static_cast<std::size_t>(loaded[i])];
    }
    for (std::size_t i = 0; i < refused.size(); ++i) {
        refused[i] = candidate_of(resolution.refusals[i].folder);
        if (refused[i] >= 0) ++answers[static_cast<std::size_t>(refused[i])];
    }
    const auto take_planned = [&](std::size_t candidate) {
        return candidate_entry(candidates[candidate], --answers[candidate] == 0);
    };

    plan.load.reserve(resolution.load.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (loaded[i] < 0) continue;  // resolution only answers candidates
        PlannedPlugin planned = take_planned(static_cast<std::size_t>(loaded[i]));
        planned.manifest = std::move(resolution.load[i]);
        plan.load.push_back(std::move(planned));
    }
    plan.skipped.reserve(plan.skipped.size() + refused.size());
    for (std::size_t i = 0; i < refused.size(); ++i) {
        Refusal& refusal = resolution.refusals[i];
        PlannedPlugin planned;
        if (refused[i] >= 0) {
            const auto index = static_cast<std::size_t>(refused[i]);
            // Resolution was given the manifest as read, so the implied dependency is added here
            // for trace_missing_dependency to see. It has to be built before take_planned, which
            // may move the folder out of mod_entries.
            Manifest manifest = with_implied_dependency(candidate_manifest(candidates[index]));
            planned = take_planned(index);
            planned.manifest = std::move(manifest);
        } else {
            planned.id = refusal.id;
            planned.folder = refusal.folder;
        }
        planned.reason = std::move(refusal.reason);
        planned.reason_text = std::move(refusal.reason_text);
        planned.reason_class = refusal.reason_class;
        planned.off = refusal.off;
        planned.benchmark_left_out = refusal.benchmark_left_out;
        planned.kind = refusal.off ? PlanKind::off : PlanKind::cannot_load;
        plan.skipped.push_back(std::move(planned));
    }
}

// Follows a plugin refused for a missing dependency down to the plugin that is really
// missing, so the player is told what to install or enable rather than the nearest link.
void Planner::trace_missing_dependency(std::size_t index, std::vector<std::string>& stack) {
    {
        PlannedPlugin& p = plan.skipped[index];
        // Any other reason ends the walk: this entry keeps its kind, and a plugin that depends on
        // it then names it as the one to deal with.
        if (p.reason.code != "requires_missing" && p.reason.code != "needs_trevn_game") return;
        p.kind = PlanKind::needs;
        if (!p.manifest) return;
        // The stack holds the ids on the current path, so a cycle of requirements ends instead of
        // recursing forever. The push comes after both early returns, which keeps it paired with
        // the pop at the end.
        stack.push_back(p.id);
    }
    const std::vector<Dependency> dependencies = plan.skipped[index].manifest->dependencies;
    for (const Dependency& d : dependencies) {
        // The first required dependency that explains the refusal settles it: optional ones,
        // loaded ones and those already on the path are passed over. The binary search relies on
        // load_ids being sorted by plan_start.
        if (d.optional || std::binary_search(load_ids.begin(), load_ids.end(), d.id) ||
            listed(stack, d.id)) {
            continue;
        }
        std::size_t r = plan.skipped.size();
        for (std::size_t j = 0; j < plan.skipped.size(); ++j) {
            if (plan.skipped[j].id == d.id) {
                r = j;
                break;
            }
        }
        PlannedPlugin* p = nullptr;
        if (r != plan.skipped.size()) {
            trace_missing_dependency(r, stack);
            p = &plan.skipped[index];
            const PlannedPlugin& found = plan.skipped[r];
            // Suppose a needs b, b needs c, and c is not installed. The call for b sets
            // not_installed with missing_id c and no chain; back in a, the kind and missing_id are
            // taken over and the chain becomes b. A plugin z that needs a would get the chain a,
            // b.
            if (found.kind == PlanKind::needs || found.kind == PlanKind::not_installed) {
                p->kind = found.kind;
                p->missing_id = found.missing_id;
                p->missing_chain = {d.id};
                p->missing_chain.insert(p->missing_chain.end(), found.missing_chain.begin(),
                                        found.missing_chain.end());
            } else {
                // The dependency was skipped for a reason of its own, such as being switched off
                // or waiting for approval, so it is itself what the player has to deal with.
                p->kind = PlanKind::needs;
                p->missing_id = d.id;
            }
            break;
        }
        // The dependency is neither loaded nor skipped: if the inventory does not know the id
        // either, it is not installed. An id it does know explains nothing here, and the search
        // goes on with the next dependency.
        if (!inventory.has_plugin_id(d.id)) {
            p = &plan.skipped[index];
            p->kind = PlanKind::not_installed;
            p->missing_id = d.id;
            break;
        }
    }
    stack.pop_back();
}

void Planner::decide_retired_for_plugin(const std::string& id, const Manifest& manifest,
                                        const SettingsSchema& schema) {
    if (!retired_handled.insert(id).second) return;
    // A values file that is there but unreadable is not "no values file": deciding on it
    // would drop the plugin's record of values already carried over.
    if (const auto unreadable = choices.settings_unreadable.find(id);
        unreadable != choices.settings_unreadable.end()) {
        plan.plugin_notes.push_back(
            {id, kNoteWarning,
             "retired settings not moved from settings.toml: " + unreadable->second});
        return;
    }
    const auto text = choices.settings_texts.find(id);
    const std::optional<std::string> values =
        text != choices.settings_texts.end() ? text->second : std::nullopt;
    const auto moved = choices.retired_moved.find(id);
    static const std::vector<MovedValue> kNoneMoved;
    RetiredDecision decision = resolve_retired_settings(
        manifest, schema, values, plan.trevn_toml, !conditions.benchmark.has_value(),
        moved != choices.retired_moved.end() ? moved->second : kNoneMoved);
    // A decision that changes something goes into the plan whole, with its notes and record flag
    // still inside. Without changes there is nothing to carry out later, so the finished record
    // and the notes are added to the plan directly.
    if (!decision.edits.empty() || decision.rewrite_values) {
        plan.retired_moves.push_back(
            {id, plugin_data_folder(inventory.trevn_folder, id) / L"settings.toml",
             std::move(decision), manifest, schema});
        return;
    }
    if (decision.clear_record) plan.retired_records_done.push_back(id);
    for (LogNote& note : decision.notes) {
        plan.plugin_notes.push_back({id, note.level, std::move(note.text)});
    }
}

bool declares_retired(const PluginEntry& entry) {
    return entry.manifest.manifest && entry.settings && !entry.settings->retired.empty();
}

void Planner::plan_retired_settings() {
    for (const LocalPlugin& local : inventory.local_plugins) {
        // Cheap tests first: comparing paths costs far more than comparing texts.
        if (!declares_retired(local.entry)) continue;
        // Settings belong to the id, and the first decision for an id is the one that counts. A
        // folder refused as a duplicate, or one whose id loads from another folder, must therefore
        // not decide with its own schema. Plugins that are merely disabled still take part.
        const bool duplicate = std::any_of(
            plan.skipped.begin(), plan.skipped.end(), [&](const PlannedPlugin& skipped) {
                return skipped.local_index != -1 && skipped.reason.code == "duplicate_id" &&
                       skipped.folder == local.folder;
            });
        const bool other_loads =
            std::any_of(plan.load.begin(), plan.load.end(), [&](const PlannedPlugin& loaded) {
                return loaded.local_index != -1 && loaded.id == local.name &&
                       loaded.folder != local.folder;
            });
        if (duplicate || other_loads) continue;
        decide_retired_for_plugin(local.name, *local.entry.manifest.manifest,
                                  *local.entry.settings);
    }
    // Plugins from mods take part only when they load. The manifest is the plan's, while the
    // settings schema comes from the source that mod_source picks.
    for (const PlannedPlugin& loaded : plan.load) {
        if (loaded.mod_index < 0 || !loaded.manifest) continue;
        const PluginEntry* entry =
            mod_source(inventory, plan.mod_plugins[static_cast<std::size_t>(loaded.mod_index)],
                       loaded.mod_index);
        if (entry == nullptr || !declares_retired(*entry)) continue;
        decide_retired_for_plugin(loaded.id, *loaded.manifest, *entry->settings);
    }
}

void Planner::set_module_switches(PlannedPlugin& planned) const {
    if (!planned.manifest) return;
    // The switches run parallel to manifest->modules, one per module in the same order; clearing
    // first keeps that true if this runs again on the same entry.
    planned.module_switches.clear();
    for (const ModuleDecl& module : planned.manifest->modules) {
        planned.module_switches.push_back(
            plan.trevn_toml.module_on(module_key(*planned.manifest, module), module.default_on));
    }
}

}  // namespace

const char* plan_kind_name(PlanKind kind) {
    switch (kind) {
        case PlanKind::off:
            return "off";
        case PlanKind::needs:
            return "needs";
        case PlanKind::not_installed:
            return "not-installed";
        case PlanKind::approval:
            return "approval";
        case PlanKind::cannot_load:
            return "cannot-load";
        default:
            return "";
    }
}

// The message is moved into the member first, so the English text must be rendered from the member
// and not from the emptied parameter. Callers that want a kind other than off or cannot_load set
// it afterwards.
void PlannedPlugin::set_skipped(i18n::Message message, ReasonClass message_class, bool is_off) {
    reason = std::move(message);
    reason_text = i18n::render_english(reason);
    reason_class = message_class;
    off = is_off;
    kind = is_off ? PlanKind::off : PlanKind::cannot_load;
}

// The pointer reaches into the plan's own lists and lasts until they change. Shadowed plugins from
// mods get no plan entry, so for their index the answer is null.
const PlannedPlugin* StartPlan::find_mod_plugin(std::int32_t mod_index) const {
    for (const std::vector<PlannedPlugin>* list : {&load, &skipped}) {
        for (const PlannedPlugin& planned : *list) {
            if (planned.mod_index == mod_index) return &planned;
        }
    }
    return nullptr;
}

// The load list is searched before the skipped one, so when an id has both a loading plugin and a
// refused duplicate, the loading one is found.
const PlannedPlugin* StartPlan::find(std::string_view id) const {
    for (const std::vector<PlannedPlugin>* list : {&load, &skipped}) {
        for (const PlannedPlugin& planned : *list) {
            if (planned.id == id) return &planned;
        }
    }
    return nullptr;
}

// An update-pending plugin loads from the copy approved earlier, so its source is looked up by the
// approved hash and not by index. The answer can be null, for instance when the index lies outside
// the inventory, so callers must test it.
const PluginEntry* mod_source(const PluginInventory& inventory, const ModPlugin& mod_plugin,
                              std::int32_t index) {
    if (mod_plugin.state == ApprovalState::update_pending && mod_plugin.approval) {
        return inventory.find_source(mod_plugin.id, mod_plugin.approval->hash);
    }
    if (index < 0 || static_cast<std::size_t>(index) >= inventory.mod_plugins.size()) {
        return nullptr;
    }
    return &inventory.mod_plugins[static_cast<std::size_t>(index)].entry;
}

const PluginEntry* source_of(const PluginInventory& inventory, const StartPlan& plan,
                             const PlannedPlugin& planned) {
    // Both indexes are checked against their lists, so a plan paired with a shorter inventory
    // gives null instead of reading past the end. An entry with neither index has no source.
    if (planned.local_index >= 0) {
        const auto index = static_cast<std::size_t>(planned.local_index);
        return index < inventory.local_plugins.size() ? &inventory.local_plugins[index].entry
                                                      : nullptr;
    }
    if (planned.mod_index >= 0) {
        const auto index = static_cast<std::size_t>(planned.mod_index);
        if (index >= plan.mod_plugins.size()) return nullptr;
        return mod_source(inventory, plan.mod_plugins[index], planned.mod_index);
    }
    return nullptr;
}

StartPlan plan_start(const PluginInventory& inventory, const PlayerChoices& choices,
                     const StartConditions& conditions) {
    Planner planner{inventory, choices, conditions, {}, {}, {}, {}, {}};
    StartPlan& plan = planner.plan;
    const TrevnToml& toml = choices.trevn_toml;
    // Any one of three things switches plugins off: the player's switch, an error in the player's
    // file or the start's conditions. Safe mode applies only when plugins are on, so otherwise the
    // candidates get the reason for being off and not the safe-mode one.
    plan.enabled = toml.enabled && toml.error.empty() && !conditions.no_plugins;
    plan.safe_mode = plan.enabled && conditions.safe_mode;
    plan.trevn_toml = toml;

    for (const InventoryModPlugin& mod : inventory.mod_plugins) {
        plan.mod_plugins.push_back(mod.plugin);
    }
    // Local plugins matter to plugins from mods only.
    classify_mod_plugins(plan.mod_plugins, choices.trust,
                         plan.mod_plugins.empty() ? std::set<std::string>()
                                                  : inventory.folder_plugin_ids(),
                         inventory.trevn_folder, [&](std::string_view id, std::string_view hash) {
                             return inventory.copy_is_sound(id, hash);
                         });

    const std::string trust_note = trust_problem_note(choices.trust);
    if (!trust_note.empty()) plan.notes.push_back(trust_note);

    // Only what stands for a plugin id and a fingerprint is judged stale, by the names the file
    // system would match (without case); anything else below the approved root is not ours.
    if (plan.enabled && choices.trust.error.empty()) {
        for (const std::filesystem::path& folder : inventory.approved_folders) {
            const std::string id = approved_folder_key(utf8_from_wide(folder.filename().wstring()));
            if (!is_plugin_id(id)) continue;
            const Approval* approval = choices.trust.find(id);
            if (approval == nullptr) {
                // With no approval for the id the whole folder is stale. With one, only copies
                // under another hash are: if hash a is approved and copies a and b exist, b is
                // listed.
                plan.stale_copies.push_back(folder);
                continue;
            }
            for (const ApprovedCopy& copy : inventory.approved_copies) {
                if (copy.folder.parent_path() == folder && is_folder_hash(copy.hash) &&
                    copy.hash != approval->hash) {
                    plan.stale_copies.push_back(copy.folder);
                }
            }
        }
    }

    planner.plan_local_plugins();
    planner.plan_mod_plugins();
    planner.resolve_candidates();

    // The ids are views into plan.load, so they are collected only after resolution has filled it,
    // and the list must not change while tracing uses them.
    for (const PlannedPlugin& loaded : plan.load) planner.load_ids.push_back(loaded.id);
    std::sort(planner.load_ids.begin(), planner.load_ids.end());
    // Entries that are off, or whose kind was already settled as approval or by an earlier trace,
    // are left alone. Tracing one plugin also settles refused ones below it, so later rounds pass
    // over those. The list keeps its size throughout, so the reference stays valid.
    for (std::size_t i = 0; i < plan.skipped.size(); ++i) {
        const PlannedPlugin& skipped = plan.skipped[i];
        if (skipped.off || skipped.kind != PlanKind::cannot_load || !skipped.missing_id.empty()) {
            continue;
        }
        std::vector<std::string> stack;
        planner.trace_missing_dependency(i, stack);
    }

    if (plan.enabled) planner.plan_retired_settings();

    for (PlannedPlugin& loaded : plan.load) planner.set_module_switches(loaded);
    for (PlannedPlugin& skipped : plan.skipped) planner.set_module_switches(skipped);
    return std::move(planner.plan);
}

}  // namespace trevn
