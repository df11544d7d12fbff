#pragma once
// last-start.toml: what this start used, for the manager, which shows it as "in effect".
#include "core/image/last_start.h"
#include "core/plan/player_choices.h"
#include "core/plan/start_plan.h"
#include "loader/plugin_manager.h"
#include "loader/startup.h"

namespace trevn {

// The record of this start: the lists of trevn.toml as read (disabled_plugins as the plan
// took it over), the approvals read, and the saved value of every setting of each plugin
// that loads.
LastStart last_start_record(const StartPlan& plan, const PlayerChoices& choices,
                            const PluginManager& manager);

// Writes the record to trevn/data/trevn/last-start.toml and keeps its text in the state; a
// failed write is logged and leaves the state's text empty.
void write_last_start(LoaderState& state, const LastStart& record);

}  // namespace trevn
