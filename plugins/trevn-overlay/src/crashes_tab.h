#pragma once
// The panel's Crashes tab: the newest crash report of an earlier start, the plugins it blames
// and what the player can do about them. Render thread, inside the panel window.
#include <string>
#include <vector>

#include "snapshot_records.h"

namespace overlay {

void draw_crashes_tab();

// The names of the plugins a report names: the name of the plugin of this start with that id
// when it has one, else the id.
std::vector<std::string> crash_plugin_names(const CrashFacts& crash,
                                            const std::vector<PluginFacts>& plugins);

}  // namespace overlay
