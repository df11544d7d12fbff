#pragma once
// The plugin object of trevn-log-throttle: its load reads the settings, offers the message
// table to other plugins and swaps the game's file-sink slots.
#include "trevn/trevn.hpp"

class LogThrottle : public trevn::Plugin {
public:
    void load(trevn::Host& host) override;
};
