#pragma once
// The game's user folder (its write folder: dlc_load.json, the mod descriptors, logs) as the
// feature plugins find it from inside the game. The plugins differ in small ways, each kept
// by its own rule; the loader's own search (core/plan/user_folder.h) is another one again.
#include <optional>
#include <string>
#include <string_view>

#include "trevn/trevn_game.h"

namespace trevn::plugin_kit {

struct UserFolderRule {
    // Ask trevn-game.game's user_dir first (when its table has the slot).
    bool ask_game = true;
    // A double quote directly before "-userdir=" also makes the value a quoted one, as when
    // the whole option is quoted on the command line.
    bool quote_before_option = false;
};

// The value of the first "-userdir=" of a command line (case-sensitive, anywhere): it starts
// after the option, skipping one double quote that follows directly; a quoted value ends at
// the next double quote, any other at the next blank; without an end it runs to the end of
// the line. An empty value is a value. None when the option is absent.
std::optional<std::wstring> userdir_argument(std::wstring_view command_line,
                                             bool quote_before_option);

// The player's Documents folder joined with "Paradox Interactive\Europa Universalis IV";
// empty when the known folder cannot be had.
std::wstring documents_user_folder();

// The first of: the game plugin's user_dir when asked for and it answers a non-empty text
// (UTF-8, converted); the -userdir= value of the command line; the Documents folder.
std::wstring user_folder(const TrevnGameApi* game, const UserFolderRule& rule,
                         std::wstring_view command_line);
// The same over the process's own command line.
std::wstring user_folder(const TrevnGameApi* game, const UserFolderRule& rule);

}  // namespace trevn::plugin_kit
