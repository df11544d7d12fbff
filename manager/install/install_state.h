#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manager/install/package.h"

namespace trevn::manager {

// The folder below the game folder that keeps another loader's files, and the file that marks
// a backup as complete.
inline constexpr std::string_view kBackupRoot = "trevn-legacy-backup";
inline constexpr std::string_view kCompleteMarker = ".trevn-complete";

// Another loader found in the game folder, with its files and folders that exist
// (game-relative, '/'-separated).
struct OtherLoader {
    enum Kind : std::int32_t { eu4dll = 0, unicode_patch = 1 };
    Kind kind = eu4dll;
    std::vector<std::string> files;
};

// The newest folder of trevn-legacy-backup/, when it holds files.
struct LegacyBackup {
    std::string folder;                // "trevn-legacy-backup/" and its name
    std::string loader;                // what it saved, for display
    std::vector<std::string> files;    // relative to the folder, sorted, the marker left out
    std::vector<std::string> present;  // those of `files` the game folder has too, sorted
    bool complete = false;             // it holds .trevn-complete
    // The plain folders below it, relative, sorted: a restore stopped half-way leaves some
    // empty, and the next restore removes them too.
    std::vector<std::string> folders;
};

// A game folder compared with the package.
struct InstallState {
    enum State : std::int32_t { not_installed = 0, installed = 1, foreign_version_dll = 2 };
    State state = not_installed;
    std::string version;  // the loader's, when installed
    std::vector<OtherLoader> other_loaders;
    std::string incomplete_backup;  // the newest backup's name when it lacks its marker
    std::vector<std::string> stray_plugin_files;
    std::vector<std::string> backups;  // names, oldest first
    std::optional<LegacyBackup> legacy_backup;
    bool has_trevn_folder = false;
    bool has_manager_copy = false;
    bool manager_copy_is_this = false;
    std::vector<PackageFile> missing;    // in package order
    std::vector<PackageFile> differing;  // in package order
    std::vector<std::string> foreign;    // below the standard plugin folders, sorted

    // Nothing a repair would change; a missing trevn.toml alone does not count.
    bool nothing_to_repair() const;
    // "EU4DLL", "EU4 Unicode Patch" or both joined with " + ".
    std::string other_loader_names() const;
};

// Takes stock of a game folder; never fails (what cannot be read counts as absent). The
// manager path, when given, is the running program's file.
InstallState inspect_installation(const Package& package, const std::filesystem::path& game_folder,
                                  const std::filesystem::path& manager_path);

// The other loaders in a game folder, EU4DLL first.
std::vector<OtherLoader> find_other_loaders(const std::filesystem::path& game_folder);

// True for a file of a loader's `files` by which find_other_loaders finds that loader.
bool finds_loader(OtherLoader::Kind kind, std::string_view file);

// The display name of what a backup folder saved, by its name.
std::string backup_loader_name(std::string_view folder_name);

// The sort key of a backup folder's name: its date ("2024-05-01", empty without one) and its
// number (1 for the first folder of a day, 0 without a date).
std::pair<std::string, std::uint64_t> backup_date_key(std::string_view folder_name);

// The machine field of a PE file's header (0x14C for x86, 0x8664 for x64), or none.
std::optional<std::uint16_t> read_pe_machine(const std::filesystem::path& path);

}  // namespace trevn::manager
