// The manager's host of the Plugins tab: switches into the lists of trevn.toml, setting
// values into the plugins' values files, plugin folders removed, and the rows rebuilt from
// each new snapshot with what the last start used carried over.
#include "manager/plugins/plugins_host.h"

#include <imgui.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/formats/files.h"
#include "core/formats/player_settings.h"
#include "manager/environment/manager_edits.h"
#include "manager/install/game_paths.h"
#include "manager/install/plugin_zip.h"
#include "manager/plugins/plugins_page.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

bool access_refused(const std::string& error) {
    return error.find("error 5)") != std::string::npos;
}

// The values file as the player knows it, below the game folder.
std::string values_file_name(const PluginRecord& record, const std::wstring& game_folder) {
    return generic_path_text(record.values_path.lexically_relative(game_folder));
}

// The default of a module of the plugin: from the first row of that id that declares it;
// a module no row declares counts as on by default.
bool module_on_by_default(const ui::PluginsView& view, const std::string& plugin,
                          const std::string& module) {
    for (const ui::PluginRow& row : view.rows) {
        if (row.id != plugin) continue;
        if (const ui::ModuleRow* found = ui::find_module(row, module)) return found->on_by_default;
    }
    return true;
}

// One switch edit as changes of the lists of trevn.toml; false with the editor's error.
bool write_switch(const std::filesystem::path& toml, const ui::PluginsView& view,
                  const ui::Edit& edit, std::string& error) {
    const std::string target = edit_target(edit);
    if (edit.scope == 1) return write_module_switch(toml, "allow_ironman", target, edit.on, error);
    if (edit.scope == 2) {
        return write_module_switch(toml, "allow_multiplayer", target, edit.on, error);
    }
    if (edit.module.empty()) {
        return write_module_switch(toml, "disabled_plugins", edit.plugin, !edit.on, error);
    }
    const bool on_by_default = module_on_by_default(view, edit.plugin, edit.module);
    if (edit.on) {
        if (!write_module_switch(toml, "disabled_modules", target, false, error)) return false;
        return on_by_default || write_module_switch(toml, "enabled_modules", target, true, error);
    }
    return on_by_default ? write_module_switch(toml, "disabled_modules", target, true, error)
                         : write_module_switch(toml, "enabled_modules", target, false, error);
}

}  // namespace

// The host's operations.

bool ManagerApp::PluginsHost::read_only() {
    return app_->changes_locked();
}

void ManagerApp::PluginsHost::apply_edits(const std::vector<ui::Edit>& edits,
                                          ui::OnRefusal on_refusal) {
    app_->apply_plugin_edits(edits, on_refusal);
}

bool ManagerApp::PluginsHost::can_switch(std::size_t row) {
    return row < app_->plugin_records.size() && app_->plugin_records[row].manifest.has_value();
}

std::string ManagerApp::PluginsHost::switch_lock_reason(std::size_t) {
    return {};
}

void ManagerApp::PluginsHost::edit_setting(std::size_t row, std::size_t setting, bool) {
    app_->draw_setting_editor(row, setting);
}

std::string ManagerApp::PluginsHost::value_text(std::size_t row, std::size_t setting,
                                                const std::string& value) {
    if (row >= app_->plugin_records.size()) return value;
    const PluginRecord& record = app_->plugin_records[row];
    if (!record.schema || setting >= record.schema->settings.size()) return value;
    const SettingDecl& decl = record.schema->settings[setting];
    // An option's label is the plugin's text: shown in its translation, as the editor shows it.
    const auto shown = [&](const SettingValue& stored) {
        std::string text = value_display_text(decl, stored);
        if (decl.type != SettingType::Enum || !record.manifest) return text;
        return app_->plugin_text(record.manifest->folder.wstring(), text);
    };
    if (value == manager::value_text(decl, decl.default_value)) return shown(decl.default_value);
    if (setting < record.values.size() &&
        value == manager::value_text(decl, record.values[setting])) {
        return shown(record.values[setting]);
    }
    return value;
}

bool ManagerApp::PluginsHost::in_game() {
    return false;
}

bool ManagerApp::PluginsHost::has_header_actions(std::size_t row) {
    if (!app_->plugins_view || row >= app_->plugin_records.size()) return false;
    const PluginRecord& record = app_->plugin_records[row];
    if (app_->plugins_view->rows[row].group != ui::RowGroup::yours || record.id.empty()) {
        return false;
    }
    // A standard plugin whose manifest does not read sits among the player's own: its folder
    // name still says what it is.
    if (record.standard) return false;
    if (!app_->package) return true;
    const std::vector<std::string>& standard = app_->package->plugins;
    return std::find(standard.begin(), standard.end(), record.id) == standard.end();
}

float ManagerApp::PluginsHost::header_actions_width(std::size_t) {
    return ImGui::CalcTextSize(i18n::tr("Remove...")).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

void ManagerApp::PluginsHost::draw_header_actions(std::size_t row) {
    if (row >= app_->plugin_records.size()) return;
    const std::string caption = std::string(i18n::tr("Remove...")) + "###remove";
    if (ImGui::Button(caption.c_str())) app_->ask_remove(app_->plugin_records[row].id);
}

void ManagerApp::PluginsHost::draw_facts(std::size_t row) {
    app_->draw_plugin_facts(row);
}

void ManagerApp::PluginsHost::draw_notes(std::size_t row) {
    app_->draw_plugin_notes(row);
}

bool ManagerApp::PluginsHost::show_empty_group(int group) {
    if (group != ui::RowGroup::from_mods) return false;
    const Diagnosis* diagnosis = app_->usable_diagnosis();
    if (diagnosis == nullptr) return true;
    const Playset& playset = diagnosis->inventory.playset;
    return !(playset.has_dlc_load && playset.mods.empty());
}

void ManagerApp::PluginsHost::draw_group_note(int group, const ui::GroupCounts&) {
    if (group == ui::RowGroup::from_mods) app_->draw_playset_note();
}

// The application's side.

const Diagnosis* ManagerApp::usable_diagnosis() const {
    if (!snapshot || !snapshot->diagnosis) return nullptr;
    const Diagnosis& diagnosis = *snapshot->diagnosis;
    // A diagnosis that stopped before it could hash eu4.exe holds only its failure.
    if (diagnosis.status == DiagnosisStatus::failed && diagnosis.exe_sha256.empty()) return nullptr;
    return &diagnosis;
}

void ManagerApp::apply_plugin_edits(const std::vector<ui::Edit>& edits, ui::OnRefusal on_refusal) {
    if (edits.empty() || !plugins_view || changes_locked()) return;
    const std::filesystem::path toml =
        std::filesystem::path(game_folder) / L"trevn" / L"trevn.toml";
    const Diagnosis* diagnosis = usable_diagnosis();
    std::set<std::string> retired_handled;
    std::vector<std::size_t> to_save;
    // The values of a row before its first setting edit: a values file that cannot be written
    // leaves the record as the file is.
    std::map<std::size_t, std::vector<SettingValue>> before;
    bool refresh_needed = false;
    bool reported = false;

    for (const ui::Edit& edit : edits) {
        const std::size_t index = ui::index_by_id(*plugins_view, edit.plugin);
        if (index == ui::npos || index >= plugin_records.size()) continue;
        std::string error;
        bool done = false;
        if (edit.kind == ui::EditKind::switch_) {
            if (diagnosis != nullptr && retired_handled.insert(edit.plugin).second) {
                bool stop = false;
                for (const RetiredMove& move : diagnosis->plan.retired_moves) {
                    if (move.id != edit.plugin) continue;
                    refresh_needed = true;
                    // Like the install plans, no write goes through a folder that is a link.
                    std::string link;
                    for (const std::filesystem::path& written :
                         {move.values_path, toml, retired_moved_path(toml.parent_path())}) {
                        if (link.empty()) link = link_refusal_for(game_folder, written);
                    }
                    if (!link.empty()) {
                        show_failure(i18n::tr("The settings were not saved"), link, false);
                        stop = true;
                        break;
                    }
                    bool written = true;
                    bool complete = true;
                    const std::vector<LogNote> notes = move_retired_settings(
                        move.manifest, move.schema, move.values_path, toml, &written, &complete);
                    if (complete) continue;
                    const auto failure = std::find_if(
                        notes.begin(), notes.end(),
                        [](const LogNote& note) { return note.level >= kNoteWarning; });
                    if (failure == notes.end()) continue;
                    show_failure(written ? i18n::tr("The settings were not saved")
                                         : i18n::tr("trevn.toml was not changed"),
                                 failure->text, false);
                    stop = true;
                    break;
                }
                if (stop) break;
            }
            refresh_needed = true;
            error = link_refusal_for(game_folder, toml);
            done = error.empty() && write_switch(toml, *plugins_view, edit, error);
            // The rows show the switch as written until the refresh reads the file again, so
            // that a click before then starts from it.
            if (done) ui::show_edit(*plugins_view, edit);
        } else if (!plugin_records[index].values_file_problem.empty()) {
            // Its file is out of reach: nothing may be written over it.
            error = values_file_notice(plugin_records[index]);
        } else {
            PluginRecord& record = plugin_records[index];
            before.try_emplace(index, record.values);
            done = record.set_value(edit, error);
            setting_buffers.erase(edit.plugin + "/" + edit.key);
            if (done && std::find(to_save.begin(), to_save.end(), index) == to_save.end()) {
                to_save.push_back(index);
            }
        }
        if (done) continue;
        if (!reported) {
            reported = true;
            show_failure(edit.kind == ui::EditKind::setting
                             ? i18n::tr("The settings were not saved")
                             : i18n::tr("trevn.toml was not changed"),
                         error, access_refused(error));
        }
        if (on_refusal == ui::OnRefusal::stop_at_first) break;
    }

    for (const std::size_t index : to_save) {
        if (!save_plugin_settings(index)) plugin_records[index].values = before[index];
    }
    if (refresh_needed) refresh();
}

bool ManagerApp::save_plugin_settings(std::size_t row) {
    if (!plugins_view || row >= plugin_records.size() || row >= plugins_view->rows.size()) {
        return false;
    }
    PluginRecord& record = plugin_records[row];
    if (!record.schema) return false;
    if (!record.values_file_problem.empty()) {
        show_failure(i18n::tr("The settings were not saved"), values_file_notice(record), false);
        return false;
    }
    const std::vector<SettingDecl>& settings = record.schema->settings;
    ui::PluginRow& view_row = plugins_view->rows[row];
    for (std::size_t i = 0; i < settings.size() && i < record.values.size(); ++i) {
        const std::string problem = check_setting_value(settings[i], record.values[i]);
        if (problem.empty()) continue;
        const std::string& label =
            i < view_row.settings.size() ? view_row.settings[i].label : settings[i].name;
        show_message(i18n::tr("Not saved"), label + i18n::tr(": ") + problem);
        return false;
    }
    std::string error = link_refusal_for(game_folder, record.values_path);
    if (!error.empty() ||
        !save_setting_value(*record.schema, record.values, record.values_path, error)) {
        show_failure(i18n::tr("The settings were not saved"), error, access_refused(error));
        return false;
    }
    record.value_problems.clear();
    for (std::size_t i = 0; i < settings.size() && i < view_row.settings.size(); ++i) {
        if (i < record.values.size()) {
            view_row.settings[i].value = manager::value_text(settings[i], record.values[i]);
        }
    }
    // The rows of one id share one values file.
    for (std::size_t other = 0; other < plugins_view->rows.size(); ++other) {
        if (other == row || other >= plugin_records.size()) continue;
        if (plugins_view->rows[other].id != view_row.id) continue;
        plugin_records[other].reload_values(plugins_view->rows[other]);
    }
    return true;
}

void ManagerApp::ask_remove(const std::string& folder) {
    ui::Confirm confirm;
    confirm.title = i18n::tr("Remove the plugin");
    confirm.button = i18n::tr("Remove");
    confirm.lines.push_back(
        i18n::format("Remove the folder {0}? Its settings and data in trevn/data stay.",
                     {"trevn/plugins/" + folder}));
    confirm.action = [this, folder] { remove_plugin_folder(folder); };
    plugins_tab.open_confirm(std::move(confirm));
}

std::string ManagerApp::values_file_notice(const PluginRecord& record) const {
    return i18n::format(
        "Trevn cannot use {0} ({1}). The settings show their defaults and cannot be changed here "
        "until the file reads again or you reset them; the file is not written over.",
        {values_file_name(record, game_folder), record.values_file_problem});
}

void ManagerApp::ask_reset_values_file(std::size_t row) {
    if (!plugins_view || row >= plugin_records.size() || row >= plugins_view->rows.size()) return;
    const PluginRecord& record = plugin_records[row];
    const ui::PluginRow& view_row = plugins_view->rows[row];
    ui::Confirm confirm;
    confirm.title = i18n::format("Reset the settings of {0}", {view_row.name});
    confirm.button = i18n::tr("Reset");
    confirm.lines.push_back(i18n::format("{0} is removed with the values in it.",
                                         {values_file_name(record, game_folder)}));
    confirm.action = [this, plugin = view_row.id, path = record.values_path] {
        reset_values_file(plugin, path);
    };
    plugins_tab.open_confirm(std::move(confirm));
}

void ManagerApp::reset_values_file(const std::string& plugin, const std::filesystem::path& path) {
    if (game_started_meanwhile()) return;
    std::string error = link_refusal_for(game_folder, path);
    if (!error.empty() || !write_or_remove_file(path, {}, error)) {
        show_failure(i18n::tr("The settings were not saved"), error, access_refused(error));
    }
    if (!plugins_view) return;
    for (std::size_t i = 0; i < plugins_view->rows.size() && i < plugin_records.size(); ++i) {
        if (plugins_view->rows[i].id == plugin)
            plugin_records[i].reload_values(plugins_view->rows[i]);
    }
}

void ManagerApp::remove_plugin_folder(const std::string& folder) {
    // The flag may be a second and a half old: the folder is not taken from a running game.
    if (game_started_meanwhile()) return;
    std::string error;
    const std::vector<std::string> standard =
        package ? package->plugins : std::vector<std::string>{};
    if (!remove_plugin(std::filesystem::path(game_folder), folder, standard, error)) {
        show_failure(i18n::tr("The plugin was not removed"), error, false);
    }
    refresh();
}

void ManagerApp::rebuild_plugins() {
    std::optional<ui::PluginsView> old_view = std::move(plugins_view);
    plugins_view.reset();
    plugin_records.clear();
    setting_buffers.clear();
    if (!snapshot || !snapshot->diagnosis || !package) return;
    const Diagnosis* diagnosis = usable_diagnosis();
    if (diagnosis == nullptr) return;

    const PluginTranslator translate = [this](const std::filesystem::path& folder,
                                              const std::string& english) {
        return plugin_text(folder.wstring(), english);
    };
    PluginRows rows = build_plugin_rows(std::filesystem::path(game_folder), *diagnosis,
                                        package->plugins, translate);
    if (snapshot->last_start) {
        apply_last_start(rows.view, rows.records, *snapshot->last_start);
    } else if (old_view) {
        // Without a record of the last start, what was in effect before still is.
        for (std::size_t i = 0; i < rows.view.rows.size(); ++i) {
            const std::size_t found = ui::find_row(*old_view, ui::row_key(rows.view, i));
            if (found == ui::npos) continue;
            const ui::PluginRow& old_row = old_view->rows[found];
            ui::PluginRow& row = rows.view.rows[i];
            row.now = old_row.now;
            row.approved_now = old_row.approved_now;
            for (ui::ModuleRow& module : row.modules) {
                if (const ui::ModuleRow* old_module = ui::find_module(old_row, module.id)) {
                    module.now = old_module->now;
                }
            }
            for (ui::SettingRow& setting : row.settings) {
                const auto old_setting =
                    std::find_if(old_row.settings.begin(), old_row.settings.end(),
                                 [&](const ui::SettingRow& s) { return s.key == setting.key; });
                if (old_setting != old_row.settings.end())
                    setting.value_now = old_setting->value_now;
            }
        }
    }
    plugins_view = std::move(rows.view);
    plugin_records = std::move(rows.records);
}

void ManagerApp::settle_pending_changes() {
    if (!plugins_view) return;
    for (ui::PluginRow& row : plugins_view->rows) {
        row.now = row.next;
        row.approved_now = row.approved_next;
        for (ui::ModuleRow& module : row.modules) module.now = module.next;
        for (ui::SettingRow& setting : row.settings) setting.value_now = setting.value;
    }
}

}  // namespace trevn::manager
