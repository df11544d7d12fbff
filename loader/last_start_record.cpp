#include "loader/last_start_record.h"

#include <map>
#include <string>

#include "core/formats/files.h"
#include "core/formats/player_settings.h"
#include "core/formats/setting_value.h"
#include "core/plan/trust_toml.h"
#include "loader/log.h"

namespace trevn {
namespace {

std::map<std::string, std::string> saved_settings(const SettingsSchema& schema,
                                                  const std::filesystem::path& trevn_folder,
                                                  const std::string& id) {
    const PlayerSettingValues saved =
        load_setting_values(schema, plugin_data_folder(trevn_folder, id) / L"settings.toml");
    std::map<std::string, std::string> texts;
    // The values are stored by their declaration's position.
    for (std::size_t position = 0; position < schema.settings.size(); ++position) {
        const SettingDecl& decl = schema.settings[position];
        const bool in_file = position < saved.values.size() && saved.values[position];
        texts[decl.name] =
            setting_value_text(decl, in_file ? *saved.values[position] : decl.default_value);
    }
    return texts;
}

}  // namespace

LastStart last_start_record(const StartPlan& plan, const PlayerChoices& choices,
                            const PluginInventory& inventory) {
    LastStart record;
    record.trevn_version = kLoaderVersion;
    record.written = utc_now_text();
    record.safe_mode = plan.safe_mode;
    // The player's lists as this start read them: the plan's copy also holds the switches of
    // retired settings moved at this start, which the player never set. disabled_plugins is
    // the plan's, as the plan took it over.
    record.disabled_plugins = plan.trevn_toml.disabled_plugins;
    record.allow_ironman = choices.trevn_toml.allow_ironman;
    record.allow_multiplayer = choices.trevn_toml.allow_multiplayer;
    record.enabled_modules = choices.trevn_toml.enabled_modules;
    record.disabled_modules = choices.trevn_toml.disabled_modules;
    for (const Approval& approval : choices.trust.approvals) {
        record.approvals.push_back({approval.id, approval.mod, approval.version, approval.hash});
    }
    for (const PlannedPlugin& planned : plan.load) {
        const PluginEntry* entry = source_of(inventory, plan, planned);
        if (entry == nullptr || !entry->settings || entry->settings->settings.empty()) continue;
        record.settings[planned.id] =
            saved_settings(*entry->settings, inventory.trevn_folder, planned.id);
    }
    return record;
}

void write_last_start(LoaderState& state, const LastStart& record) {
    state.last_start_text = last_start_text(record);
    std::string error;
    if (!write_or_remove_file(loader_data_folder(state) / L"last-start.toml", state.last_start_text,
                              error)) {
        log_warning("cannot write data/trevn/last-start.toml: " + error);
        state.last_start_text.clear();
    }
}

}  // namespace trevn
