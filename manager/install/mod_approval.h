#pragma once
#include <filesystem>
#include <string>

namespace trevn::manager {

struct Diagnosis;
struct ModPluginRow;

// Writes the approval of a mod's plugin to trust.toml; false with the reason when it cannot.
bool approve_mod_plugin(const std::filesystem::path& game_folder,
                        const std::filesystem::path& user_folder, const Diagnosis& diagnosis,
                        const ModPluginRow& plugin, std::string& error);

}  // namespace trevn::manager
