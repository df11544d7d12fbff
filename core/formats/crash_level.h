#pragma once
#include <cstdint>
#include <string_view>

namespace trevn {

// How firmly a crash report ties the crash to a plugin, weakest first.
enum class CrashLevel : std::int32_t {
    no_plugin = 0,
    plugin_on_stack = 1,
    in_plugin_change = 2,
    in_plugin_code = 3,
};

// The word a crash report writes under "level": "no_plugin", "plugin_on_stack",
// "in_plugin_change" or "in_plugin_code"; "?" for a value outside the enumeration.
std::string_view crash_level_word(CrashLevel level);

}  // namespace trevn
