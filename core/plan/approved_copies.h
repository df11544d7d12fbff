#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/plan/mod_plugins.h"
#include "core/plan/trust_toml.h"

namespace trevn {

// Approved copies of plugins from mods live in <trevn folder>\data\trevn\approved\<id>\<hash>\.
// A copy never changes in place: it appears by one rename of a complete staging folder
// (.new-<process id>-<ms> beside it) whose fingerprint was checked, so neither the loader nor
// the manager ever sees half a copy. Ids and hashes are checked before any path is built
// from them: these functions delete folders, and an empty id or ".." must never reach
// anything outside the approved root.

std::filesystem::path approved_root(const std::filesystem::path& trevn_folder);

// A folder fingerprint as a copy's folder is named: 64 lower-case hex digits.
bool is_folder_hash(std::string_view text);

// <trevn folder>\data\trevn\approved\<id>\<hash>; an empty path when id is not a plugin id or
// hash is not a folder hash.
std::filesystem::path approved_copy_path(const std::filesystem::path& trevn_folder,
                                         std::string_view id, std::string_view hash);

// Makes sure an intact copy of source with fingerprint hash exists at its approved path; an
// intact one is left alone. False with error set otherwise; a failed attempt leaves no
// staging folder behind and never creates the destination.
bool make_approved_copy(const std::filesystem::path& trevn_folder, std::string_view id,
                        const std::filesystem::path& source, std::string_view hash,
                        std::string& error);

// Approves plugin for its mod with fingerprint hash, the one the player was shown: makes the
// approved copy, then records the approval (replacing any of the same id, whatever mod it
// names), then prunes the plugin's other copies except the one in use (hash_in_use, the
// copy the running game loaded; empty from the manager). True when the approval is recorded.
bool approve_mod_plugin(const std::filesystem::path& trevn_folder, const ModPlugin& plugin,
                        std::string_view hash, std::string_view hash_in_use, std::string& error);

// Removes the approval of id from trust.toml, then every copy of id except the one the
// running game loaded (hash_in_use; empty from the manager). True when trust.toml no longer
// holds an approval of id.
bool revoke_approval(const std::filesystem::path& trevn_folder, std::string_view id,
                     std::string_view hash_in_use, std::string& error);

// Removes every entry of the id's folder under the approved root whose name is not in keep
// (an empty kept text keeps nothing); with nothing kept, the emptied id folder goes too.
// Does nothing for an id that is not a plugin id, a kept text that is neither empty nor a
// folder hash, or when a folder from the data folder down to the id folder is a link.
void prune_approved_copies(const std::filesystem::path& trevn_folder, std::string_view id,
                           const std::vector<std::string>& keep);

// A folder name below the approved root as the id or hash it stands for. The file system
// compares names without case, so a folder Map-Tools holds the copies of map-tools.
std::string approved_folder_key(std::string_view name);

// Removes a copy that start-up found stale: <approved root>\<id>\<hash>, or a whole
// <approved root>\<id>. Nothing else is touched: the names must stand for a plugin id and a
// folder hash (compared without case) directly below the root, and no folder from the data
// folder down to the copy may be a junction or link. Empty when removed (or already gone),
// else why not.
std::string remove_stale_copy(const std::filesystem::path& trevn_folder,
                              const std::filesystem::path& stale);

// The note about a trust.toml that does not parse; empty when it parsed or is missing.
std::string trust_problem_note(const TrustToml& trust);

}  // namespace trevn
