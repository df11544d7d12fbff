/*
 * Takes stock of a game folder against the package and returns the result as an InstallState,
 * changing nothing on disk. The state of version.dll is settled first, because it decides whether
 * other loaders are searched for and how the newest backup is read. The backups come next, then
 * each package file, and last whatever the standard plugin folders hold beyond the package. The
 * helpers turn folder listings into relative '/'-separated paths, so that disk, package and backup
 * can be compared as text.
 */
#include "manager/install/install_state.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "core/base/text.h"
#include "manager/environment/file_hash.h"
#include "manager/environment/file_identity.h"
#include "manager/environment/file_listing.h"
#include "manager/environment/system_facts.h"
#include "manager/install/game_paths.h"

namespace trevn::manager {
namespace {

// Folds A to Z only: the bytes of other UTF-8 characters pass through unchanged, so names that
// differ in the case of an accented letter stay different.
std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// To test for a folder, `start` must end in '/': "plugins/a" alone would also match
// "plugins/ab.dll".
bool starts_with_ignoring_case(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && iequals(text.substr(0, start.size()), start);
}

// The backup folders: folders (a junction counts as one) that are not symbolic links,
// oldest first.
std::vector<std::string> list_backups(const std::filesystem::path& root) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((root / L"*").c_str(), &found);
    // Without a backup folder the search does not open and the list is empty; there is no handle
    // to close then.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
        // dwReserved0 holds the link's tag only when the reparse attribute is set, so the
        // attribute is tested first.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            found.dwReserved0 == IO_REPARSE_TAG_SYMLINK) {
            continue;
        }
        names.push_back(utf8_from_wide(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // The number is compared as a number, so a day's "-10" folder follows its "-2". Names without
    // a date have an empty key and come first, which keeps them from being the newest while a
    // dated one exists. The name itself settles ties, so the order does not depend on the listing.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto key_a = backup_date_key(a);
        const auto key_b = backup_date_key(b);
        if (key_a != key_b) return key_a < key_b;
        return a < b;
    });
    return names;
}

// Every file below `folder`, relative to `base`, '/'-separated.
std::vector<std::string> files_below(const std::filesystem::path& folder,
                                     const std::filesystem::path& base) {
    std::vector<std::filesystem::path> paths;
    list_files_recursive(folder, paths);
    std::vector<std::string> files;
    files.reserve(paths.size());
    for (const std::filesystem::path& path : paths) files.push_back(relative_utf8(path, base));
    return files;
}

// Every plain folder below `folder` (links are not entered), relative to `base`.
void folders_below(const std::filesystem::path& folder, const std::filesystem::path& base,
                   std::vector<std::string>& folders) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((folder / L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    // The subfolders are collected first and entered once the search is closed, so that one search
    // handle is open at a time however deep the folders go.
    std::vector<std::filesystem::path> inner;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        // Entering a link that points to a folder above it would lead the recursion round in
        // circles.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            continue;
        }
        inner.push_back(folder / found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    for (const std::filesystem::path& path : inner) {
        folders.push_back(relative_utf8(path, base));
        folders_below(path, base, folders);
    }
}

LegacyBackup look_into_backup(const std::filesystem::path& game_folder, const std::string& name,
                              InstallState::State state) {
    LegacyBackup backup;
    backup.folder = std::string(kBackupRoot) + "/" + name;
    backup.loader = backup_loader_name(name);
    const std::filesystem::path folder = join_relative(game_folder, backup.folder);
    // Paths are taken relative to the backup itself, so each one is also the file's place below
    // the game folder.
    for (std::string& file : files_below(folder, folder)) {
        // The marker stays out of `files`: a backup that holds nothing else then counts as empty.
        if (iequals(file, kCompleteMarker)) {
            backup.complete = true;
            continue;
        }
        // The loader's own version.dll is not what the backup would put back.
        const bool own_loader = state == InstallState::installed && iequals(file, "version.dll");
        // With the loader installed, a saved version.dll goes into `files` but not into `present`.
        // In the other states a version.dll in the game folder is listed as present like any other
        // file.
        if (!own_loader && path_exists(join_relative(game_folder, file))) {
            backup.present.push_back(file);
        }
        // The move empties `file`, so it must follow the copy into `present`.
        backup.files.push_back(std::move(file));
    }
    std::sort(backup.files.begin(), backup.files.end());
    std::sort(backup.present.begin(), backup.present.end());
    folders_below(folder, folder, backup.folders);
    // A parent sorts before what it holds ("gfx" before "gfx/fonts"), so walking the list
    // backwards meets the inner folders first.
    std::sort(backup.folders.begin(), backup.folders.end());
    return backup;
}

// The files below plugins/ that none of the other loaders found owns.
std::vector<std::string> stray_plugin_files(const std::filesystem::path& game_folder,
                                            const std::vector<OtherLoader>& loaders) {
    std::vector<std::string> strays;
    for (const std::string& file : files_below(game_folder / L"plugins", game_folder)) {
        bool owned = false;
        for (const OtherLoader& loader : loaders) {
            for (const std::string& own : loader.files) {
                // A loader's entry may be a file or a folder: equality covers the first, and the
                // prefix with '/' covers all that lies below the second.
                if (iequals(file, own) || starts_with_ignoring_case(file, own + "/")) owned = true;
            }
        }
        if (!owned) strays.push_back(file);
    }
    std::sort(strays.begin(), strays.end());
    return strays;
}

// Either path names the running manager: the same file, or a copy with the same content.
// A copy that cannot be read is never taken for this one.
bool is_this_manager(const std::filesystem::path& copy, const std::filesystem::path& manager) {
    if (same_file(copy, manager)) return true;
    const std::string copy_hash = file_sha256(copy);
    // Without the test for an empty hash, two files that both gave none would compare as equal.
    return !copy_hash.empty() && copy_hash == file_sha256(manager);
}

}  // namespace

bool InstallState::nothing_to_repair() const {
    if (state != installed || !differing.empty() || !foreign.empty()) return false;
    // An unfinished backup matters only while files of another loader are still there to be saved.
    if (!incomplete_backup.empty() && !other_loaders.empty()) return false;
    // With no file missing, all_of is true as well.
    return std::all_of(missing.begin(), missing.end(),
                       [](const PackageFile& file) { return file.path == "trevn/trevn.toml"; });
}

std::string InstallState::other_loader_names() const {
    std::string names;
    for (std::size_t i = 0; i < other_loaders.size(); ++i) {
        if (i != 0) names += " + ";
        // Every kind but eu4dll gets the second name, so a new kind needs its own case here.
        names += other_loaders[i].kind == OtherLoader::eu4dll ? "EU4DLL" : "EU4 Unicode Patch";
    }
    return names;
}

InstallState inspect_installation(const Package& package, const std::filesystem::path& game_folder,
                                  const std::filesystem::path& manager_path) {
    InstallState result;

    const std::filesystem::path loader = game_folder / L"version.dll";
    if (is_plain_file(loader)) {
        const std::optional<ProductVersion> product = read_product_version(loader);
        // The product name in the file's version data decides; a version.dll without such data
        // counts as foreign.
        if (product && product->name == "Trevn") {
            result.state = InstallState::installed;
            result.version = product->version;
        } else {
            result.state = InstallState::foreign_version_dll;
        }
    }

    result.backups = list_backups(join_relative(game_folder, kBackupRoot));
    // Only the newest backup is checked for its marker; an older one without it is not reported.
    if (result.state != InstallState::foreign_version_dll && !result.backups.empty()) {
        const std::filesystem::path newest =
            join_relative(game_folder, std::string(kBackupRoot) + "/" + result.backups.back());
        if (!path_exists(join_relative(newest, kCompleteMarker))) {
            result.incomplete_backup = result.backups.back();
        }
    }
    // In the remaining cases the search is skipped, so an empty `other_loaders` does not prove
    // that none is there.
    if (result.state == InstallState::foreign_version_dll || !result.incomplete_backup.empty()) {
        result.other_loaders = find_other_loaders(game_folder);
    }
    if (!result.other_loaders.empty() && is_plain_folder(game_folder / L"plugins")) {
        result.stray_plugin_files = stray_plugin_files(game_folder, result.other_loaders);
    }
    if (!result.backups.empty()) {
        // `state` must be final by now, since it decides how a saved version.dll is listed.
        LegacyBackup backup = look_into_backup(game_folder, result.backups.back(), result.state);
        if (!backup.files.empty()) result.legacy_backup = std::move(backup);
    }

    const DWORD trevn = GetFileAttributesW((game_folder / L"trevn").c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test an absent folder would
    // pass as a directory.
    result.has_trevn_folder =
        trevn != INVALID_FILE_ATTRIBUTES && (trevn & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::filesystem::path copy = game_folder / L"TrevnManager.exe";
    result.has_manager_copy = is_plain_file(copy);
    result.manager_copy_is_this =
        result.has_manager_copy && !manager_path.empty() && is_this_manager(copy, manager_path);

    // A standard plugin folder that is a link is replaced by real files on repair.
    std::set<std::string, std::less<>> linked;
    for (const std::string& id : package.plugins) {
        const DWORD attributes =
            GetFileAttributesW(join_relative(game_folder, "trevn/plugins/" + id).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            linked.insert(id);
        }
    }

    std::set<std::string> package_paths;  // lower case
    for (const PackageFile& file : package.files) {
        package_paths.insert(lower_ascii(file.path));
        const std::filesystem::path on_disk = join_relative(game_folder, file.path);
        // Behind a linked plugin folder even a file with the right content counts as missing,
        // because the repair puts real files in place of the link.
        if (linked.count(plugin_id_in_path(file.path)) != 0 || !is_plain_file(on_disk)) {
            result.missing.push_back(file);
        } else if (file.path == "trevn/trevn.toml") {
            // The player's choices: edited, never changed back.
        } else {
            const std::string hash = file_sha256(on_disk);
            // A file that gives no hash counts as differing.
            if (hash.empty() || hash != file.sha256) result.differing.push_back(file);
        }
    }

    for (const std::string& id : package.plugins) {
        const std::string folder = "trevn/plugins/" + id;
        if (linked.count(id) != 0) {
            // A link is reported as one entry, the folder itself, and what lies behind it is not
            // listed.
            result.foreign.push_back(folder);
            continue;
        }
        const std::filesystem::path path = join_relative(game_folder, folder);
        if (!is_plain_folder(path)) continue;
        for (std::string& file : files_below(path, game_folder)) {
            // Both sides are lowered, so "Readme.txt" on disk matches "readme.txt" in the package.
            if (package_paths.count(lower_ascii(file)) == 0)
                result.foreign.push_back(std::move(file));
        }
    }
    std::sort(result.foreign.begin(), result.foreign.end());
    return result;
}

}  // namespace trevn::manager
