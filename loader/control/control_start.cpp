/*
 * Gathers what start-up already knows into one prepared record, adds the translation tables,
 * builds the control state from it and then registers the service's table of functions.
 * Translations are read from each plugin's folder, and a file that fails to load costs only a
 * warning, so those texts stay in English. The state has to exist before the registration, because
 * the service's functions work on it.
 */
#include "loader/control/control_start.h"

#include <memory>
#include <utility>

#include "loader/control/control_api.h"
#include "loader/control/control_state.h"
#include "loader/log.h"

namespace trevn {
namespace {

// Copies the texts into a map that can be searched with a string view, so the loaded result can be
// dropped afterwards.
TranslationTable table_of(const PluginTranslations& translations) {
    return TranslationTable(translations.texts.begin(), translations.texts.end());
}

}  // namespace

TranslationsResult plugin_translations_for_start(const std::string& code,
                                                 const std::filesystem::path& folder,
                                                 const std::string& plugin_id) {
    TranslationsResult result = load_plugin_translations(folder, code);
    if (!result.error.empty()) {
        const std::string line = result.line != 0 ? ":" + std::to_string(result.line) : "";
        log_warning(plugin_id + ": translations/" + code + ".toml" + line +
                    " ignored: " + result.error);
    }
    return result;
}

void start_control_service(LoaderState& state, const StartPlan& plan,
                           const std::string& language_code) {
    PreparedControlState prepared;
    prepared.loader_folder = state.loader_folder;
    prepared.loader_version = kLoaderVersion;
    prepared.game_build = state.known_build != nullptr ? state.known_build->id : nullptr;
    // Plain pointers into the loader state, as are the gate, the preparation and the inventory
    // below: the loader state keeps ownership and must outlive the control state.
    prepared.plugin_manager = state.plugin_manager.get();
    prepared.session_gate = state.session_gate.get();
    prepared.disabled_plugins = plan.trevn_toml.disabled_plugins;
    prepared.allow_ironman = plan.trevn_toml.allow_ironman;
    prepared.allow_multiplayer = plan.trevn_toml.allow_multiplayer;
    prepared.enabled_modules = plan.trevn_toml.enabled_modules;
    prepared.disabled_modules = plan.trevn_toml.disabled_modules;
    prepared.last_start_text = state.last_start_text;
    prepared.safe_mode = state.unfinished.safe_mode;
    prepared.unfinished_starts = state.unfinished.count;
    if (!state.crash_reports.empty()) prepared.newest_crash_name = state.crash_reports.front();
    prepared.preparation = &state.control_preparation;
    prepared.language = language_code;
    prepared.inventory = state.inventory.get();

    // English is every plugin's own language.
    if (language_code != "en") {
        if (state.plugin_manager) {
            for (const auto& record : state.plugin_manager->records()) {
                // Without a manifest there is no reliable id to file a table under.
                if (!record->has_manifest) continue;
                const TranslationsResult result = plugin_translations_for_start(
                    language_code, record->plugin_folder, record->manifest.id);
                if (result.translations) {
                    prepared.plugin_translations.emplace(record->manifest.id,
                                                         table_of(*result.translations));
                }
            }
        }
        const std::vector<ModPlugin>& mod_plugins = state.control_preparation.mod_plugins;
        for (size_t i = 0; i < mod_plugins.size(); ++i) {
            if (!mod_plugins[i].manifest) continue;
            const TranslationsResult result = plugin_translations_for_start(
                language_code, mod_plugins[i].folder, mod_plugins[i].id);
            if (result.translations) {
                // The key is the position in mod_plugins, which translate_mod_plugin is later
                // asked with. Skipped entries keep their number: if only the first and third have
                // tables, the keys are 0 and 2.
                prepared.mod_plugin_translations.emplace(static_cast<uint32_t>(i),
                                                         table_of(*result.translations));
            }
        }
    }

    state.control_state = std::make_unique<ControlState>(std::move(prepared));
    // A failed registration is only logged; the control state stays in place and start-up goes on.
    if (state.services.add("trevn", "trevn.control", TREVN_CONTROL_VERSION, control_api_table()) !=
        TREVN_OK) {
        log_warning("cannot register trevn.control");
    }
}

}  // namespace trevn
