/*
 * Passes a captured key on as a setting's integer value; a negative setting index stores nothing
 * and returns empty text.
 */
#include "frame_steps.h"

#include "overlay_state.h"

namespace overlay {

std::string store_captured_key(const std::string& plugin, std::int32_t setting, std::int64_t key) {
    if (setting < 0) return {};
    TrevnControlValue value{};
    value.integer = key;
    return state().set_setting(plugin, static_cast<std::uint32_t>(setting), value);
}

}  // namespace overlay
