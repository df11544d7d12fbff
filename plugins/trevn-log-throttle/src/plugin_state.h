#pragma once
// The plugin's state, one instance made when the DLL is loaded and never freed: the game's
// threads use it until the process ends, after any destructor of ours could run.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "log_selection.h"
#include "message_table.h"
#include "script_errors_window.h"
#include "throttle_core.h"
#include "trevn/trevn.hpp"

namespace log_throttle {

struct PluginState {
    // The settings in effect, changed by the player at once.
    std::atomic<int64_t> repeats{10};
    std::atomic<int64_t> report_seconds{60};
    std::atomic<bool> full_log{false};
    // Read once at load, before the swaps that make the game's threads read it.
    LogSelection selection;
    // Where a sink keeps its file object, and the file object its path.
    size_t file_offset = 0;
    size_t path_offset = 0;
    // The swapped slots; previous is the game's own function.
    trevn::PointerSwap write_swap;
    trevn::PointerSwap destroy_swap;
    ThrottleState throttle;
    MessageTable messages;
    ScriptErrorsWindow window;
};

PluginState& plugin_state();
// For tests: a fresh state from now on. The old one is kept, as a thread may still use it.
void renew_plugin_state();

}  // namespace log_throttle
