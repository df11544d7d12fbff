/* Hooks symbol 0 with a detour that calls the game's function and counts the call after it
   returned, so that its frame stays on the stack while the game's function runs. */
#include "../fixture.h"

static uint64_t (*original_function)(uint64_t);

FIXTURE_EXPORT volatile uint64_t fixture_passes_calls;

static uint64_t function_detour(uint64_t value) {
    uint64_t result = original_function(value);
    fixture_passes_calls++;
    return result;
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    return host->hook_function(self, 0, (void*)function_detour, (void**)&original_function, 0);
}
