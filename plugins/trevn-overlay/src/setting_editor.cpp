#include "setting_editor.h"

namespace overlay {

void draw_setting_editor(std::size_t, std::size_t) {}
std::string value_text(const HostSetting&, const std::string& value) {
    return value;
}

}  // namespace overlay
