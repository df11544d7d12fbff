#pragma once
// trevn-model-reload: for modders who make 3D models, a window of the overlay that lists the
// model files of the enabled mods saved since the last reload and reloads them in the running
// game, and a control file through which an outside tool does the same. Only in a
// single-player game without ironman, as the game's own console.
#include <string>
#include <string_view>

#include "game_symbols.h"
#include "plugin_state.h"
#include "trevn/trevn.hpp"

namespace model_reload {

class ModelReload : public trevn::Plugin {
public:
    void load(trevn::Host& host) override;
};

// The addresses and values of the plugin's symbols, absolute where they are addresses;
// trevn::Error for the first that cannot be read.
GameSymbols read_game_symbols(const trevn::Host& host);

// The folder of an executable's path: the path without its last element and the separators
// before it ('\' or '/'), keeping a root ("C:\", "\"); empty for a bare name.
std::wstring folder_of(std::wstring_view path);

// Handlers: the session event, the window setting.
void on_session(PluginState& state, const void* payload);
// The load's question to the game after the subscription: a session that runs already is
// taken as started, as its start event would have done.
void take_running_session(PluginState& state);
void on_window_setting(PluginState& state);

}  // namespace model_reload
