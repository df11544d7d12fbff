/*
 * Judges whether a folder can be used as the game folder and offers the path and time helpers that
 * go with it. check_game_folder goes from cheap to costly: folder attributes, the kind of eu4.exe,
 * its hash, then the build and the GOG record. The first problem ends the check, and the fields
 * after it keep their defaults.
 */
#include "manager/environment/game_folder.h"

#include <windows.h>

#include "core/image/build_identity.h"
#include "manager/environment/discovery.h"
#include "manager/environment/file_hash.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// Problems for the player, shown in the UI language.
constexpr const char* kNoFolder = "the folder does not exist";
constexpr const char* kNoExe = "there is no eu4.exe in this folder";
constexpr const char* kUnreadableExe = "eu4.exe cannot be read";

}  // namespace

GameFolder check_game_folder(const std::filesystem::path& folder) {
    GameFolder result;
    result.folder = folder;
    const DWORD attributes =
        folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        result.problem = i18n::tr(kNoFolder);
        return result;
    }
    const std::filesystem::path exe = folder / L"eu4.exe";
    result.exe_regular = regular_file_exists(exe);
    if (!result.exe_regular) {
        result.problem = i18n::tr(kNoExe);
        return result;
    }
    result.sha256 = file_sha256(exe);
    if (result.sha256.empty()) {
        result.problem = i18n::tr(kUnreadableExe);
        return result;
    }
    // No match leaves build_id empty without setting a problem, so the folder stays usable.
    if (const KnownBuild* known = find_known_build(read_file_identity(exe), result.sha256)) {
        result.build_id = known->id;
    }
    result.gog = is_gog_install(folder);
    if (result.gog) {
        std::string version;
        const std::optional<std::filesystem::path> gog = find_gog_game_folder(&version);
        // The registry describes one installation only. Comparing the two eu4.exe files keeps a
        // second copy of the game from being given that one's version.
        if (gog && same_file(*gog / L"eu4.exe", exe)) result.gog_version = version;
    }
    return result;
}

std::wstring normal_folder_path(const std::wstring& folder) {
    if (folder.empty()) return folder;
    // Without a buffer the call returns the size with the terminator, the second call the length
    // without it: "C:\Games" needs 9 and then gives 8, and the resize drops the spare character.
    const DWORD needed = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return folder;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(folder.c_str(), needed, full.data(), nullptr);
    // The result can outgrow the buffer if the current folder changes between the two calls.
    if (length == 0 || length >= needed) return folder;
    full.resize(length);
    full = std::filesystem::path(full).lexically_normal().native();
    // A trailing separator adds nothing but a different spelling; a drive root keeps its own.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full;
}

bool in_folder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Only the direct parent is compared: a file in a subfolder is not in the folder.
    return same_file(path.parent_path(), folder);
}

std::filesystem::path launcher_path(const std::filesystem::path& game_folder) {
    const std::filesystem::path dowser = game_folder / L"dowser.exe";
    // The fallback is returned without a check, so the path may name no file.
    return regular_file_exists(dowser) ? dowser : game_folder / L"eu4.exe";
}

std::optional<std::uint64_t> file_write_time(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

bool is_newer_stamp(const std::optional<std::uint64_t>& stored, std::uint64_t time) {
    // An equal time is not newer, so a stamp stops counting as new once it is stored.
    return time != 0 && (!stored || *stored < time);
}

}  // namespace trevn::manager
