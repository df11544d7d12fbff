#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace trevn::manager {

// A game-relative UTF-8 path ('/'-separated) below a folder, as a Windows path.
std::filesystem::path join_relative(const std::filesystem::path& base, std::string_view relative);

// A path below `base` relative to it, as UTF-8 with '/' separators.
std::string relative_utf8(const std::filesystem::path& path, const std::filesystem::path& base);

// Equal texts without regard to ASCII case.
bool iequals(std::string_view a, std::string_view b);

// The path is a regular file: not a folder, a link or a device.
bool is_plain_file(const std::filesystem::path& path);

// The path is a folder and no link or junction.
bool is_plain_folder(const std::filesystem::path& path);

// Something, file or folder, is at the path.
bool path_exists(const std::filesystem::path& path);

}  // namespace trevn::manager
