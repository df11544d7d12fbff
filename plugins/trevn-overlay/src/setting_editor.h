#pragma once
// The overlay's editor of one plugin setting in the Plugins tab: one control by the setting's
// type; every change is sent to the loader at once. Key settings take the next key pressed in
// the game window.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins_view.h"

namespace overlay {

void draw_setting_editor(std::size_t row, std::size_t setting);
// Stores a captured key for a key setting (by its index in the plugin), off the frame; the
// setting's editor shows it from now on.
void save_captured_key(const std::string& plugin, std::int32_t setting, std::int64_t key);
// The display text of a value text: "on"/"off", an option's label, "no key".
std::string value_text(const HostSetting& setting, const std::string& value);

}  // namespace overlay
