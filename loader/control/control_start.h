#pragma once
// The control service's part of start-up: the control state built from what start-up
// prepared, with the plugins' translations in the player's language, and the service
// registered before any plugin loads.
#include <filesystem>
#include <string>

#include "core/formats/translations.h"
#include "core/plan/start_plan.h"
#include "loader/plugin_manager.h"
#include "loader/startup.h"

namespace trevn {

// The plugin's translations/<code>.toml; a file that is there but cannot be used is logged
// as a warning naming the plugin and the file.
TranslationsResult plugin_translations_for_start(const std::string& code,
                                                 const std::filesystem::path& folder,
                                                 const std::string& plugin_id);

// Builds the control state into the state record and registers trevn.control.
void start_control_service(LoaderState& state, const StartPlan& plan,
                           const std::string& language_code);

}  // namespace trevn
