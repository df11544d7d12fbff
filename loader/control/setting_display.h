#pragma once
// A setting's value as the player reads it, in the control service and the gameplay lines.
#include <string>

#include "core/formats/setting_value.h"
#include "core/formats/settings_schema.h"

namespace trevn {

// bool "true"/"false"; int in decimal; float the shortest text that reads back as the same
// double ("inf", "nan", "nan(ind)", "nan(snan)" for the others, "-" before when the sign bit
// is set); enum the option's name ("" out of range); string the text; key the chord text.
std::string value_display_text(const SettingDecl& decl, const SettingValue& value);

}  // namespace trevn
