#pragma once
#include <filesystem>
#include <string>

namespace trevn::manager {

struct Diagnosis;
struct ModPluginRow;

// Whether the page offers to approve the plugin: not for a shadowed or invalid one, one the
// scan found a problem with or could not hash, files without a readable manifest, or files
// already approved as they are.
bool can_approve(const ModPluginRow& plugin);

// Writes the approval of a mod's plugin to trust.toml; false with the reason when it cannot.
bool approve_mod_plugin(const std::filesystem::path& game_folder,
                        const std::filesystem::path& user_folder, const Diagnosis& diagnosis,
                        const ModPluginRow& plugin, std::string& error);

// Removes the approval that binds the plugin's id to its mod, and its approved copies; false
// with the reason when trust.toml binds the id to another mod or the core refuses.
bool revoke_approval(const std::filesystem::path& game_folder, const ModPluginRow& plugin,
                     std::string& error);

}  // namespace trevn::manager
