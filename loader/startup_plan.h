#pragma once
// Start-up's stock-taking and plan: the inventory of plugin folders, the player's choices and
// the start plan, then the plan's work on disk (approved copies, retired settings).
#include "core/formats/messages.h"
#include "core/formats/trevn_toml.h"
#include "core/plan/player_choices.h"
#include "core/plan/start_plan.h"
#include "loader/startup.h"

namespace trevn {

// What start-up decided for this start.
struct StartDecision {
    PlayerChoices choices;
    StartPlan plan;
};

// Reads the game image beneath every change, takes the inventory (kept in the state), reads
// the player's choices and plans the start. Logs the inventory's and the plan's warnings and
// fills the state's control preparation.
StartDecision plan_this_start(LoaderState& state, const TrevnToml& toml,
                              const i18n::Message& unknown_build_reason);

// Removes stale approved copies, makes the missing ones (a failure is kept in the state for
// the plugin of that mod) and moves retired settings; logs each outcome.
void carry_out_plan(LoaderState& state, const StartPlan& plan, const PlayerChoices& choices);

// "<id> from mod '<name>' (Workshop <id>)", or "(local mod)" for a mod outside the Workshop.
std::string mod_plugin_label(const ModPlugin& plugin);

}  // namespace trevn
