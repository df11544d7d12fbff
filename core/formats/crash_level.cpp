/*
 * Maps each crash level to a fixed word held in static storage, so the returned view stays valid.
 */
#include "core/formats/crash_level.h"

namespace trevn {

std::string_view crash_level_word(CrashLevel level) {
    switch (level) {
        case CrashLevel::no_plugin:
            return "no_plugin";
        case CrashLevel::plugin_on_stack:
            return "plugin_on_stack";
        case CrashLevel::in_plugin_change:
            return "in_plugin_change";
        case CrashLevel::in_plugin_code:
            return "in_plugin_code";
    }
    // Reached only by a number cast into the enumeration.
    return "?";
}

}  // namespace trevn
