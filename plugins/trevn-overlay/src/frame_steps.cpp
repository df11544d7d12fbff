#include "frame_steps.h"

#include "overlay_state.h"

namespace overlay {

void register_services(const trevn::Host&) {}

std::string store_captured_key(const std::string&, std::int32_t, std::int64_t) {
    return {};
}

void draw_menu_badge(std::uint64_t) {}
void draw_open_plugin_panels() {}

}  // namespace overlay
