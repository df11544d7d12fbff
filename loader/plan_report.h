#pragma once
// The start plan as the player reads it in the log.
#include "core/plan/inventory.h"
#include "core/plan/start_plan.h"

namespace trevn {

// The plan's own lines, the plugins from mods that load and those a local plugin hides, the
// plugins that do not load with their reasons, and how many load.
void log_plan(const StartPlan& plan, const PluginInventory& inventory);

}  // namespace trevn
