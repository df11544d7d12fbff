#pragma once
// The plugin object of trevn-script: its load checks trevn.control and the build's symbol
// groups, then sets up has_dlc names, plugin effects and the day end as the build allows.
#include <string>

#include "trevn/trevn.hpp"

class TrevnScript : public trevn::Plugin {
public:
    void load(trevn::Host& host) override;
};

namespace trevn_script {

// trevn-game.ready: one line with what the game parsed, who ends the day and the plugin
// names the game met.
void on_game_ready();
std::string game_ready_line();

}  // namespace trevn_script
