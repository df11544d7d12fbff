#pragma once
// The report of the call counters in the log when the game exits (profile = true).
#include "loader/changes/change_registry.h"
#include "loader/log.h"
#include "loader/plugin_manager.h"

namespace trevn {

// A header with the number of counted changes, then one line per change under the id of its
// plugin or module ("?" when there is none). Never waits: at exit another thread may have
// stopped while holding the registry or the log, so a busy registry gives only a warning
// and a busy log drops the rest.
void write_call_counters(const ChangeRegistry& registry, const PluginManager* manager,
                         LoaderLog& log);

}  // namespace trevn
