#pragma once
// The overlay's editor of one plugin setting in the Plugins tab: one control by the setting's
// type; every change is sent to the loader at once. Key settings take the next key pressed in
// the game window.
#include <cstddef>
#include <string>

#include "plugins_view.h"

namespace overlay {

void draw_setting_editor(std::size_t row, std::size_t setting);
// The display text of a value text: "on"/"off", an option's label, "no key".
std::string value_text(const HostSetting& setting, const std::string& value);

}  // namespace overlay
