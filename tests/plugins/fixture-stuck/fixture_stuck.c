/* A main-phase plugin whose load never returns, as one that waits for something that never
   comes: trevn_plugin_load says so and then waits forever on the loader's thread. */
#include <windows.h>

#include "../fixture.h"

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    say("waiting for what never comes");
    for (;;) Sleep(INFINITE);
}
