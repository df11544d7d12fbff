#pragma once
// The plugin object of trevn-game: its load fixes the game layout, registers trevn-game.game
// and hooks the game's frame and set_session.
#include "trevn/trevn.hpp"

class TrevnGame : public trevn::Plugin {
public:
    void load(trevn::Host& host) override;
};
