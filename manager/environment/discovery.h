#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trevn::manager {

// Steam's own folder from the registry; empty when Steam is not found.
std::filesystem::path find_steam_folder();

// The game folders of every Steam library that hold a regular eu4.exe, without duplicates.
std::vector<std::filesystem::path> find_steam_game_folders(const std::filesystem::path& steam);

// The game folder GOG registered, when it holds a regular eu4.exe.
std::optional<std::filesystem::path> find_gog_game_folder(std::string* gog_version);

// Empty when `folder` is one of the Steam folders, else the first Steam folder.
std::filesystem::path steam_start_folder(const std::vector<std::filesystem::path>& steam_folders,
                                         const std::filesystem::path& folder);

}  // namespace trevn::manager
