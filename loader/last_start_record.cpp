#include "loader/last_start_record.h"

#include <map>
#include <string>

#include "core/formats/files.h"
#include "core/formats/setting_value.h"
#include "core/plan/trust_toml.h"
#include "loader/log.h"

namespace trevn {

LastStart last_start_record(const StartPlan& plan, const PlayerChoices& choices,
                            const PluginManager& manager) {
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
    // The plugins the plan loads are the manager's first records.
    for (uint64_t i = 0; i < manager.load_count(); ++i) {
        const LoadedPlugin& plugin = *manager.records()[i];
        const PluginSettings& settings = plugin.settings;
        if (settings.size() == 0) continue;
        std::map<std::string, std::string>& texts = record.settings[plugin.manifest.id];
        // A setting's id is its position among the declarations.
        const std::vector<SettingDecl>& declared = settings.schema().settings;
        for (size_t id = 0; id < declared.size(); ++id) {
            if (const std::optional<SettingValue> saved =
                    settings.saved_value(static_cast<TrevnSetting>(id))) {
                texts[declared[id].name] = setting_value_text(declared[id], *saved);
            }
        }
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
