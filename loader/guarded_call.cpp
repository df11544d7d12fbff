/*
 * Runs a plugin's load function under call_guarded, which passes on one pointer, so the arguments
 * and the result slot travel together in a struct on the caller's stack.
 */
#include "loader/guarded_call.h"

namespace trevn {
namespace {

struct PluginLoadCall {
    TrevnPluginLoadFn load;
    const TrevnHost* host;
    TrevnPlugin* plugin;
    TrevnResult result;
};

void run_plugin_load(void* argument) {
    auto* call = static_cast<PluginLoadCall*>(argument);
    call->result = call->load(call->host, call->plugin);
}

}  // namespace

TrevnResult call_plugin_load_guarded(TrevnPluginLoadFn load, const TrevnHost* host,
                                     TrevnPlugin* plugin, uint32_t* code) {
    // The result starts as an error and changes only once load has returned.
    PluginLoadCall call{load, host, plugin, TREVN_ERROR_INTERNAL};
    if (!call_guarded(run_plugin_load, &call, code)) return TREVN_ERROR_INTERNAL;
    return call.result;
}

}  // namespace trevn
