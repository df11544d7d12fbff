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
    std::string sha256;        // of eu4.exe, 64 upper-case hex digits; empty when not read
    std::string build_id;      // the known build of that hash; empty when unknown
    bool gog = false;          // GOG's marker file is there
    std::string gog_version;   // GOG's record of the version, when GOG's folder is this one
    std::string problem;       // why the folder cannot be used, translated; empty when it can

    bool usable() const { return problem.empty(); }
};

// Checks the folder, stopping at the first problem: no such folder, no eu4.exe, or an
// eu4.exe that cannot be read. An unknown build is no problem.
GameFolder check_game_folder(const std::filesystem::path& folder);

// The folder absolute and in normal form; as given when that cannot be made.
std::wstring normal_folder_path(const std::wstring& folder);

// Whether the path's parent folder is `folder` (by file identity).
bool in_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// dowser.exe of the folder when it is a regular file, else its eu4.exe.
std::filesystem::path launcher_path(const std::filesystem::path& game_folder);

// The file's last-write time (file time); nothing for a missing path or a folder.
std::optional<std::uint64_t> file_write_time(const std::filesystem::path& path);

// Whether `time` is a stamp newer than the stored one (any stamp but 0 when none is stored).
bool is_newer_stamp(const std::optional<std::uint64_t>& stored, std::uint64_t time);

}  // namespace trevn::manager
