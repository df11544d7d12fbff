#pragma once
// The manager's rows of the Plugins tab, built from the diagnosis of its game folder, the
// plugins' manifests, settings declarations and translations, and the player's values files;
// beside each row, the record of what the manager needs later to change it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/setting_value.h"
#include "core/formats/settings_schema.h"
#include "core/formats/trevn_toml.h"
#include "core/plan/start_plan.h"
#include "manager/environment/diagnosis.h"
#include "ui/plugins_model.h"

namespace trevn::manager {

// One per row of the view, at the same index.
struct PluginRecord {
    std::string id;                            // the folder's name; empty for a mod's plugin
    const ModPluginRow* mod_plugin = nullptr;  // into the diagnosis the rows were built from
    std::optional<Manifest> manifest;
    bool standard = false;
    std::optional<SettingsSchema> schema;
    std::vector<SettingValue> values;   // by setting index; the default where none is stored
    std::filesystem::path values_path;  // <game>/trevn/data/<plugin id>/settings.toml
    std::string schema_error;
    std::vector<std::string> value_problems;
    // Why the values file cannot be taken as it stands (it cannot be read, is too large or is
    // not TOML); empty when it reads or is missing. While it is set the settings show their
    // defaults, no edit of them is taken, and the file is never written over: the player's
    // values in it are only out of reach, not gone.
    std::string values_file_problem;

    // Stores the value of a setting edit in `values`; false with the player's text when the
    // plugin has no such setting or the value is not one it takes.
    bool set_value(const ui::Edit& edit, std::string& error);
    // Reads the values file again and refreshes `values`, `value_problems`,
    // `values_file_problem` and the row's values for the next start; the values in effect stay.
    void reload_values(ui::PluginRow& row);
};

// The part of a row that its plan entry gives.
struct PlanInfo {
    bool loads = false;
    std::int32_t state = ui::RowState::loads;
    std::string needed;
    std::vector<std::string> through;
    std::string reason;
};

// (plugin folder, English text) -> the plugin's own translation, or the English text.
using PluginTranslator =
    std::function<std::string(const std::filesystem::path& folder, const std::string& english)>;

struct PluginRows {
    ui::PluginsView view;
    std::vector<PluginRecord> records;
};

// The plugins folder first, then the plugins of enabled mods, in the diagnosis's order.
PluginRows build_plugin_rows(const std::filesystem::path& game_folder, const Diagnosis& diagnosis,
                             const std::vector<std::string>& standard_ids,
                             const PluginTranslator& translate);
void fill_row_from_manifest(ui::PluginRow& row, PluginRecord& record, const Manifest& manifest,
                            const TrevnToml& trevn_toml, const PluginTranslator& translate);
void fill_row_settings(ui::PluginRow& row, PluginRecord& record,
                       const std::filesystem::path& game_folder, const PluginTranslator& translate);
PlanInfo plan_info(const PlannedPlugin& entry);

// The in-effect side of the rows from what the last start used.
void apply_last_start(ui::PluginsView& view, const std::vector<PluginRecord>& records,
                      const LastStartRecord& last_start);

// The value as the values file writes it.
std::string value_text(const SettingDecl& decl, const SettingValue& value);
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace trevn::manager
