#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/version.h"

namespace trevn {

class DeferredCloses;

// The plugin interface version this loader provides; the only `api` a manifest may declare.
constexpr std::int64_t kPluginApi = 2;

constexpr std::uint32_t kPhaseEarly = 0;
constexpr std::uint32_t kPhaseMain = 1;

// More modules than this make a plugin's switches unwieldy for the player.
constexpr std::size_t kMaxModules = 32;

// plugin.toml is small; anything larger is not a manifest worth reading.
constexpr std::uint64_t kManifestSizeLimit = 1048576;

struct Dependency {
    std::string id;
    VersionReq version;  // "*" when the entry has no version
    bool optional = false;
    bool implied = false;  // added by resolution for gameplay plugins, never read from a file
};

struct Conflict {
    std::string id;
    VersionReq version;  // "*" when the entry has no version
};

struct ModuleDecl {
    std::string id;
    std::string name;
    std::string description;
    std::string group;
    bool affects_gameplay = false;
    std::uint32_t allow_ironman = 0;      // 0 false, 1 "opt-in"
    std::uint32_t allow_multiplayer = 0;  // 0 false, 1 "opt-in"
    bool default_on = true;               // the `default` key: on unless the player turns it off
};

struct Manifest {
    std::string id;
    std::string name;
    Version version;
    std::vector<std::string> authors;
    std::string description;
    std::int64_t api = 0;
    std::optional<VersionReq> trevn;  // loader versions the plugin accepts; none means any
    std::string entry;
    std::uint32_t phase = kPhaseMain;
    std::string symbols;   // relative to the plugin folder; empty when there is none
    std::string settings;  // relative to the plugin folder; empty when there is none
    bool affects_gameplay = false;
    std::uint32_t allow_ironman = 0;      // 0 false, 1 "opt-in"
    std::uint32_t allow_multiplayer = 0;  // 0 false, 1 "opt-in"
    std::vector<std::string> load_after;
    std::string issues;
    std::string repository;
    std::vector<Dependency> dependencies;
    std::vector<Conflict> conflicts;
    std::vector<ModuleDecl> modules;
    std::filesystem::path folder;  // the folder the manifest was read from

    // True when the plugin or any of its modules changes gameplay.
    bool any_affects_gameplay() const;
};

// Either a manifest that passed every check, or the first problem and its 1-based line
// (0 when the problem points at no line).
struct ManifestResult {
    std::optional<Manifest> manifest;
    std::string error;
    std::uint32_t line = 0;
};

// Reads plugin.toml from a folder on disk; named symbols and settings files must exist there.
// (The form that reads through a held folder is in core/plan/held_manifest.h.) With
// close_later, the file's handle goes there instead of being closed now.
ManifestResult load_manifest(const std::filesystem::path& folder,
                             DeferredCloses* close_later = nullptr);
// The checks of a plugin.toml read by any means: the text without a leading byte-order mark
// is parsed, then the named symbols and settings files must be present, which `present`
// answers for a name as written in the manifest.
ManifestResult check_manifest_text(std::string_view text, const std::filesystem::path& folder,
                                   const std::function<bool(const std::string& name)>& present);
// Checks the text alone; gives the lines of the `symbols` and `settings` keys (0 when absent).
ManifestResult parse_manifest(std::string_view text, const std::filesystem::path& folder,
                              std::uint32_t& symbols_line, std::uint32_t& settings_line);

// 1 to 64 of a-z, 0-9 and "-", not beginning or ending with "-", no Windows device name,
// and not the reserved id.
bool is_plugin_id(std::string_view text);

// The manifest's module with this id, or null.
const ModuleDecl* find_module(const Manifest& manifest, std::string_view id);
// The loader's own services, events and data folder live under this id, so no plugin may
// take it; wherever it is refused, it is refused with kReservedIdText rather than the rule.
constexpr std::string_view kReservedPluginId = "trevn";
constexpr std::string_view kReservedIdText = "id 'trevn' is reserved for the loader";
bool is_module_id(std::string_view text);

// "<plugin id>.<module id>": how a module is named in trevn.toml, messages and plans.
std::string module_key(const Manifest& manifest, const ModuleDecl& module);
// A copy of the plugin's manifest that stands for one of its modules.
Manifest module_as_plugin(const Manifest& manifest, const ModuleDecl& module);

}  // namespace trevn
