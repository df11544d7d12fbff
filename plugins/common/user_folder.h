#pragma once
// The game's user folder (its write folder: dlc_load.json, the mod descriptors, logs) as every
// feature plugin finds it from inside the game: one reading, so that the plugins read the same
// playset. The loader's own search (core/plan/user_folder.h) is another one.
#include <optional>
#include <string>
#include <string_view>

#include "trevn/trevn_game.h"

namespace trevn::plugin_kit {

// The value of the first "-userdir=" of a command line (case-sensitive, anywhere). It is a
// quoted value when a double quote stands directly before the option (Windows quotes an
// argument that holds a blank whole: "-userdir=C:\My Games\EU"), or else directly after it
// (that quote is skipped). A quoted value ends at the next double quote, any other at the
// next blank or tab; without an end it runs to the end of the line. An empty value is a
// value. None when the option is absent.
std::optional<std::wstring> userdir_argument(std::wstring_view command_line);

// The player's Documents folder joined with "Paradox Interactive\Europa Universalis IV";
// empty when the known folder cannot be had.
std::wstring documents_user_folder();

// The first of: the game plugin's user_dir when `game` is given (a plugin without trevn-game
// gives none), its table has the slot and it answers a non-empty text (UTF-8, converted); the
// -userdir= value of the command line; the Documents folder.
std::wstring user_folder(const TrevnGameApi* game, std::wstring_view command_line);
// The same over the process's own command line.
std::wstring user_folder(const TrevnGameApi* game);

}  // namespace trevn::plugin_kit
