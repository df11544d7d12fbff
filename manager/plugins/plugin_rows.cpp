/*
 * Turns a diagnosis into the rows of the plugins view and, at the same index, the records behind
 * them. A row is filled from the manifest, then from the stored settings, then from the plan,
 * whose verdict the check report can overrule; once all rows stand, a last step takes out those
 * that need a plugin taken out before. The "now" side starts equal to "next" until
 * apply_last_start replaces it with what the last start recorded. Rows and records must keep the
 * same order, and the diagnosis must outlive the records, since those of mod plugins point into
 * it.
 */
#include "manager/plugins/plugin_rows.h"

#include <algorithm>
#include <map>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/player_settings.h"
#include "core/formats/toml_helpers.h"
#include "manager/environment/system_facts.h"
#include "manager/plugins/player_problems.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {

namespace {

bool listed(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The fallback is returned as it is, without translation, because callers pass an id or an empty
// text. Without a translator the English text itself is used.
std::string translated_or(const PluginTranslator& translate, const std::filesystem::path& folder,
                          const std::string& english, const std::string& fallback) {
    if (english.empty()) return fallback;
    return translate ? translate(folder, english) : english;
}

// These defaults matter for a plugin without a manifest, which nothing else fills: it is on and
// not barred from either mode. A manifest overwrites the allowances and the "next" switches.
ui::PluginRow new_row() {
    ui::PluginRow row;
    row.next.on = true;
    row.now.on = true;
    row.allows_ironman = true;
    row.allows_multiplayer = true;
    return row;
}

// Overwrites all five fields together, so that no state is left beside the reason or the chain of
// another.
void copy_plan_info(ui::PluginRow& row, const PlannedPlugin& entry) {
    PlanInfo info = plan_info(entry);
    row.loads = info.loads;
    row.state = info.state;
    row.needed = std::move(info.needed);
    row.through = std::move(info.through);
    row.reason = std::move(info.reason);
}

// What a plugin that no longer loads leads back to: empty for the plugin whose own DLLs cannot
// load, else the plugin that cannot and the ones between, nearest first.
struct NoLoad {
    std::string needed;
    std::vector<std::string> through;
};

// A plugin the plan loads whose DLLs no player's game can load fails as the game starts: its
// row says it cannot load, and why. The player's switch stays as it is.
void take_out_if_unloadable(ui::PluginRow& row, const cli::CheckReport& report,
                            std::map<std::string, NoLoad>& no_load) {
    // A row the plan already keeps out has its own state and reason, which must stay. It is not
    // entered in no_load either, so the later step follows only plugins taken out here.
    if (!row.loads) return;
    std::string reason = cannot_load_reason(report);
    if (reason.empty()) return;
    row.loads = false;
    row.state = ui::RowState::cannot_load;
    // These two belong to a row that waits for another plugin; here the cause is the plugin's own
    // DLLs.
    row.needed.clear();
    row.through.clear();
    row.reason = std::move(reason);
    // The empty entry marks the start of a chain. If the id is already there, emplace leaves the
    // first entry as it is.
    no_load.emplace(row.id, NoLoad{});
}

// Several rows can share an id, such as a folder plugin and one from a mod, so one loading row
// among them is enough.
bool loads_in(const ui::PluginsView& view, const std::string& id) {
    return std::any_of(view.rows.begin(), view.rows.end(),
                       [&](const ui::PluginRow& row) { return row.id == id && row.loads; });
}

// The loader fails a plugin whose required plugin failed: a row the plan loads that needs a
// plugin taken out above does not load either, and says so as the plan says it of a needed
// plugin that does not load.
void take_out_what_needs(ui::PluginsView& view, std::map<std::string, NoLoad>& no_load) {
    // Every pass that changes anything takes one more row out: the rows bound the passes.
    bool changed = !no_load.empty();
    // A row may need one further down the list, whose failure is found only later in the same
    // pass, so passes repeat until one changes nothing.
    for (std::size_t pass = 0; changed && pass < view.rows.size(); ++pass) {
        changed = false;
        for (ui::PluginRow& row : view.rows) {
            if (!row.loads) continue;
            for (const std::string& id : row.needs) {
                const auto found = no_load.find(id);
                // An id in no_load is no obstacle while another row with that id still loads,
                // since the need is then met.
                if (found == no_load.end() || loads_in(view, id)) continue;
                row.loads = false;
                row.state = ui::RowState::needs;
                row.reason.clear();
                // If the DLLs of C cannot load and B needs C, B gets needed C and an empty chain.
                // If A needs B, A gets needed C through B; and if D needs A, D gets needed C
                // through A, B.
                if (found->second.needed.empty()) {
                    row.needed = id;
                    row.through.clear();
                } else {
                    row.needed = found->second.needed;
                    row.through = {id};
                    row.through.insert(row.through.end(), found->second.through.begin(),
                                       found->second.through.end());
                }
                // Entering this row lets the rows that need it be found in turn, with the chain
                // already worked out.
                no_load.emplace(row.id, NoLoad{row.needed, row.through});
                changed = true;
                // The first failed need decides what the row says; the break leaves only the loop
                // over needs, and the next row follows.
                break;
            }
        }
    }
}

// Whether a mod plugin's report is that of its approved copy rather than the mod's folder.
bool report_is_copy(const ModPluginRow& plugin) {
    // Approval alone is not enough: while the copy is pending, or has no folder, the report cannot
    // be the copy's.
    return (plugin.state == ApprovalState::approved ||
            plugin.state == ApprovalState::update_pending) &&
           !plugin.copy_pending && !plugin.copy_folder_text.empty();
}

// Gives the manifest read from the mod's own folder, or null. An update's report is always taken
// first, and if it has no manifest the answer is null rather than the approved copy's. The pointer
// leads into the plugin.
const Manifest* mod_folder_manifest(const ModPluginRow& plugin) {
    if (plugin.update_report)
        return plugin.update_report->manifest ? &*plugin.update_report->manifest : nullptr;
    if (report_is_copy(plugin)) return nullptr;
    return plugin.report.manifest ? &*plugin.report.manifest : nullptr;
}

// The counterpart of the function above: it uses the main report only where that one refuses it,
// so the two never return the same manifest.
const Manifest* copy_manifest(const ModPluginRow& plugin) {
    if (!report_is_copy(plugin)) return nullptr;
    return plugin.report.manifest ? &*plugin.report.manifest : nullptr;
}

// The values as the manager shows them: what the file stores (a value that fails its
// declaration's check now included, so that it is neither hidden nor written over), else the
// default; with the file's notes, or why the file cannot be taken as it stands.
struct StoredSettings {
    // One value for each setting of the schema, in its order, so callers may index both lists
    // alike.
    std::vector<SettingValue> values;
    std::vector<std::string> notes;
    std::string problem;
};

StoredSettings read_stored_settings(const SettingsSchema& schema,
                                    const std::filesystem::path& path) {
    StoredSettings stored;
    std::string text;
    const FileRead state = read_text_file_state(path, text);
    PlayerSettingValues read;
    // A file in none of the states tested here, such as one that does not exist, is no problem:
    // every setting simply takes its default.
    if (state.state == FileReadState::read) {
        read = parse_setting_values(schema, text);
        if (!read.syntax_error.empty()) {
            stored.problem = read.syntax_error;
            // The syntax error is the one thing to report, so notes from the parse that failed are
            // dropped.
            read.notes.clear();
        }
    } else if (state.state == FileReadState::too_large) {
        stored.problem = "larger than 16 MB";
    } else if (state.state == FileReadState::unreadable) {
        stored.problem = "error " + std::to_string(state.error);
    }
    // An accepted value comes first, then a refused one, then the default. With three settings of
    // which the first is accepted, the second refused and the third not in the file, the result is
    // stored, stored, default. The size tests cover a file that was not parsed, where both lists
    // may be shorter than the schema.
    for (std::size_t i = 0; i < schema.settings.size(); ++i) {
        if (i < read.values.size() && read.values[i]) {
            stored.values.push_back(*read.values[i]);
        } else if (i < read.refused.size() && read.refused[i]) {
            stored.values.push_back(*read.refused[i]);
        } else {
            stored.values.push_back(schema.settings[i].default_value);
        }
    }
    stored.notes = std::move(read.notes);
    return stored;
}

}  // namespace

// The text is widened first because on Windows a path built from a narrow string is read in the
// system code page and not as UTF-8, which would garble other letters.
std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(wide_from_utf8(text));
}

std::string value_text(const SettingDecl& decl, const SettingValue& value) {
    return setting_value_text(decl, value);
}

// Translates a planned entry into what a row shows. The needed plugin and the chain are copied
// whatever the kind, but a reason is rendered only for a row that cannot load; the other states
// explain themselves.
PlanInfo plan_info(const PlannedPlugin& entry) {
    PlanInfo info;
    info.loads = entry.kind == PlanKind::loads;
    switch (entry.kind) {
        case PlanKind::loads:
            info.state = ui::RowState::loads;
            break;
        case PlanKind::off:
            info.state = ui::RowState::off;
            break;
        case PlanKind::needs:
            info.state = ui::RowState::needs;
            break;
        case PlanKind::not_installed:
            info.state = ui::RowState::needs_missing;
            break;
        case PlanKind::approval:
            info.state = ui::RowState::waits_for_approval;
            break;
        // Any kind without a case of its own counts as unable to load, and so gets a reason below.
        default:
            info.state = ui::RowState::cannot_load;
            break;
    }
    info.needed = entry.missing_id;
    info.through = entry.missing_chain;
    if (info.state == ui::RowState::cannot_load) {
        i18n::Message message =
            entry.reason.empty() ? i18n::literal_message(entry.reason_text) : entry.reason;
        // A plugin of a mod that cannot load says why through the inner reason.
        if (message.code == "from_mod" && message.args.size() == 3) {
            // The inner message lies inside the one being replaced, so it is copied out before the
            // assignment.
            i18n::Message inner = message.args[2];
            message = std::move(inner);
        }
        info.reason = i18n::render(message);
    }
    return info;
}

// Fills identity, switches, needs and modules from the manifest and the player's choices, and
// stores the manifest in the record. It must run before fill_row_settings, which relies on that
// manifest and on values_path. It leaves the row's loading state and its own "now" switches to the
// caller.
void fill_row_from_manifest(ui::PluginRow& row, PluginRecord& record, const Manifest& manifest,
                            const TrevnToml& trevn_toml, const PluginTranslator& translate) {
    const std::filesystem::path& folder = manifest.folder;
    row.id = manifest.id;
    row.name = translated_or(translate, folder, manifest.name, manifest.id);
    row.version = manifest.version.to_string();
    row.description = translated_or(translate, folder, manifest.description, {});
    row.changes_game = manifest.any_affects_gameplay();
    // Only the value 1 allows; any other value counts as not allowed.
    row.allows_ironman = manifest.allow_ironman == 1;
    row.allows_multiplayer = manifest.allow_multiplayer == 1;
    // The lists work in opposite ways: a plugin is on unless listed as disabled, but is let into
    // either mode only if listed there.
    row.next.on = !listed(trevn_toml.disabled_plugins, manifest.id);
    row.next.ironman = listed(trevn_toml.allow_ironman, manifest.id);
    row.next.multiplayer = listed(trevn_toml.allow_multiplayer, manifest.id);
    row.needs.clear();
    for (const Dependency& dependency : manifest.dependencies) {
        // Optional dependencies are left out, because take_out_what_needs would otherwise take the
        // row out for a plugin it can do without.
        if (!dependency.optional) row.needs.push_back(dependency.id);
    }
    row.modules.clear();
    for (const ModuleDecl& module : manifest.modules) {
        ui::ModuleRow module_row;
        module_row.id = module.id;
        module_row.name = translated_or(translate, folder, module.name, module.id);
        module_row.description = translated_or(translate, folder, module.description, {});
        module_row.group = translated_or(translate, folder, module.group, {});
        module_row.changes_game = module.affects_gameplay;
        module_row.on_by_default = module.default_on;
        module_row.allows_ironman = module.allow_ironman == 1;
        module_row.allows_multiplayer = module.allow_multiplayer == 1;
        const std::string key = module_key(manifest, module);
        // A module has a default of its own, so its switch is asked with that default rather than
        // read from the disabled list alone.
        module_row.next.on = trevn_toml.module_on(key, module.default_on);
        module_row.next.ironman = listed(trevn_toml.allow_ironman, key);
        module_row.next.multiplayer = listed(trevn_toml.allow_multiplayer, key);
        module_row.now = module_row.next;
        row.modules.push_back(std::move(module_row));
    }
    record.manifest = manifest;
    // The id becomes a folder name below the game folder: only an id the manifest reader
    // accepts, never a path of its own. Any other id leaves the row without settings.
    record.values_path.clear();
    if (is_plugin_id(manifest.id)) {
        // The path is still relative here; fill_row_settings puts the game folder in front of it.
        record.values_path = std::filesystem::path(L"trevn") / L"data" /
                             path_from_utf8(manifest.id) / L"settings.toml";
    }
}

// Loads the schema and the stored values and adds one setting row and one record value for each
// declaration. Call it once for a fresh row, after fill_row_from_manifest: both lists are appended
// to, so a second call would double them.
void fill_row_settings(ui::PluginRow& row, PluginRecord& record,
                       const std::filesystem::path& game_folder,
                       const PluginTranslator& translate) {
    if (record.values_path.empty() || !record.manifest) return;
    record.values_path = game_folder / record.values_path;
    const Manifest& manifest = *record.manifest;
    // By now values_path is complete, also for a plugin that declares no settings.
    if (manifest.settings.empty()) return;
    SettingsSchema schema =
        load_settings_schema(manifest.folder / path_from_utf8(manifest.settings));
    // On failure the record keeps no schema, which makes set_value refuse every edit and
    // reload_values do nothing.
    if (!schema.ok) {
        record.schema_error = schema.error;
        return;
    }
    StoredSettings stored = read_stored_settings(schema, record.values_path);
    record.value_problems = std::move(stored.notes);
    record.values_file_problem = std::move(stored.problem);
    const std::filesystem::path& folder = manifest.folder;
    for (std::size_t i = 0; i < schema.settings.size(); ++i) {
        const SettingDecl& decl = schema.settings[i];
        SettingValue value = stored.values[i];
        ui::SettingRow setting;
        setting.key = decl.name;
        setting.label = translated_or(translate, folder, decl.label, decl.name);
        setting.description = translated_or(translate, folder, decl.description, {});
        setting.section = translated_or(translate, folder, decl.group, {});
        setting.module = decl.module;
        setting.advanced = decl.advanced;
        setting.restart = decl.restart;
        setting.changes_game = setting_affects_gameplay(decl, manifest);
        setting.default_value = value_text(decl, decl.default_value);
        setting.value = value_text(decl, value);
        // With no record of the last start, a setting counts as unchanged; apply_last_start sets
        // this anew.
        setting.value_now = setting.value;
        row.settings.push_back(std::move(setting));
        record.values.push_back(std::move(value));
    }
    // Moved only now, because the loop above reads the declarations from it.
    record.schema = std::move(schema);
}

PluginRows build_plugin_rows(const std::filesystem::path& game_folder, const Diagnosis& diagnosis,
                             const std::vector<std::string>& standard_ids,
                             const PluginTranslator& translate) {
    PluginRows rows;
    const TrevnToml& trevn_toml = diagnosis.choices.trevn_toml;
    std::map<std::string, NoLoad> no_load;

    for (const FolderPluginCheck& check : diagnosis.folder_plugins) {
        ui::PluginRow row = new_row();
        PluginRecord record;
        record.id = check.name;
        const PlannedPlugin* planned = diagnosis.planned_folder_plugin(check);
        // A plugin may be missing from the plan, or be in it without a manifest, so both are
        // tested.
        if (planned && planned->manifest) {
            fill_row_from_manifest(row, record, *planned->manifest, trevn_toml, translate);
            record.standard = listed(standard_ids, planned->id);
            row.group = record.standard ? ui::RowGroup::standard : ui::RowGroup::yours;
            fill_row_settings(row, record, game_folder, translate);
        } else {
            // Without a manifest the player can still see and switch it.
            row.id = row.name = check.name;
            row.next.on = !listed(trevn_toml.disabled_plugins, check.name);
        }
        // The plan's result must be in the row before the check report is applied, since that step
        // acts only on a row that loads.
        if (planned) copy_plan_info(row, *planned);
        take_out_if_unloadable(row, check.report, no_load);
        row.now = row.next;
        rows.view.rows.push_back(std::move(row));
        rows.records.push_back(std::move(record));
    }

    for (const ModPluginRow& plugin : diagnosis.mod_plugins) {
        ui::PluginRow row = new_row();
        PluginRecord record;
        // This points into the diagnosis and is not a copy, so a new diagnosis leaves it dangling.
        record.mod_plugin = &plugin;
        row.group = ui::RowGroup::from_mods;
        const PlannedPlugin* planned = diagnosis.planned_mod_plugin(plugin);
        const Manifest* in_mod = mod_folder_manifest(plugin);
        // A copy is needed because its folder may be changed below while the diagnosis stays as it
        // is. The plan's manifest is preferred, then the one in the mod's folder, then the
        // approved copy's.
        std::optional<Manifest> manifest;
        if (planned && planned->manifest) {
            manifest = *planned->manifest;
        } else if (in_mod) {
            manifest = *in_mod;
        } else if (const Manifest* copy = copy_manifest(plugin)) {
            manifest = *copy;
        }
        if (manifest) {
            // The mod's own folder gives the translations and settings when it has a manifest.
            if (in_mod) manifest->folder = in_mod->folder;
            fill_row_from_manifest(row, record, *manifest, trevn_toml, translate);
            fill_row_settings(row, record, game_folder, translate);
        } else {
            row.id = row.name = plugin.id;
            row.next.on = !listed(trevn_toml.disabled_plugins, plugin.id);
        }
        // This must follow the fill from the manifest, which sets a version too. With 1.2 approved
        // and 1.3 in the mod, the row shows version 1.2, which is the one that loads, and 1.3 as
        // the update.
        if (plugin.state == ApprovalState::update_pending) {
            row.version = plugin.approved_version;
            row.update_version = plugin.version;
        } else {
            row.version = plugin.version;
        }
        // A stored hash alone does not count: a plugin whose state is pending is shown as not
        // approved even if it has one.
        row.approved_next = row.approved_now =
            !plugin.approved_hash.empty() && plugin.state != ApprovalState::pending;
        if (planned) {
            copy_plan_info(row, *planned);
            // The report is that of the folder the plugin loads from.
            take_out_if_unloadable(row, plugin.report, no_load);
        } else {
            // A mod plugin outside the plan has no planned reason, so its approval status gives
            // the explanation.
            row.loads = false;
            row.state = ui::RowState::cannot_load;
            row.reason = plugin.status_message.empty() ? plugin.status_text
                                                       : i18n::render(plugin.status_message);
        }
        row.now = row.next;
        rows.view.rows.push_back(std::move(row));
        rows.records.push_back(std::move(record));
    }
    // Only when all rows exist can needs be followed, because a row may need one that was added
    // after it.
    take_out_what_needs(rows.view, no_load);
    return rows;
}

// Sets the "now" side of each row, module and setting from the last start and leaves "next" alone,
// so the view can compare the two. The recorded lists go into a TrevnToml so that module_on
// applies the same rule to them as to the current choices.
void apply_last_start(ui::PluginsView& view, const std::vector<PluginRecord>& records,
                      const LastStartRecord& last_start) {
    TrevnToml used;
    used.disabled_plugins = last_start.disabled_plugins;
    used.allow_ironman = last_start.allow_ironman;
    used.allow_multiplayer = last_start.allow_multiplayer;
    used.enabled_modules = last_start.enabled_modules;
    used.disabled_modules = last_start.disabled_modules;

    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        ui::PluginRow& row = view.rows[i];
        row.now.on = !listed(used.disabled_plugins, row.id);
        row.now.ironman = listed(used.allow_ironman, row.id);
        row.now.multiplayer = listed(used.allow_multiplayer, row.id);
        if (row.group == ui::RowGroup::from_mods) {
            // The mod is compared too where the record is known, since two mods can bring the same
            // id and only one of them may have been approved. Without a record the id alone
            // decides.
            const ModPluginRow* plugin = i < records.size() ? records[i].mod_plugin : nullptr;
            row.approved_now =
                std::any_of(last_start.approvals.begin(), last_start.approvals.end(),
                            [&](const LastStartApproval& approval) {
                                return approval.id == row.id &&
                                       (plugin == nullptr || approval.mod == plugin->mod);
                            });
        }
        for (ui::ModuleRow& module : row.modules) {
            // Plugin id and module id are joined with a dot: plugin "abc" with module "fast" gives
            // "abc.fast".
            const std::string key = row.id + "." + module.id;
            module.now.on = used.module_on(key, module.on_by_default);
            module.now.ironman = listed(used.allow_ironman, key);
            module.now.multiplayer = listed(used.allow_multiplayer, key);
        }
        const auto recorded = last_start.settings.find(row.id);
        for (ui::SettingRow& setting : row.settings) {
            // The current value stands in for one that was not recorded, so such a setting does
            // not show up as changed.
            setting.value_now = setting.value;
            if (recorded == last_start.settings.end()) continue;
            const auto value = recorded->second.find(setting.key);
            if (value != recorded->second.end()) setting.value_now = value->second;
        }
    }
}

// Takes an edit into the values in memory; it does not write the file. An edit that changes
// nothing also succeeds, and on failure the values in force stay and error says why.
bool PluginRecord::set_value(const ui::Edit& edit, std::string& error) {
    if (!schema) {
        error = i18n::tr("the plugin has no settings");
        return false;
    }
    const auto& settings = schema->settings;
    const auto found = std::find_if(settings.begin(), settings.end(),
                                    [&](const SettingDecl& decl) { return decl.name == edit.key; });
    if (found == settings.end()) {
        error = i18n::format("no setting {0}", {edit.key});
        return false;
    }
    const auto index = static_cast<std::size_t>(found - settings.begin());
    // The list may be shorter than the schema, so it is filled up with defaults before it is
    // indexed.
    if (values.size() < settings.size()) {
        for (std::size_t i = values.size(); i < settings.size(); ++i) {
            values.push_back(settings[i].default_value);
        }
    }
    // The default is taken from the declaration without parsing, so going back to it does not
    // depend on the checks below.
    if (edit.value == value_text(*found, found->default_value)) {
        values[index] = found->default_value;
        return true;
    }
    // An unchanged value is accepted before any check, because the stored one may be a value its
    // declaration refuses and would fail the parse.
    if (edit.value == value_text(*found, values[index])) return true;
    // The value text is read as the values file would hold it, with the same checks.
    const std::string line = toml_quote(edit.key) + " = " + edit.value + "\n";
    // The value text goes in unquoted, so the edit must already hold it in TOML form. Key size
    // with value 3 makes a file of one line, and only the result at this setting's index matters.
    const PlayerSettingValues parsed = parse_setting_values(*schema, line);
    // A value that is refused leaves this entry empty, so it falls through to the error.
    if (index < parsed.values.size() && parsed.values[index]) {
        values[index] = *parsed.values[index];
        return true;
    }
    error = i18n::format("unknown value {0} for {1}", {edit.value, edit.key});
    return false;
}

// Reads the file again and replaces the record's values, notes and problem, dropping edits held
// only in memory. The row's value_now is left alone, as it belongs to the last start.
void PluginRecord::reload_values(ui::PluginRow& row) {
    if (!schema) return;
    StoredSettings stored = read_stored_settings(*schema, values_path);
    value_problems = std::move(stored.notes);
    values_file_problem = std::move(stored.problem);
    values = std::move(stored.values);
    // Both bounds are needed: the schema and the row's settings are separate lists, and the row
    // may hold fewer.
    for (std::size_t i = 0; i < schema->settings.size() && i < row.settings.size(); ++i) {
        row.settings[i].value = value_text(schema->settings[i], values[i]);
    }
}

}  // namespace trevn::manager
