#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trevn {

// The game's user folder chosen for one start.
struct UserFolder {
    std::filesystem::path folder;  // empty when none could be found
    bool from_userdir = false;     // the folder came from -userdir= on the command line
    std::string log_line;          // for the loader's log; empty unless from_userdir
};

// The user folder when the command line names none: userdir.txt in the game folder, else
// the game's folder under the player's Documents (the GOG variant on a GOG install); empty
// when none is found.
std::filesystem::path find_user_folder(const std::filesystem::path& game_folder);

// The value of the first usable -userdir= option of a whole process command line (program
// path first, as Windows gives it). Not unescaped.
std::optional<std::filesystem::path> userdir_from_command_line(std::wstring_view command_line);

// The user folder for this start. A -userdir= folder is used even when it does not exist:
// the game would create it, so its playset is empty at this start.
UserFolder resolve_user_folder(const std::filesystem::path& game_folder,
                               std::wstring_view command_line);

// The files of the game's user folder are small; anything larger is not read.
inline constexpr std::size_t kSmallFileLimit = 1048576;

// The whole file when it can be opened and holds at most kSmallFileLimit bytes, with a
// leading UTF-8 byte-order mark removed.
std::optional<std::string> read_small_text_file(const std::filesystem::path& file);

// The text without leading and trailing space, tab, carriage return and line feed.
std::string trim_whitespace(std::string_view text);

}  // namespace trevn
