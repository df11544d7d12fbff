#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/messages.h"
#include "core/plan/playset.h"
#include "core/plan/trust_toml.h"

namespace trevn {

struct HeldFolder;

// Where a plugin from a mod stands with the player's approvals. A mod plugin never loads
// merely because its mod is enabled: only approved and update_pending load (from the
// approved copy).
enum class ApprovalState : std::uint32_t {
    approved = 0,
    update_pending = 1,
    pending = 2,
    conflict = 3,
    shadowed = 4,
    invalid = 5,
};

// "approved", "update-pending", "pending", "conflict", "shadowed", "invalid"; "?" otherwise.
const char* approval_state_name(ApprovalState state);

// One plugin folder trevn/<id>/ found in an enabled mod.
struct ModPlugin {
    std::string id;  // the folder's name, the id it claims
    EnabledMod mod;  // the playset entry of the mod it lies in
    std::filesystem::path folder;
    std::string hash;                  // folder fingerprint; empty when it failed
    std::optional<Manifest> manifest;  // whenever plugin.toml was read and checked
    std::string problem_text;          // English text of problem
    ApprovalState state = ApprovalState::pending;
    std::string note_text;                // English text of note
    i18n::Message problem;                // why the folder cannot be a plugin; set by the scan
    i18n::Message note;                   // why it is in its state; set by the classification
    std::optional<Approval> approval;     // of this id in trust.toml, whatever mod it names
    bool approved_here = false;           // approval names this plugin's mod entry
    std::filesystem::path copy_folder;    // the approved copy it loads from, when it loads
    bool copy_missing = false;            // approved, but the copy is still to be made
    std::vector<std::string> other_mods;  // names of other enabled mods with this id

    void set_problem(i18n::Message message);
    void set_note(i18n::Message message);
    // The manifest's version, or "?" without a manifest.
    std::string version_text() const;
    bool loads() const {
        return state == ApprovalState::approved || state == ApprovalState::update_pending;
    }
};

// The mod scan's result.
struct ModDiscovery {
    Playset playset;
    TrustToml trust;                 // empty in the loader's scan
    std::vector<ModPlugin> plugins;  // mods in playset order, folders in listing order
    std::vector<std::string> notes;  // about the playset and whole mods
};

// Sees each record after its checks, while the plugin's files are still held.
using ModPluginVisitor = std::function<void(const ModPlugin& plugin, const HeldFolder& held)>;

// Whether an intact approved copy of (id, hash) exists.
using CopyExists = std::function<bool(std::string_view id, std::string_view hash)>;

// Far beyond the plugins a real mod ships: the plugin folders of one mod that a start looks
// at, from the entries of its trevn folder listed first, so that one mod's folder cannot hold
// every start for seconds.
inline constexpr std::size_t kMostPluginsOfAMod = 64;
inline constexpr std::size_t kMostTrevnEntries = 1024;

// Finds the plugin folders of the enabled mods of the user folder and checks each. Folders
// are held one at a time, and released once the record and the visitor are done.
ModDiscovery scan_mod_plugins(const std::filesystem::path& user_folder,
                              const ModPluginVisitor& on_plugin = {});

// The manager's view of the mod plugins, read now: the scan, trust.toml of the trevn folder
// (with a note when it does not parse) and the classification against the copies on disk.
ModDiscovery discover_mod_plugins(const std::filesystem::path& trevn_folder,
                                  const std::filesystem::path& user_folder,
                                  const std::set<std::string>& local_ids);

// Sets state, note, approval, approved_here, copy_folder, copy_missing and other_mods of
// every record; may be run again on the same records. local_ids are the ids of the plugins
// in trevn/plugins, which win over plugins from mods.
void classify_mod_plugins(std::vector<ModPlugin>& plugins, const TrustToml& trust,
                          const std::set<std::string>& local_ids,
                          const std::filesystem::path& trevn_folder, const CopyExists& copy_exists);

// One record whose approval and approved_here are already set: the only carrier of its id,
// or the bound record of a group.
void classify_mod_plugin(ModPlugin& plugin, const std::filesystem::path& trevn_folder,
                         const CopyExists& copy_exists);

// 'A', 'B': each record's mod name in single quotes.
std::string mod_names_list(const std::vector<const ModPlugin*>& plugins);
std::string mod_names_list(const std::vector<ModPlugin>& plugins);

}  // namespace trevn
