#pragma once
// The facts block and notes of a plugin's detail in the overlay's Plugins tab.
#include <cstddef>
#include <cstdint>
#include <string>

#include "snapshot_records.h"
#include "ui/plugins_model.h"

namespace overlay {

// Where a mod comes from: "Workshop <id>", or "local mod".
std::string mod_where(const ModPluginFacts& plugin);
// "from mod '<name>' (Workshop <id>)", or "(local mod)": one text, so that the noun takes the
// case its preposition needs ("z moda", "aus dem Mod").
std::string from_mod_label(const ModPluginFacts& plugin);
// The key of a setting's edit buffers: "<plugin id>/<index>".
std::string setting_key(const std::string& plugin, std::int32_t index);

// The approval box of a plugin from a mod.
trevn::ui::ModStateView mod_state_view(const ModPluginFacts& m);

void draw_plugin_facts(std::size_t row);
void draw_plugin_notes(std::size_t row);

}  // namespace overlay
