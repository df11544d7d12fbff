#pragma once
// The loader's guarded calls: the guard itself, and the call of a plugin's load function
// under it.
#include <cstdint>

#include "core/base/guarded_call.h"
#include "trevn/trevn.h"

namespace trevn {

// The plugin's answer, or TREVN_ERROR_INTERNAL with the code stored when an exception left
// trevn_plugin_load.
TrevnResult call_plugin_load_guarded(TrevnPluginLoadFn load, const TrevnHost* host,
                                     TrevnPlugin* plugin, uint32_t* code);

}  // namespace trevn
