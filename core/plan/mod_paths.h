#pragma once
// Where a mod's files may be read from, and when two spellings name one mod: one answer for
// every reader of the game's playset (the loader's, the manager's and the plugins'), so that
// none of them goes where another refuses to, or counts a mod twice that another counts once.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {

// Why an entry of dlc_load.json, or a descriptor's path, is not followed: opening it would
// contact another machine (offering the player's credentials) or open a device.
inline constexpr std::string_view kNetworkEntryProblem =
    "a network or device path; mods are read only from this machine's folders";
inline constexpr std::string_view kNetworkFolderProblem =
    "its path is a network or device path; mods are read only from this machine's folders";

// A network share or a path in the device namespace: \\server\share, \\?\UNC\..., \\.\...,
// \\?\GLOBALROOT\..., \\?\Volume{...}\..., \??\... The long-path form of a drive
// (\\?\C:\...) is a folder of this machine and is not one.
bool is_network_or_device_path(std::wstring_view path);

// The long-path form of a drive's folder, \\?\C:\... (the standard library joins it to a
// folder as if it were relative, so readers take it as it stands).
bool is_long_drive_path(std::wstring_view path);

// The text by which two spellings of one file or folder compare equal: "/" made "\", "." and
// ".." folded, repeated and trailing separators dropped, the long-path prefix of a drive
// dropped, and letters upper-cased as the file system ignores their case.
std::wstring mod_path_key(const std::filesystem::path& path);

// How many of the things a cap leaves out a warning names.
inline constexpr std::size_t kNamedLeftOut = 3;

// The first few things left out, each in single quotes, separated by ", ", and ", …" when
// there were more than those: 'a', 'b', 'c', …
std::string named_list(const std::vector<std::string>& first, bool more);

}  // namespace trevn
