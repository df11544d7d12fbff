#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "manager/environment/file_identity.h"

namespace trevn::manager {

// A folder checked as a game folder.
struct GameFolder {
    std::filesystem::path folder;
    bool exe_regular = false;  // eu4.exe is a regular file
    std::string sha256;        // of eu4.exe
    std::string build_id;      // empty when unknown
    bool gog = false;
    std::string gog_version;
    std::string problem;  // empty when the folder can be used

    bool usable() const { return problem.empty(); }
};

GameFolder check_game_folder(const std::filesystem::path& folder);

// The folder absolute and in normal form; as given when that cannot be made.
std::wstring normal_folder_path(const std::wstring& folder);

// Whether the path's parent folder is `folder` (by file identity).
bool in_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// dowser.exe of the folder when it is a regular file, else its eu4.exe.
std::filesystem::path launcher_path(const std::filesystem::path& game_folder);

// The file's last-write time (file time); nothing for a missing path or a folder.
std::optional<std::uint64_t> file_write_time(const std::filesystem::path& path);

}  // namespace trevn::manager
