/*
 * Turns the loader's facts about plugins into the rows of the tab, local plugins first, then the
 * plugins found in mods. Each row is filled in steps that build on one another: identity,
 * switches, needed plugins, modules, settings, then what the next start will do with it and how
 * this start went. The loader's own answer for the next start is preferred, and without one the
 * state is worked out from the facts of this start. The tab's row and the host's record are pushed
 * together, which keeps their indexes equal.
 */
#include "plugins_view.h"

#include <algorithm>
#include <cstddef>

#include "overlay_state.h"

namespace overlay {

namespace {

constexpr const char* kStandardPluginIds =
    "trevn-game, trevn-overlay, trevn-log-throttle, trevn-map, trevn-script, trevn-inspector, "
    "trevn-script-profiler, trevn-model-reload";

bool is_standard(const std::vector<std::string>& standard_ids, const std::string& id) {
    return std::find(standard_ids.begin(), standard_ids.end(), id) != standard_ids.end();
}

bool any_module_changes_game(const std::vector<ModuleFacts>& modules) {
    return std::any_of(modules.begin(), modules.end(),
                       [](const ModuleFacts& module) { return module.affects_gameplay; });
}

void put_switches(trevn::ui::PluginRow& row, const SwitchValues& switches) {
    row.next = switches.next;
    row.now = switches.now;
}

// A plugin of this start that did not come from a mod.
void add_local_row(const State& s, BuiltView& built, const PluginFacts& plugin,
                   std::size_t position, const std::vector<std::string>& standard_ids) {
    HostRow host_row;
    // A plugin without a name gets no switch, and the same flag later tells
    // fallback_next_start_fields that it cannot load.
    host_row.can_switch = !plugin.name.empty();
    host_row.plugin_index = position;

    trevn::ui::PluginRow row;
    row.id = plugin.id;
    row.name = plugin.name.empty() ? plugin.id : s.translate(plugin.id, plugin.name);
    row.version = plugin.version;
    row.group = is_standard(standard_ids, plugin.id) ? trevn::ui::RowGroup::standard
                                                     : trevn::ui::RowGroup::yours;
    // One module that affects gameplay is enough to mark the whole plugin.
    row.changes_game = plugin.affects_gameplay || any_module_changes_game(plugin.modules);
    row.allows_ironman = plugin.allow_ironman;
    row.allows_multiplayer = plugin.allow_multiplayer;

    // The two off flags serve as the on/off values wherever the loader has no switch to read.
    const SwitchValues switches = read_switches(s, plugin.id, plugin.off_now, plugin.off_next);
    put_switches(row, switches);
    host_row.switch_why = switches.why;
    row.needs = needed_plugins(s, plugin.id);
    build_module_rows(s, row, plugin.modules);
    // Needs row.id set already, and the same module list the plugin's settings index into.
    build_setting_rows(s, row, host_row, plugin.modules);

    if (const auto next = s.next_start_of(plugin.id)) {
        next_start_fields(row, *next);
    } else {
        fallback_next_start_fields(row, plugin, host_row.can_switch);
    }
    // Independent of the next start: a plugin that failed now may still be shown as loading next
    // time.
    set_load_outcome(row, plugin);
    built.view.rows.push_back(std::move(row));
    built.rows.push_back(std::move(host_row));
}

// A plugin found in an enabled mod, joined with the plugin of this start that came from it.
void add_mod_row(const State& s, BuiltView& built, const std::vector<PluginFacts>& plugins,
                 const ModPluginFacts& mod, std::size_t position) {
    // The id alone is not enough: a local plugin or one from another mod can carry the same id,
    // and its switches and settings would then show in this row.
    const auto match = std::find_if(plugins.begin(), plugins.end(), [&](const PluginFacts& p) {
        return p.id == mod.id && p.mod_name == mod.mod_name;
    });
    const PluginFacts* matching = match != plugins.end() ? &*match : nullptr;

    HostRow host_row;
    host_row.mod_plugin_index = position;
    if (matching != nullptr) {
        // The distance from the start of the vector is the plugin's index there, which stays
        // meaningful to the host after this function returns.
        host_row.plugin_index = static_cast<std::size_t>(match - plugins.begin());
    }

    trevn::ui::PluginRow row;
    row.id = mod.id;
    row.name = mod.name.empty() ? mod.id : mod.name;
    const bool update_pending = mod.approval == "update-pending";
    // While an update waits, the row shows the version already approved. With 1.2 approved and 1.3
    // found, version is 1.2 and update_version below becomes 1.3, until the update is approved for
    // the next start.
    row.version =
        update_pending && !mod.approved_version.empty() ? mod.approved_version : mod.version;
    row.description = mod.description;
    row.group = trevn::ui::RowGroup::from_mods;
    row.changes_game = mod.affects_gameplay || any_module_changes_game(mod.modules);

    if (matching != nullptr) {
        // The switch can be used only if the loader answers for scope 0, the on/off switch itself.
        host_row.can_switch = s.has_switches() && s.read_switch(mod.id, 0).has_value();
        row.allows_ironman = matching->allow_ironman;
        row.allows_multiplayer = matching->allow_multiplayer;
        const SwitchValues switches =
            read_switches(s, mod.id, matching->off_now, matching->off_next);
        put_switches(row, switches);
        host_row.switch_why = switches.why;
        row.needs = needed_plugins(s, mod.id);
        // Modules known from this start win over those found in the mod; the latter fill in when
        // this start recorded none. The settings below still take the list of this start, since
        // their module indexes refer to it.
        build_module_rows(s, row, matching->modules.empty() ? mod.modules : matching->modules);
        build_setting_rows(s, row, host_row, matching->modules);
    } else {
        // Nothing of this start matches, so there are no switches or settings to read: the row
        // shows it as on and allowed in both kinds of game.
        row.allows_ironman = true;
        row.allows_multiplayer = true;
        row.next.on = true;
        row.now.on = true;
        build_module_rows(s, row, mod.modules);
    }

    if (update_pending && !mod.approved_next) row.update_version = mod.version;
    // A stored approval carries over to the next start unless it was revoked; a new approval
    // counts even before any hash is stored.
    row.approved_next = mod.approved_next || (!mod.approved_hash.empty() && !mod.revoked_next);
    row.approved_now = !mod.approved_hash.empty();

    // Looked up by the mod plugin's own index rather than its id, so that equal ids in two mods
    // stay apart.
    if (const auto next = s.next_start_at(mod.index)) {
        next_start_fields(row, *next);
    } else if (mod.approval == "pending" && mod.approved_next) {
        // Still pending in this start but approved for the next one, so this test has to come
        // before the plain pending case.
        row.loads = true;
    } else if (mod.approval == "pending") {
        row.state = trevn::ui::RowState::waits_for_approval;
    } else if (mod.approval != "approved" && !update_pending) {
        // Neither pending, approved nor waiting for an update: the loader's reason explains why it
        // stays out.
        row.state = trevn::ui::RowState::cannot_load;
        row.reason = mod.reason_text();
    } else if (matching != nullptr) {
        fallback_next_start_fields(row, *matching, true);
    }

    if (matching != nullptr) set_load_outcome(row, *matching);
    built.view.rows.push_back(std::move(row));
    built.rows.push_back(std::move(host_row));
}

}  // namespace

BuiltView build_plugins_view(const State& s, const TrevnControlStatus& status,
                             const std::vector<PluginFacts>& plugins,
                             const std::vector<ModPluginFacts>& mod_plugins,
                             const std::vector<std::string>& standard_ids) {
    BuiltView built;
    built.view.game = game_kind(status);
    // The index is passed along because local rows skip entries: if plugin 0 came from a mod and
    // plugin 1 did not, the first row has plugin_index 1.
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        // A plugin that came from a mod shows in the row of its mod's plugin.
        if (plugins[i].mod_name.empty()) add_local_row(s, built, plugins[i], i, standard_ids);
    }
    for (std::size_t i = 0; i < mod_plugins.size(); ++i) {
        add_mod_row(s, built, plugins, mod_plugins[i], i);
    }
    return built;
}

const std::vector<std::string>& standard_plugin_ids() {
    // Split once, on the first call; the reference handed out stays valid from then on.
    static const std::vector<std::string> ids = split_comma_list(kStandardPluginIds);
    return ids;
}

std::int32_t game_kind(const TrevnControlStatus& status) {
    // A loader that wrote no status knows no session.
    if (status.size < offsetof(TrevnControlStatus, multiplayer) + sizeof status.multiplayer) {
        return trevn::ui::GameKind::normal;
    }
    if (status.multiplayer != 0) return trevn::ui::GameKind::multiplayer;
    if (status.ironman != 0) return trevn::ui::GameKind::ironman;
    return trevn::ui::GameKind::normal;
}

SwitchValues read_switches(const State& s, const std::string& id, bool off_now, bool off_next) {
    SwitchValues values;
    // Starting values for a loader without switches, or one that does not answer for scope 0; the
    // ironman and multiplayer values then keep the defaults of Switches.
    values.next.on = !off_next;
    values.now.on = !off_now;
    if (!s.has_switches()) return values;
    // The order is the loader's scope numbering: 0 on, 1 ironman, 2 multiplayer. Reordering the
    // list would put answers into the wrong switch.
    bool trevn::ui::Switches::*const fields[] = {
        &trevn::ui::Switches::on, &trevn::ui::Switches::ironman, &trevn::ui::Switches::multiplayer};
    for (std::uint32_t scope = 0; scope < 3; ++scope) {
        const auto answer = s.read_switch(id, scope);
        if (!answer) continue;
        values.next.*fields[scope] = answer->on_next;
        values.now.*fields[scope] = answer->on_now;
        // Only the on/off switch's reason is kept; reasons given for the other two scopes are
        // dropped.
        if (scope == 0) values.why = answer->why_not;
    }
    return values;
}

std::vector<std::string> needed_plugins(const State& s, const std::string& id) {
    std::vector<std::string> needed;
    for (const DependencyFacts& dependency : s.read_dependencies(id)) {
        if (dependency.optional) continue;
        // The search keeps the order of first mention: A, optional B, A, C gives A, C.
        if (std::find(needed.begin(), needed.end(), dependency.id) == needed.end()) {
            needed.push_back(dependency.id);
        }
    }
    return needed;
}

std::string module_short_id(const std::string& qualified_id) {
    // Only the first dot splits, so "map.zoom.fast" gives "zoom.fast".
    const std::size_t dot = qualified_id.find('.');
    return dot == std::string::npos ? qualified_id : qualified_id.substr(dot + 1);
}

void build_module_rows(const State& s, trevn::ui::PluginRow& row,
                       const std::vector<ModuleFacts>& modules) {
    for (const ModuleFacts& module : modules) {
        trevn::ui::ModuleRow out;
        out.id = module_short_id(module.qualified_id);
        out.name = module.name.empty() ? out.id : module.name;
        out.description = module.description;
        out.group = module.group;
        out.changes_game = module.affects_gameplay;
        // Only ever raises the plugin's mark, so a harmless module cannot clear what the caller or
        // an earlier module set.
        if (module.affects_gameplay) row.changes_game = true;
        out.on_by_default = module.on_by_default;
        out.allows_ironman = module.allow_ironman;
        out.allows_multiplayer = module.allow_multiplayer;
        // Without switch slots a module is on for the next start exactly when it is on now.
        const SwitchValues switches =
            read_switches(s, module.qualified_id, !module.on_now, !module.on_now);
        out.next = switches.next;
        out.now = switches.now;
        row.modules.push_back(std::move(out));
    }
}

void build_setting_rows(const State& s, trevn::ui::PluginRow& row, HostRow& host_row,
                        const std::vector<ModuleFacts>& modules) {
    // The row's id must be filled in by now. A count of zero or less leaves the row without
    // settings.
    const std::int32_t count = s.setting_count(row.id);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        auto facts = s.read_setting(row.id, index);
        // An unreadable setting is left out of both lists, which keeps them aligned. If setting 1
        // of 0 to 2 fails, rows 0 and 1 hold the loader's indexes 0 and 2, which is why
        // HostSetting stores the index.
        if (!facts) continue;
        HostSetting setting;
        setting.index = i;
        if (facts->kind == 3) setting.options = s.read_setting_options(row.id, index);

        trevn::ui::SettingRow out;
        out.key = facts->name;
        out.label = facts->label.empty() ? facts->name : facts->label;
        out.description = facts->description;
        out.section = facts->group;
        // A negative index, or one past the list, leaves the setting without a module instead of
        // reading outside the vector.
        if (facts->module >= 0 && static_cast<std::size_t>(facts->module) < modules.size()) {
            out.module =
                module_short_id(modules[static_cast<std::size_t>(facts->module)].qualified_id);
        }
        out.advanced = facts->advanced;
        out.changes_game = facts->gameplay;
        out.locked = facts->locked;
        out.restart = facts->restart;
        // The last argument picks the text: 2 the default, 1 the saved value, 0 the value in use
        // now.
        out.default_value = s.read_setting_text(row.id, index, 2);
        out.value = s.read_setting_text(row.id, index, 1);
        out.value_now = s.read_setting_text(row.id, index, 0);
        // A setting the plugin takes at once holds the saved value; the plugin may still run
        // with the older one until it takes it.
        if (!facts->restart && out.value_now != out.value) {
            // With "5" saved and "3" still running, live_value becomes "3" and value_now "5". The
            // move leaves value_now unspecified, so it has to be assigned again right after.
            out.live_value = std::move(out.value_now);
            out.value_now = out.value;
        }
        // Moved last, since the fields above are copied out of facts.
        setting.facts = std::move(*facts);
        row.settings.push_back(std::move(out));
        host_row.settings.push_back(std::move(setting));
    }
}

// Translates the loader's answer into the row. The kind names why a plugin stays out; for a kind
// not listed here the loads flag alone decides between loads and cannot_load.
void next_start_fields(trevn::ui::PluginRow& row, const NextStartFacts& facts) {
    using trevn::ui::RowState;
    row.loads = facts.loads;
    if (facts.kind == "off") {
        row.state = RowState::off;
    } else if (facts.kind == "needs") {
        row.state = RowState::needs;
    } else if (facts.kind == "not-installed") {
        row.state = RowState::needs_missing;
    } else if (facts.kind == "approval") {
        row.state = RowState::waits_for_approval;
    } else {
        row.state = facts.loads ? RowState::loads : RowState::cannot_load;
    }
    row.needed = facts.needed;
    row.through = facts.chain;
    // Only cannot_load carries a reason text; the other states are told by the state with needed
    // and through.
    if (row.state == RowState::cannot_load) row.reason = facts.reason_text();
}

void fallback_next_start_fields(trevn::ui::PluginRow& row, const PluginFacts& plugin,
                                bool has_name) {
    using trevn::ui::RowState;
    // The tests below run in order and the first that fits decides, so a missing name outranks a
    // switch that is off.
    row.loads = false;
    if (!has_name) {
        row.state = RowState::cannot_load;
    } else if (plugin.off_next) {
        row.state = RowState::off;
    } else if (plugin.from_mod) {
        row.state = RowState::waits_for_approval;
    } else if (plugin.state == "skipped" && !plugin.off_now) {
        row.state = RowState::cannot_load;
        row.reason = plugin.reason_text();
    } else {
        row.loads = true;
        row.state = RowState::loads;
    }
}

void set_load_outcome(trevn::ui::PluginRow& row, const PluginFacts& plugin) {
    // Any other state, such as "skipped", sets neither mark, so not loaded does not mean failed.
    row.loaded_here = plugin.state == "loaded";
    if (plugin.state == "failed") {
        row.failed_here = true;
        row.failure = plugin.reason_text();
    }
}

}  // namespace overlay
