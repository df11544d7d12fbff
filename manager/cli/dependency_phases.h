#pragma once
// An early plugin loads before every main-phase plugin, so the loader's plan refuses an early
// plugin whose required dependency is a main-phase plugin. The check of one folder sees that
// only where it can find the dependency as the loader would.
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/manifest.h"
#include "manager/cli/check_report.h"

namespace trevn::cli {

// A problem (on `manifest_path`) for each required dependency of an early plugin that is a
// main-phase plugin of a matching version, found as a folder of its id beside the plugin's
// folder or, when `exe` is given, in that game's trevn/plugins folder. A dependency found in
// neither place, or whose plugin.toml does not read, says nothing: the loader decides then.
void check_dependency_phases(const Manifest& manifest, const std::filesystem::path& folder,
                             const std::filesystem::path& exe, const std::string& manifest_path,
                             std::vector<CheckProblem>& problems);

}  // namespace trevn::cli
