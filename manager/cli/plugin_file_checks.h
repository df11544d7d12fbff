#pragma once
// The check of one plugin folder's files as the core's folder reading saw them: what the
// loader does not check itself but plugin authors need to know.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/settings_schema.h"
#include "core/image/game_image.h"
#include "core/plan/plugin_folder.h"
#include "manager/cli/check_report.h"

namespace trevn::cli {

// The report of the folder's files: the loader's reason to skip and its problems, whether the
// declaration generators accept every name, symbols.lock (or, with `image`, the executable's
// checks of the symbols), module and setting lint, the version rule and translations. `image`
// is the executable the folder was read against, or null.
CheckReport check_plugin_files(const PluginEntry& entry, const CheckOptions& options,
                               const GameImage* image);

// A warning when the folder holds a settings.toml that plugin.toml does not name: the loader
// reads only the file the manifest names.
void check_unnamed_settings(const Manifest& manifest, const std::filesystem::path& folder,
                            std::vector<CheckProblem>& warnings);

// Stops the check for a file that could not be read ("cannot read " and its path text).
CheckReport fail_unreadable(CheckReport report, const PluginEntry& entry,
                            const std::string& file_path_text);

// Appends the folder reading's problems, each file named under the folder.
void add_entry_problems(CheckReport& report, const PluginEntry& entry,
                        const std::filesystem::path& folder);

// The warning for [[modules]] under a `trevn` requirement that admits releases before 1.22.0;
// empty when there is none to give.
std::string modules_version_warning(const PluginEntry& entry);

// The first key the manifest or the settings use that releases before 1.23.0 refuse, or empty.
std::string key_needing_1_23(const PluginEntry& entry, const SettingsSchema* settings);

// Whether the manifest's `trevn` requirement admits a release of the same major before
// `version` (none admits every release).
bool admits_older_than(const PluginEntry& entry, std::string_view version);

// "<what> needs Trevn <version>, but trevn = "<requirement>" admits older releases, ..."
std::string version_rule_warning(const PluginEntry& entry, std::string_view what,
                                 std::string_view version, std::string_view key);

// Warnings about settings and retired settings against the plugin's modules, with file
// `settings_path_text`.
void check_module_settings(const PluginEntry& entry, const SettingsSchema& settings,
                           const std::string& settings_path_text,
                           std::vector<CheckProblem>& warnings);

}  // namespace trevn::cli
