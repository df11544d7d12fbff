/* A plugin whose load never returns, as one that waits for something that never comes:
   trevn_plugin_load says so and then waits forever, on the loader's thread as fixture-stuck,
   on the game's main thread before its entry code as fixture-stuck-early. */
#include <windows.h>

#include "../fixture.h"

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    say("waiting for what never comes");
    for (;;) Sleep(INFINITE);
}
