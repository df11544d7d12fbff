#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "manager/environment/key_values.h"

namespace trevn::manager {

// Steam's own folder from the registry (the user's SteamPath, else the machine's
// InstallPath in the 32-bit, then the 64-bit view); empty when Steam is not found.
std::filesystem::path find_steam_folder();

// The game folders of every Steam library that hold a regular eu4.exe, without duplicates:
// libraries that list the game first, then the others, then Steam's own folder.
std::vector<std::filesystem::path> find_steam_game_folders(const std::filesystem::path& steam);

// The library folders a parsed libraryfolders.vdf names: those that list the game first,
// then the others (and the older one-line entries), each group in file order.
std::vector<std::filesystem::path> steam_library_folders(const KeyValues& root);

// A Steam file's whole text; empty when it cannot be read or is larger than 4 MiB.
std::string read_steam_file(const std::filesystem::path& path);

// The game folder GOG registered, when it holds a regular eu4.exe. `gog_version`, when
// given, receives the game version GOG recorded (UTF-8, empty when none).
std::optional<std::filesystem::path> find_gog_game_folder(std::string* gog_version);

// The Steam game folder that Steam would start instead of `folder`: empty when the list is
// empty or holds `folder` itself, else the list's first folder.
std::filesystem::path steam_start_folder(const std::vector<std::filesystem::path>& steam_folders,
                                         const std::filesystem::path& folder);

}  // namespace trevn::manager
