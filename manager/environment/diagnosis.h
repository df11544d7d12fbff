#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/messages.h"
#include "core/image/last_start.h"
#include "core/plan/mod_plugins.h"

namespace trevn::manager {

// A plugin of trevn/plugins.
struct DiagnosedPlugin {
    std::string id;
    bool manifest_read = false;
    std::string version;
    bool installed = false;
};

// A mod plugin's files as read: for the approve dialog.
struct DiagnosedPluginFiles {
    std::optional<Manifest> manifest;
    bool has_symbols = false;
    std::uint32_t address_count = 0;
    i18n::Message skip_reason;  // why the loader would not load it; empty when none
};

// A plugin that an enabled mod carries.
struct DiagnosedModPlugin {
    std::string version;
    std::string hash;
    std::string mod_name;
    std::string workshop_id;  // empty for a local mod
    ApprovalState state = ApprovalState::pending;
    std::string approved_version;  // of the copy approved before
    DiagnosedPluginFiles files;
    std::optional<DiagnosedPluginFiles> changed_files;  // changed files waiting for approval
};

// What the diagnosis of an installation found.
struct Diagnosis {
    std::string failure;  // empty when the plugins could be checked
    std::filesystem::path user_folder;
    std::vector<DiagnosedPlugin> plugins;
    std::vector<std::string> mod_plugin_ids;
    std::vector<DiagnosedModPlugin> mod_plugins;
};

// From the SHA-256 text of eu4.exe to a build id.
using BuildLookup = std::function<std::string(std::string_view sha256)>;

// Runs on a worker. An empty user folder is found from the game folder; no lookup means the
// known builds.
Diagnosis diagnose_installation(const std::filesystem::path& game_folder,
                                const std::filesystem::path& user_folder,
                                const std::optional<BuildLookup>& build_lookup);

// The loader's last-start record; nothing when the file cannot be read.
std::optional<LastStart> read_last_start(const std::filesystem::path& path);

}  // namespace trevn::manager
