#pragma once
// The start plan turned into what the plugin manager is built from: one entry per plugin
// the plan loads, with its symbols resolved against the running game, and one per plugin it
// does not load, with the plan's reason.
#include <vector>

#include "core/plan/start_plan.h"
#include "loader/plugin_manager.h"
#include "loader/startup.h"

namespace trevn {

// In plan order. Logs "<id>: N symbol(s) verified" for each plugin with a symbols file.
std::vector<PluginLoadEntry> plugins_to_load(const LoaderState& state, const StartPlan& plan);

// In plan order; a local plugin's manifest comes along when the plan carries it.
std::vector<PluginOtherEntry> plugins_not_loaded(const LoaderState& state, const StartPlan& plan);

}  // namespace trevn
