/* A plugin that loads and then keeps the loader's main phase from ending: its subscriber to
   trevn.plugins_loaded says so and waits for what never comes. No plugin's load is under way
   while it waits. */
#include <windows.h>

#include "../fixture.h"

static void wait_forever(const char* event, const void* payload, void* context) {
    (void)event;
    (void)payload;
    (void)context;
    say("trevn.plugins_loaded: waiting for what never comes");
    for (;;) Sleep(INFINITE);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    return host->subscribe(self, TREVN_PLUGINS_LOADED_EVENT, wait_forever, 0);
}
