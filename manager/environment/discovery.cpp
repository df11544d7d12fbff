/*
 * Finds installed copies of the game through the registry and Steam's own text files. For Steam
 * the path runs from the registry to the library list, then to each library's manifest for the
 * folder name, and ends with a check for eu4.exe on disk; for GOG one registry key names the
 * folder directly. A missing or malformed source is no error: it yields an empty result, a default
 * name or the next candidate. Nothing is kept between calls, so each search reads the registry and
 * files anew.
 */
#include "manager/environment/discovery.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "core/base/text.h"
#include "core/formats/limited_reads.h"
#include "manager/environment/file_identity.h"
#include "manager/install/relative_path.h"

namespace trevn::manager {
namespace {

constexpr std::uint64_t kMaxSteamFile = 0x400000;
constexpr const char* kDefaultInstallFolder = "Europa Universalis IV";

// A REG_SZ value; empty when it is missing, of another type, or longer than the limit.
std::wstring registry_text(HKEY root, const wchar_t* key, const wchar_t* name, DWORD view) {
    wchar_t buffer[520] = {};  // zeroed, and two bytes beyond the limit: always terminated
    // Counted in bytes, terminator included: 1038 bytes are 519 wide characters, so at most 518 of
    // text. A longer value makes the call fail and reads as missing, rather than as a path cut
    // short.
    DWORD size = 1038;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ | view, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return buffer;
}

// A path read from the registry, with '\' separators and in lexically normal form.
std::filesystem::path registry_path(std::wstring text) {
    if (text.empty()) return {};
    std::replace(text.begin(), text.end(), L'/', L'\\');
    // A drive root such as "D:\" has no relative path, so the step below leaves its separator in
    // place; "D:" alone would mean the current folder of that drive.
    std::filesystem::path path = std::filesystem::path(text).lexically_normal();
    // "D:\Steam\" and "D:\Steam" are one folder: shown and joined without the separator.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// The empty text is refused explicitly, because all_of is true for an empty range.
bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The library list of the first candidate file that names any library.
std::vector<std::filesystem::path> library_list(const std::filesystem::path& steam) {
    // A file that is missing, does not parse or names no library only moves the search on to the
    // next candidate.
    for (const wchar_t* folder : {L"steamapps", L"config"}) {
        const std::string text = read_steam_file(steam / folder / L"libraryfolders.vdf");
        if (text.empty()) continue;
        std::string error;
        const std::optional<KeyValues> root = parse_key_values(text, error);
        if (!root) continue;
        std::vector<std::filesystem::path> libraries = steam_library_folders(*root);
        if (!libraries.empty()) return libraries;
    }
    return {};
}

// The name of the game's folder under steamapps/common, as the library's manifest gives it
// when that is one plain path part.
std::string install_folder_name(const std::filesystem::path& library) {
    std::string error;
    const std::optional<KeyValues> manifest = parse_key_values(
        read_steam_file(library / L"steamapps" / L"appmanifest_236850.acf"), error);
    if (!manifest) return kDefaultInstallFolder;
    // A manifest that cannot be read arrives here as an empty tree, since empty text parses
    // without error. It is the missing "AppState" that then leads to the default name.
    const KeyValues* state = manifest->find("AppState");
    const KeyValues* installdir = state != nullptr ? state->find("installdir") : nullptr;
    if (installdir == nullptr) return kDefaultInstallFolder;
    const std::string& name = installdir->value;
    // The name is joined below steamapps\common, so it has to be a single part: "a\b" contains a
    // separator and gives the default name instead.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
        !check_relative_path(name).empty()) {
        return kDefaultInstallFolder;
    }
    return name;
}

}  // namespace

std::filesystem::path find_steam_folder() {
    std::wstring text =
        registry_text(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath", 0);
    for (const DWORD view : {RRF_SUBKEY_WOW6432KEY, RRF_SUBKEY_WOW6464KEY}) {
        // The first value found wins, so a SteamPath of the user keeps both machine views from
        // being read.
        if (!text.empty()) break;
        text = registry_text(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Valve\\Steam", L"InstallPath", view);
    }
    return registry_path(std::move(text));
}

std::string read_steam_file(const std::filesystem::path& path) {
    return read_file_limited(path, kMaxSteamFile).value_or(std::string());
}

std::vector<std::filesystem::path> steam_library_folders(const KeyValues& root) {
    const KeyValues* folders = root.find("libraryfolders");
    if (folders == nullptr) return {};
    std::vector<std::filesystem::path> with_game;
    std::vector<std::filesystem::path> others;
    for (const KeyValuesEntry& entry : folders->children) {
        // Libraries are keyed "0", "1" and so on; entries with other keys in the same block are
        // settings, not folders.
        if (!all_digits(entry.key)) continue;
        const KeyValues& library = entry.node;
        // An empty block also has no children, but its value is empty too, so it adds nothing.
        if (library.children.empty()) {
            // The older form: "1" "D:\\Games\\Steam".
            if (!library.value.empty()) others.push_back(wide_from_utf8(library.value));
            continue;
        }
        const KeyValues* path = library.find("path");
        if (path == nullptr || path->value.empty()) continue;
        const KeyValues* apps = library.find("apps");
        // Only the presence of the app id counts; the value stored beside it is not looked at.
        const bool holds_game = apps != nullptr && apps->find("236850") != nullptr;
        (holds_game ? with_game : others).push_back(wide_from_utf8(path->value));
    }
    with_game.insert(with_game.end(), others.begin(), others.end());
    return with_game;
}

std::vector<std::filesystem::path> find_steam_game_folders(const std::filesystem::path& steam) {
    // Without Steam's folder every path below would be taken relative to the current folder.
    if (steam.empty()) return {};
    std::vector<std::filesystem::path> libraries = library_list(steam);
    // Steam's own folder is searched even when no list could be read. If the list names it as
    // well, the duplicate is dropped below.
    libraries.push_back(steam);
    std::vector<std::filesystem::path> folders;
    for (const std::filesystem::path& library : libraries) {
        const std::filesystem::path candidate =
            (library / L"steamapps" / L"common" / wide_from_utf8(install_folder_name(library)))
                .lexically_normal();
        if (!regular_file_exists(candidate / L"eu4.exe")) continue;
        // Compared by file identity, so two spellings of one folder, or a link to it, give one
        // entry: the spelling met first.
        const bool known = std::any_of(folders.begin(), folders.end(), [&](const auto& found) {
            return same_file(found, candidate);
        });
        if (!known) folders.push_back(candidate);
    }
    return folders;
}

std::optional<std::filesystem::path> find_gog_game_folder(std::string* gog_version) {
    constexpr const wchar_t* kKey = L"SOFTWARE\\GOG.com\\Games\\2057001589";
    // Cleared before the first return, so the caller never keeps a version from an earlier call.
    if (gog_version != nullptr) gog_version->clear();
    const std::wstring path =
        registry_text(HKEY_LOCAL_MACHINE, kKey, L"path", RRF_SUBKEY_WOW6432KEY);
    if (path.empty()) return std::nullopt;
    // Filled before eu4.exe is looked for: the version can be set although no folder is returned,
    // so callers must test the folder first.
    if (gog_version != nullptr) {
        *gog_version =
            utf8_from_wide(registry_text(HKEY_LOCAL_MACHINE, kKey, L"ver", RRF_SUBKEY_WOW6432KEY));
    }
    std::filesystem::path folder = registry_path(path);
    if (!regular_file_exists(folder / L"eu4.exe")) return std::nullopt;
    return folder;
}

std::filesystem::path steam_start_folder(const std::vector<std::filesystem::path>& steam_folders,
                                         const std::filesystem::path& folder) {
    if (steam_folders.empty()) return {};
    // A folder that cannot be opened equals no entry, so for it the first Steam folder is
    // returned.
    for (const std::filesystem::path& steam : steam_folders) {
        if (same_file(steam, folder)) return {};
    }
    return steam_folders.front();
}

}  // namespace trevn::manager
