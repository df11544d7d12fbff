#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/manifest.h"
#include "manager/cli/check_report.h"
#include "manager/install/zip_archive.h"

namespace trevn::manager {

// What the check of a plugin zip found; it may be installed while `refusal` is empty.
struct PluginZipCheck {
    std::string refusal;
    std::optional<Manifest> manifest;
    std::string plugin_id;
    std::string version;
    std::string installed_folder;  // a copy already under trevn/plugins; empty when none
    std::string installed_version;
    std::vector<std::string> outside_entries;  // entries outside the plugin's folder
    cli::CheckReport report;
};

struct ZipInstallOutcome {
    bool ok = false;
    std::string error;
    bool access_denied = false;
    std::filesystem::path plugin_folder;
};

PluginZipCheck check_plugin_zip(const ZipArchive& archive, const std::filesystem::path& game_folder,
                                const std::filesystem::path& temp_folder,
                                const std::vector<std::string>& standard_plugin_ids);

ZipInstallOutcome install_plugin_zip(const ZipArchive& archive, const PluginZipCheck& check,
                                     const std::filesystem::path& game_folder);

}  // namespace trevn::manager
