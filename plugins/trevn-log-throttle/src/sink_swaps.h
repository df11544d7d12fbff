#pragma once
// The game's file sinks as the plugin takes them over: the two slots of their virtual table
// lead here, and every line of a selected log passes the throttle before (or instead of)
// reaching the game's own write.
#include <cstdint>
#include <string_view>

#include "plugin_state.h"
#include "plugins/common/game_string.h"

namespace log_throttle {

// The path of a sink's log through the two offsets; empty when the sink has no file object.
std::string_view sink_path(const PluginState& state, const void* sink);

// The replacements of the slots, with the game's arguments. No C++ exception leaves them:
// a throttle failure writes the line, failures of the reports and of the counting are
// dropped, and the game's own destructor always runs.
extern "C" void sink_write(void* sink, int32_t channel, const trevn::kit::GameString* file,
                           int32_t line, const trevn::kit::GameString* message);
extern "C" void* sink_destroy(void* sink, uint32_t flags);

}  // namespace log_throttle
