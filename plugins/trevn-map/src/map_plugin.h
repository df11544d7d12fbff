#pragma once
// The plugin object of trevn-map: its load takes the game's places, offers trevn-map.modes,
// hooks the game's map-mode functions and follows the game's sessions and frames.
#include "trevn/trevn.hpp"

class TrevnMap : public trevn::Plugin {
public:
    void load(trevn::Host& host) override;
};

namespace trevn_map {

// The module of another program that hooks the same map-mode functions and lends the same
// numbers: while it is loaded, the plugin keeps out of its way.
inline constexpr const wchar_t* kOtherLoaderModule = L"eu4agent.dll";

// trevn-game.ready: when that program came since the load, its hooks and ours would fight
// over the same numbers: the refusal flag is set and every hook passes the game's calls on.
void on_ready();
// trevn-game.month.
void on_month();

}  // namespace trevn_map
