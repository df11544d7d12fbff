/*
 * Works out what the plugin list shows from a snapshot of rows, and turns the player's choices
 * into lists of edits. The functions keep no state between calls, and only show_edit writes to a
 * view; the rest read it. Edit builders compare the wanted state with the "next" side and return
 * just the differences, which apply_each then sends one at a time. Statuses, filters and group
 * counts all rest on row_status, so a change there reaches each of them. Ids may repeat: lookups
 * by id settle on the first row, and row keys tell the later ones apart.
 */
#include "ui/plugins_model.h"

#include <algorithm>

namespace trevn::ui {

namespace {

// Independent of the locale: bytes outside A-Z, including those of multi-byte UTF-8 characters,
// come back unchanged.
char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool contains_id(const std::vector<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Any scope other than 0 or 1 reads the multiplayer flag, so callers must keep the scope within 0
// to 2.
bool flag_of(const Switches& switches, std::int32_t scope) {
    switch (scope) {
        case 0:
            return switches.on;
        case 1:
            return switches.ironman;
        default:
            return switches.multiplayer;
    }
}

// Whether the row is kept out of the running game as a whole: only a plugin without modules
// that changes the game, in a session its opt-in does not cover.
bool kept_out(const PluginsView& view, const PluginRow& row) {
    if (!row.modules.empty() || !row.changes_game) return false;
    // Reads `now`, not `next`: an opt-in changed during the session has no effect until the next
    // start.
    if (view.game == GameKind::ironman) return !row.now.ironman;
    if (view.game == GameKind::multiplayer) return !row.now.multiplayer;
    return false;
}

bool any_setting_changed(const PluginRow& row) {
    return std::any_of(row.settings.begin(), row.settings.end(),
                       [](const SettingRow& setting) { return setting.is_changed(); });
}

Edit setting_edit_to(const PluginRow& row, const SettingRow& setting, const std::string& value) {
    return make_setting_edit(row, setting, value);
}

// Takes `more` by value so that a temporary list can be moved from, edit by edit, without copying
// its strings.
void append_edits(std::vector<Edit>& to, std::vector<Edit> more) {
    for (Edit& edit : more) to.push_back(std::move(edit));
}

}  // namespace

// For rows with ids a, b, a the keys are "a", "b" and "a|2". An index past the end gives an empty
// key.
std::string row_key(const PluginsView& view, std::size_t index) {
    if (index >= view.rows.size()) return {};
    const std::string& id = view.rows[index].id;
    std::size_t earlier = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (view.rows[i].id == id) ++earlier;
    }
    if (earlier == 0) return id;
    return id + "|" + std::to_string(earlier + 1);
}

std::size_t find_row(const PluginsView& view, std::string_view key) {
    // A key without a bar is taken whole, because substr accepts npos as "to the end".
    const std::string_view id = key.substr(0, key.find('|'));
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        // The cheap id test comes first, since row_key counts all earlier rows. The full
        // comparison then picks the right duplicate; "a|1" matches nothing, because the first
        // row's key is the bare id.
        if (view.rows[i].id == id && row_key(view, i) == key) return i;
    }
    return npos;
}

std::size_t index_by_id(const PluginsView& view, std::string_view id) {
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        if (view.rows[i].id == id) return i;
    }
    return npos;
}

// The pointer leads into view.rows, so it is valid only until that vector is changed or rebuilt.
const PluginRow* row_by_id(const PluginsView& view, std::string_view id) {
    const std::size_t index = index_by_id(view, id);
    return index == npos ? nullptr : &view.rows[index];
}

const ModuleRow* find_module(const PluginRow& row, std::string_view module) {
    for (const ModuleRow& candidate : row.modules) {
        if (candidate.id == module) return &candidate;
    }
    return nullptr;
}

// False for an index past the end as well, which is why is_duplicate checks the range itself
// instead of just negating this.
bool first_of_id(const PluginsView& view, std::size_t index) {
    if (index >= view.rows.size()) return false;
    for (std::size_t i = 0; i < index; ++i) {
        if (view.rows[i].id == view.rows[index].id) return false;
    }
    return true;
}

bool is_duplicate(const PluginsView& view, std::size_t index) {
    return index < view.rows.size() && !first_of_id(view, index);
}

std::string names_of(const PluginsView& view, const std::vector<std::string>& ids,
                     std::string_view separator) {
    std::string text;
    for (const std::string& id : ids) {
        if (!text.empty()) text += separator;
        const PluginRow* row = row_by_id(view, id);
        // An id without a row is still shown, so a plugin that is not installed does not vanish
        // from the text.
        text += row ? row->name : id;
    }
    return text;
}

// Combines the next start (state, pending changes, modules on) with the running game (failed, kept
// out). The label is settled by priority: a failure in the running game first, then the load
// state, then a waiting update, then being kept out. It walks all rows to fill needed_by, so
// calling it for every row costs quadratic time.
RowStatus row_status(const PluginsView& view, const PluginRow& row) {
    RowStatus status;
    status.loads = row.loads ? 1 : 0;
    status.state = row.state;
    status.needed = row.needed;
    status.through = row.through;
    status.reason = row.reason;

    status.pending = pending_count(row);
    for (const SettingRow& setting : row.settings) {
        if (setting.is_changed()) ++status.changed_settings;
    }
    status.summary.changed = status.changed_settings;
    status.summary.modules = row.modules.size();
    for (const ModuleRow& module : row.modules) {
        if (module.next.on) ++status.summary.modules_on;
    }
    status.summary.settings = row.settings.size();
    status.summary.changes_game = row.changes_game;

    for (const PluginRow& other : view.rows) {
        // Only plugins that are on for the next start count as needing this one; one that is
        // switched off does not hold it.
        if (other.next.on && contains_id(other.needs, row.id)) status.needed_by.push_back(other.id);
    }

    const bool kept = kept_out(view, row);
    // The manager has no running game to ask, so there the answer is whether the row loads at the
    // next start.
    status.runs_here = view.game == GameKind::none ? row.loads : row.loaded_here && !kept;
    // failed_here is ignored outside the game.
    const bool failed = view.game != GameKind::none && row.failed_here;

    switch (row.state) {
        case RowState::off:
            status.summary.label = 1;
            break;
        case RowState::needs: {
            status.summary.label = 2;
            // The name is preferred for display; the id stands in when no row has it.
            const PluginRow* needed = row_by_id(view, row.needed);
            status.summary.argument = needed ? needed->name : row.needed;
            break;
        }
        case RowState::needs_missing:
            status.summary.label = 3;
            status.summary.argument = row.needed;
            break;
        case RowState::cannot_load:
            status.summary.label = 4;
            break;
        case RowState::waits_for_approval:
            status.summary.label = 6;
            break;
        default:
            break;
    }
    if (failed) {
        status.summary.label = 5;
    } else if (status.summary.label == 0) {
        // Reached only when the state gave no label. An update is tested before being kept out, so
        // a row with both shows label 7, not 8 or 9.
        if (!row.update_version.empty()) {
            status.summary.label = 7;
            status.summary.argument = row.update_version;
        } else if (kept) {
            status.summary.label = view.game == GameKind::ironman ? 8 : 9;
        }
    }

    switch (row.state) {
        case RowState::loads:
            // The same priority as for the label: a waiting update is a warning (2) even when the
            // row is also kept out, which alone gives 1.
            status.icon = !row.update_version.empty() ? 2 : kept ? 1 : 0;
            break;
        case RowState::off:
            // A row that is off keeps icon 1 even if an update waits for it; only a failure below
            // overrides that.
            status.icon = 1;
            break;
        case RowState::needs:
        case RowState::needs_missing:
        case RowState::waits_for_approval:
            status.icon = 2;
            break;
        default:
            status.icon = 3;
            break;
    }
    if (failed) status.icon = 3;
    // Icon 1 is left out on purpose of meaning: being off or kept out follows from the player's
    // own settings and asks for no action.
    status.needs_attention = status.icon == 2 || status.icon == 3;
    return status;
}

// Plain search from each start position, comparing folded bytes. An empty part is found in any
// text, so an empty search hides nothing.
bool contains_text(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    if (part.size() > text.size()) return false;
    // Adding the part's size to `start` avoids an unsigned subtraction. With a text of 5 and a
    // part of 3 the starts are 0, 1 and 2.
    for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < part.size() && fold_ascii(text[start + i]) == fold_ascii(part[i])) ++i;
        if (i == part.size()) return true;
    }
    return false;
}

// A hit on the name or id ends the search with empty lists. Otherwise modules and settings are
// both collected, while kind and text come from the first hit: one module and two settings give
// kind 2 with the module's name, and both setting keys are still listed.
SearchHit search_hit(const PluginRow& row, std::string_view text) {
    SearchHit hit;
    if (text.empty() || contains_text(row.name, text) || contains_text(row.id, text)) {
        hit.kind = 1;
        return hit;
    }
    for (const ModuleRow& module : row.modules) {
        if (!contains_text(module.name, text)) continue;
        if (hit.kind == 0) {
            hit.kind = 2;
            hit.text = module.name;
        }
        hit.modules.push_back(module.id);
    }
    for (const SettingRow& setting : row.settings) {
        if (!contains_text(setting.label, text) && !contains_text(setting.description, text)) {
            continue;
        }
        if (hit.kind == 0) {
            hit.kind = 3;
            // The label is reported even when only the description matched.
            hit.text = setting.label;
        }
        hit.settings.push_back(setting.key);
    }
    return hit;
}

// Expects a single Filter bit, not a mask: two bits combined reach the default and match no row.
// Zero stands for no filter and passes each row.
bool passes_filter(const PluginsView& view, const PluginRow& row, std::uint32_t bit) {
    switch (bit) {
        case 0:
            return true;
        case Filter::needs_attention:
            return row_status(view, row).needs_attention;
        case Filter::changes_game:
            return row.changes_game;
        case Filter::changed_settings:
            return any_setting_changed(row);
        case Filter::waits_next_start:
            return pending_count(row) > 0;
        case Filter::off:
            return row.state == RowState::off;
        default:
            return false;
    }
}

bool row_matches(const PluginsView& view, const PluginRow& row, std::string_view text,
                 std::uint32_t bits) {
    if (search_hit(row, text).kind == 0) return false;
    for (const std::uint32_t bit :
         {Filter::needs_attention, Filter::changes_game, Filter::changed_settings,
          Filter::waits_next_start, Filter::off}) {
        // Chosen filters narrow each other. Bits 18 (2 + 16) keep only rows that change the game
        // and are also off. Bits outside the five listed are ignored.
        if ((bits & bit) != 0 && !passes_filter(view, row, bit)) return false;
    }
    return true;
}

// Counts rows, so duplicates of an id count separately, and the search text plays no part.
std::uint64_t count_matching_filter(const PluginsView& view, std::uint32_t bit) {
    std::uint64_t count = 0;
    for (const PluginRow& row : view.rows) {
        if (passes_filter(view, row, bit)) ++count;
    }
    return count;
}

GroupCounts group_counts(const PluginsView& view, std::int32_t group) {
    GroupCounts counts;
    for (const PluginRow& row : view.rows) {
        if (row.group != group) continue;
        ++counts.rows;
        const std::int32_t icon = row_status(view, row).icon;
        if (icon == 2) ++counts.warnings;
        if (icon == 3) ++counts.errors;
        // Waiting overlaps the other counts. A loading row with an update adds to both warnings
        // and waiting, while one that is off adds to waiting alone, as long as neither has failed.
        if (row.waits_for_approval()) ++counts.waiting;
    }
    return counts;
}

std::uint64_t count_waiting(const PluginsView& view) {
    return static_cast<std::uint64_t>(
        std::count_if(view.rows.begin(), view.rows.end(),
                      [](const PluginRow& row) { return row.waits_for_approval(); }));
}

// Each comparison gives 0 or 1, so the result runs from 0 to 3.
std::uint64_t count_switch_differences(const Switches& a, const Switches& b) {
    return static_cast<std::uint64_t>(a.on != b.on) +
           static_cast<std::uint64_t>(a.ironman != b.ironman) +
           static_cast<std::uint64_t>(a.multiplayer != b.multiplayer);
}

// Compares "next" with "now" in every part of the row. Two plugin flags, one setting value and the
// approval all differing give 4.
std::uint64_t pending_count(const PluginRow& row) {
    std::uint64_t count = count_switch_differences(row.next, row.now);
    for (const ModuleRow& module : row.modules) {
        count += count_switch_differences(module.next, module.now);
    }
    for (const SettingRow& setting : row.settings) {
        if (setting.is_pending()) ++count;
    }
    if (row.approved_next != row.approved_now) ++count;
    return count;
}

std::uint64_t total_pending(const PluginsView& view) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const PluginRow& row = view.rows[i];
        // Rows of one id share their switches and setting values, as show_edit and undo_edits also
        // assume, so these are counted once. Approval is held per row and is therefore counted for
        // later duplicates too.
        if (first_of_id(view, i)) {
            count += pending_count(row);
        } else if (row.approved_next != row.approved_now) {
            ++count;
        }
    }
    return count;
}

// An empty module counts the plugin's own settings. This measures distance from the defaults, not
// from the running game as pending_count does.
std::uint64_t changed_in_module(const PluginRow& row, std::string_view module) {
    std::uint64_t count = 0;
    for (const SettingRow& setting : row.settings) {
        if (setting.module == module && setting.is_changed()) ++count;
    }
    return count;
}

Edit make_switch_edit(std::string plugin, std::string module, std::int32_t scope, bool on) {
    Edit edit;
    edit.kind = EditKind::switch_;
    edit.plugin = std::move(plugin);
    edit.module = std::move(module);
    edit.scope = scope;
    edit.on = on;
    return edit;
}

// The edit's module stays empty even for a module's setting, because the key alone identifies a
// setting within its plugin.
Edit make_setting_edit(const PluginRow& row, const SettingRow& setting, std::string value) {
    Edit edit;
    edit.kind = EditKind::setting;
    edit.plugin = row.id;
    edit.key = setting.key;
    edit.value = std::move(value);
    // Must be read from the row before show_edit overwrites the value there.
    edit.previous = setting.value;
    return edit;
}

// Gives one edit per flag that differs, in scope order. From on without opt-ins to on with both,
// it yields two edits, for scopes 1 and 2. An empty module addresses the plugin itself.
std::vector<Edit> switch_triple_edits(const PluginRow& row, std::string_view module,
                                      const Switches& current, const Switches& wanted) {
    std::vector<Edit> edits;
    for (std::int32_t scope = 0; scope < 3; ++scope) {
        const bool want = flag_of(wanted, scope);
        if (flag_of(current, scope) != want) {
            edits.push_back(make_switch_edit(row.id, std::string(module), scope, want));
        }
    }
    return edits;
}

std::vector<Edit> toggle_edits(const PluginRow& row, std::string_view module, std::int32_t scope,
                               bool on) {
    // Without this check flag_of would treat a stray scope as multiplayer.
    if (scope < 0 || scope > 2) return {};
    const Switches* current = &row.next;
    if (!module.empty()) {
        const ModuleRow* found = find_module(row, module);
        if (found == nullptr) return {};
        current = &found->next;
    }
    // The flag already has the wanted value, so nothing is sent to the host.
    if (flag_of(*current, scope) == on) return {};
    return {make_switch_edit(row.id, std::string(module), scope, on)};
}

std::vector<Edit> where_it_runs_edits(const PluginRow& row, std::string_view module,
                                      std::int32_t choice) {
    const Switches* current = &row.next;
    if (!module.empty()) {
        const ModuleRow* found = find_module(row, module);
        if (found == nullptr) return {};
        current = &found->next;
    }
    Switches wanted = *current;
    // Switching off leaves the opt-ins alone, so a later plain switch-on brings them back as they
    // were.
    if (choice == WhereItRuns::off) {
        wanted.on = false;
    } else {
        wanted.on = true;
        // Any other choice sets both opt-ins afresh. Going from off with the ironman opt-in to
        // multiplayer gives three edits: on, ironman cleared, multiplayer set.
        wanted.ironman = choice == WhereItRuns::ironman || choice == WhereItRuns::everywhere;
        wanted.multiplayer =
            choice == WhereItRuns::multiplayer || choice == WhereItRuns::everywhere;
    }
    return switch_triple_edits(row, module, *current, wanted);
}

// Acts on the one key it is given and, unlike the wider resets below, does not look at `locked`.
std::vector<Edit> reset_setting_edits(const PluginRow& row, std::string_view key) {
    std::vector<Edit> edits;
    for (const SettingRow& setting : row.settings) {
        if (setting.key == key && setting.is_changed()) {
            edits.push_back(setting_edit_to(row, setting, setting.default_value));
        }
    }
    return edits;
}

std::vector<Edit> reset_module_settings_edits(const PluginRow& row, std::string_view module) {
    std::vector<Edit> edits;
    for (const SettingRow& setting : row.settings) {
        // Locked settings are passed over, so a reset of the whole module does not ask for changes
        // the running game cannot take. The module's switches are not touched.
        if (setting.module == module && !setting.locked && setting.is_changed()) {
            edits.push_back(setting_edit_to(row, setting, setting.default_value));
        }
    }
    return edits;
}

// The edits come in a fixed order: settings, then module switches, then the plugin's own opt-ins.
std::vector<Edit> reset_plugin_edits(const PluginRow& row) {
    std::vector<Edit> edits;
    for (const SettingRow& setting : row.settings) {
        if (!setting.locked && setting.is_changed()) {
            edits.push_back(setting_edit_to(row, setting, setting.default_value));
        }
    }
    for (const ModuleRow& module : row.modules) {
        // A module returns to its declared default for on, and loses both opt-ins.
        append_edits(edits, switch_triple_edits(row, module.id, module.next,
                                                Switches{module.on_by_default, false, false}));
    }
    // A reset never switches the plugin itself; it only clears its opt-ins.
    append_edits(edits,
                 switch_triple_edits(row, {}, row.next, Switches{row.next.on, false, false}));
    return edits;
}

// Brings "next" back to "now" for switches and unlocked settings. No kind of edit covers approval,
// so an approval that differs is still pending after an undo.
std::vector<Edit> undo_row_edits(const PluginRow& row) {
    std::vector<Edit> edits = switch_triple_edits(row, {}, row.next, row.now);
    for (const ModuleRow& module : row.modules) {
        append_edits(edits, switch_triple_edits(row, module.id, module.next, module.now));
    }
    for (const SettingRow& setting : row.settings) {
        if (!setting.locked && setting.is_pending()) {
            edits.push_back(setting_edit_to(row, setting, setting.value_now));
        }
    }
    return edits;
}

std::vector<Edit> undo_edits(const PluginsView& view) {
    std::vector<Edit> edits;
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        // An edit names its plugin by id only, so later rows of the same id would just repeat the
        // same edits.
        if (first_of_id(view, i)) append_edits(edits, undo_row_edits(view.rows[i]));
    }
    return edits;
}

// Writes the "next" side only, so pending_count reflects the edit at once while "now" still
// describes the running game.
void show_edit(PluginsView& view, const Edit& edit) {
    for (PluginRow& row : view.rows) {
        if (row.id != edit.plugin) continue;
        if (edit.kind == EditKind::setting) {
            for (SettingRow& setting : row.settings) {
                if (setting.key == edit.key) setting.value = edit.value;
            }
            continue;
        }
        Switches* flags = &row.next;
        if (!edit.module.empty()) {
            const auto module = std::find_if(row.modules.begin(), row.modules.end(),
                                             [&](const ModuleRow& m) { return m.id == edit.module; });
            // Moves on to the next row rather than stopping, since another row with this id may
            // have the module.
            if (module == row.modules.end()) continue;
            flags = &module->next;
        }
        // A scope outside 0 to 2 changes nothing here.
        if (edit.scope == 0) flags->on = edit.on;
        if (edit.scope == 1) flags->ironman = edit.on;
        if (edit.scope == 2) flags->multiplayer = edit.on;
    }
}

// If A needs B and C, and B needs C, the plan is C (for B), B (for A), then A with no needing
// plugin. An id without a row gives an empty plan.
TurnOnPlan plan_turn_on(const PluginsView& view, std::string_view id) {
    TurnOnPlan plan;
    const PluginRow* start = row_by_id(view, id);
    if (start == nullptr) return plan;

    // A depth-first walk kept on the heap: needs are visited before the plugin that needs
    // them, each id once, however long a chain of plugins a folder of mods brings.
    struct Step {
        const PluginRow* row;
        std::string needed_by;
        std::size_t next_need = 0;
    };
    // An id is marked when it is pushed, not when it is finished, so plugins that need each other
    // in a circle cannot keep the walk going.
    std::vector<std::string> visited{start->id};
    std::vector<Step> steps{{start, {}, 0}};
    while (!steps.empty()) {
        Step& top = steps.back();
        if (top.next_need < top.row->needs.size()) {
            // The position advances before anything is pushed, so the walk resumes at the
            // following need when it returns to this step.
            const std::string& need = top.row->needs[top.next_need++];
            const PluginRow* needed = row_by_id(view, need);
            if (needed == nullptr) {
                // A missing plugin does not stop the walk; the plan still covers everything that
                // is installed.
                if (!contains_id(plan.missing, need)) plan.missing.push_back(need);
            } else if (!contains_id(visited, need)) {
                visited.push_back(need);
                std::string needed_by = top.row->id;
                // The push may reallocate `steps` and leave `top` dangling. Nothing may use `top`
                // after it; the loop fetches it again.
                steps.push_back({needed, std::move(needed_by), 0});
            }
            continue;
        }
        // A plugin that is already on is left out of the plan, but its needs have been walked, as
        // one of those may be off. needed_by can be moved because the step is dropped next.
        if (!top.row->next.on) plan.turn_on.emplace_back(top.row->id, std::move(top.needed_by));
        steps.pop_back();
    }
    return plan;
}

std::vector<Edit> turn_on_edits(const PluginsView& view, const TurnOnPlan& plan) {
    std::vector<Edit> edits;
    for (const auto& [id, needed_by] : plan.turn_on) {
        // Skips plugins no longer in the view, which may have been rebuilt since the plan was
        // made. The plan's order is kept, so needs are switched on first.
        if (row_by_id(view, id) != nullptr) edits.push_back(make_switch_edit(id, {}, 0, true));
    }
    return edits;
}

std::string apply_each(const std::vector<Edit>& edits, OnRefusal on_refusal,
                       const std::function<std::string(const Edit&)>& apply_one) {
    std::string first;
    for (const Edit& edit : edits) {
        std::string refusal = apply_one(edit);
        if (refusal.empty()) continue;
        // Later refusals are dropped. If the answers would be empty, "x", "y", both modes return
        // "x", but stop_at_first sends two edits and apply_rest sends all three.
        if (first.empty()) first = std::move(refusal);
        if (on_refusal == OnRefusal::stop_at_first) break;
    }
    return first;
}

// Returns positions in `sections`: those without a section first, then each section where it first
// appears, with its members together. For "b", "", "a", "b" the order is 1, 0, 3, 2.
std::vector<std::size_t> section_order(const std::vector<std::string>& sections) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].empty()) order.push_back(i);
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].empty()) continue;
        const auto first = std::find(sections.begin(), sections.end(), sections[i]);
        // Only the first position of a name gathers its group; without this a repeated name would
        // be listed again.
        if (static_cast<std::size_t>(first - sections.begin()) != i) continue;
        for (std::size_t j = i; j < sections.size(); ++j) {
            if (sections[j] == sections[i]) order.push_back(j);
        }
    }
    return order;
}

std::vector<std::size_t> group_by_section(const PluginRow& row,
                                          const std::vector<std::size_t>& indices) {
    std::vector<std::string> sections;
    sections.reserve(indices.size());
    for (const std::size_t index : indices) {
        // An index outside the row's settings counts as having no section, and stays in the
        // result.
        sections.push_back(index < row.settings.size() ? row.settings[index].section
                                                       : std::string());
    }
    std::vector<std::size_t> ordered;
    ordered.reserve(indices.size());
    // section_order answers positions within `indices`, which must be mapped back to setting
    // indices. Indices 4, 7, 9 with sections "x", "", "x" become 7, 4, 9.
    for (const std::size_t position : section_order(sections)) ordered.push_back(indices[position]);
    return ordered;
}

// The lists hold indices into row.settings, the same ones PluginsHost expects. An empty module
// selects the plugin's own settings.
SettingLists split_settings(const PluginRow& row, std::string_view module) {
    SettingLists lists;
    for (std::size_t i = 0; i < row.settings.size(); ++i) {
        const SettingRow& setting = row.settings[i];
        if (setting.module != module) continue;
        (setting.advanced ? lists.advanced : lists.ordinary).push_back(i);
    }
    lists.ordinary = group_by_section(row, lists.ordinary);
    lists.advanced = group_by_section(row, lists.advanced);
    return lists;
}

// Groups appear in the order their first module does, and hold indices into row.modules. `on`
// counts modules that are on for the next start.
std::vector<ModuleGroup> module_groups(const PluginRow& row) {
    std::vector<ModuleGroup> groups;
    for (std::size_t i = 0; i < row.modules.size(); ++i) {
        const ModuleRow& module = row.modules[i];
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const ModuleGroup& g) { return g.name == module.group; });
        if (group == groups.end()) {
            groups.push_back(ModuleGroup{module.group, {}, 0});
            // push_back may have invalidated the iterator, so it is taken anew.
            group = groups.end() - 1;
        }
        group->modules.push_back(i);
        if (module.next.on) ++group->on;
    }
    // Brings the modules without a heading to the top; the stable form keeps the named groups in
    // order.
    std::stable_partition(groups.begin(), groups.end(),
                          [](const ModuleGroup& g) { return g.name.empty(); });
    return groups;
}

std::int32_t module_in_game(const PluginsView& view, const PluginRow& row,
                            const ModuleRow& module) {
    // The plugin is asked first, as no module runs without it. A plugin with modules is never kept
    // out as a whole, so the session's opt-ins are checked per module below.
    if (!row_status(view, row).runs_here) return ModuleGameState::off_with_plugin;
    if (!module.now.on) return ModuleGameState::off_here;
    if (module.changes_game) {
        if (view.game == GameKind::ironman && !module.now.ironman) {
            return ModuleGameState::kept_out_ironman;
        }
        if (view.game == GameKind::multiplayer && !module.now.multiplayer) {
            return ModuleGameState::kept_out_multiplayer;
        }
    }
    return ModuleGameState::runs;
}

// Reports the opt-ins that a switched-off module would come back with, limited to those it still
// allows. Both are false while the module is on or when it does not change the game.
GameFlags kept_opt_ins(const ModuleRow& module) {
    if (module.next.on || !module.changes_game) return {};
    return {module.next.ironman && module.allows_ironman,
            module.next.multiplayer && module.allows_multiplayer};
}

// The reverse of where_it_runs_edits. Opt-ins of something switched off are not reported, and the
// test for both must precede the single ones, or everywhere would read as ironman.
std::int32_t where_it_runs(const Switches& switches) {
    if (!switches.on) return WhereItRuns::off;
    if (switches.ironman && switches.multiplayer) return WhereItRuns::everywhere;
    if (switches.ironman) return WhereItRuns::ironman;
    if (switches.multiplayer) return WhereItRuns::multiplayer;
    return WhereItRuns::normal;
}

// Off and normal need no permission; everywhere needs both. An unknown choice is refused.
bool allowed_in(bool allows_ironman, bool allows_multiplayer, std::int32_t choice) {
    switch (choice) {
        case WhereItRuns::off:
        case WhereItRuns::normal:
            return true;
        case WhereItRuns::ironman:
            return allows_ironman;
        case WhereItRuns::multiplayer:
            return allows_multiplayer;
        case WhereItRuns::everywhere:
            return allows_ironman && allows_multiplayer;
        default:
            return false;
    }
}

std::string https_link(std::string_view text) {
    constexpr std::string_view scheme = "https://";
    // The comparison is case-sensitive, so a scheme in capitals is turned away.
    if (!text.starts_with(scheme)) return {};
    // The link reaches the shell and a browser's command line: only bytes that need no
    // escaping there, and a host to go to.
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative; the cast lets them fail the
        // upper bound. The lower bound shuts out spaces and control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E) return {};
        if (std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) return {};
    }
    const std::string_view rest = text.substr(scheme.size());
    const std::size_t host_end = rest.find_first_of("/?#");
    // A slash, question mark or hash right after the scheme gives 0, meaning no host. With nothing
    // after the scheme the search gives npos instead, so that case needs its own test.
    if (host_end == 0 || rest.empty()) return {};
    return std::string(text);
}

void append_part(std::string& text, std::string_view part) {
    // The escapes are the UTF-8 bytes of the middle dot, so the result does not depend on how the
    // source file is encoded.
    if (!text.empty()) text += " \xC2\xB7 ";
    text += part;
}

// With 100 available and a note of 30, a minimum of 60 leaves 70 and gives 30, while a minimum of
// 80 gives 0.
float note_width_if_fits(float available, float note_width, float minimum) {
    if (note_width > 0.0f && available - note_width >= minimum) return note_width;
    return 0.0f;
}

}  // namespace trevn::ui
