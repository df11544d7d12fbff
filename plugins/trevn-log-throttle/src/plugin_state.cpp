/*
 * Keeps the current state behind an atomic pointer, stored with release and loaded with acquire,
 * so readers see it fully built.
 */
#include "plugin_state.h"

namespace log_throttle {
namespace {

std::atomic<PluginState*> g_plugin_state{new PluginState};

}  // namespace

PluginState& plugin_state() {
    return *g_plugin_state.load(std::memory_order_acquire);
}

void renew_plugin_state() {
    g_plugin_state.store(new PluginState, std::memory_order_release);
}

}  // namespace log_throttle
