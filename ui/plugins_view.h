#pragma once
#include <string>

namespace trevn::ui {

// The Plugins page's model of the managed folder's plugins.
struct PluginsView {};

// The Plugins tab's state between frames.
struct PluginsTab {
    std::string selected;  // id of the selected plugin; empty when none
};

// How many rows wait for the player's approval.
int count_waiting(const PluginsView& view);

}  // namespace trevn::ui
