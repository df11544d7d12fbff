/* Stands in for the game plugin where the loader needs it: from its frame hook it tells
   everyone, once, that the game is ready. */
#include "../fixture.h"

static int (*original_frame)(int);
static int published;

static int frame_detour(int frame) {
    if (frame >= 2 && !published) {
        published = 1;
        g_host->publish(g_self, "trevn-game.ready", 0);
    }
    return original_frame(frame);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    return host->hook_function(self, FRAME_SYMBOL, (void*)frame_detour, (void**)&original_frame, 0);
}
