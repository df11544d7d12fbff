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

// The first existing folder between the game folder and `relative` (its parent folders from
// the outermost; neither the game folder nor the path itself) that is a link, a junction or a
// symbolic link: a write, move or removal through it would land outside the game folder.
// Its game-relative path, or empty when there is none. Attributes are read through the
// installing code's file calls.
std::string link_on_the_way(const std::filesystem::path& game_folder, std::string_view relative);

// "<link> is a link; Trevn does not follow links", in the player's language.
std::string link_refusal(std::string_view link);

// For a write at a path below the game folder: link_refusal of the first folder on its way
// that is a link (link_on_the_way), or empty when there is none or the path is not below the
// game folder.
std::string link_refusal_for(const std::filesystem::path& game_folder,
                             const std::filesystem::path& path);

}  // namespace trevn::manager
