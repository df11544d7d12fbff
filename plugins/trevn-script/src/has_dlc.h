#pragma once
// The game's has_dlc trigger taught plugin names: the game's parse of the trigger's name, the
// plugin's trigger class whose evaluation answers from the names' table, and the session
// changes that fix the answers.
#include <string>

#include "trevn/trevn.hpp"

namespace trevn_script {

// Reads the trigger's places, checks its class, copies it and hooks the game; false (with a
// warning) when the build's trigger class is not the known one.
bool setup_has_dlc(trevn::Host& host);

// Detours: the game parses `has_dlc = <name>`; a session is put in place while a save or a
// new game loads.
bool on_has_dlc_assign(void* trigger, const void* token);
void on_set_session(void* root, void* session);
// trevn-game.session.
void on_session(const void* payload);

// "has_dlc for plugins: ..." of the game-ready line.
std::string has_dlc_summary();

}  // namespace trevn_script

extern "C" {
// Slot 6 of the plugin's trigger class; the further arguments are the game's and unread.
bool trevn_script_has_dlc_evaluate(void* self, void* scope, void* from, void* extra);
}
