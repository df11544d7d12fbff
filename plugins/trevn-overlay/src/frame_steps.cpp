#include "frame_steps.h"

#include "overlay_state.h"

namespace overlay {

std::string store_captured_key(const std::string&, std::int32_t, std::int64_t) {
    return {};
}

}  // namespace overlay
