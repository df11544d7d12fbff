/* Hooks the game's frame function; its detour crashes the game in frame 2 by writing to an
   address nobody maps. */
#include "../fixture.h"

static int (*original_frame)(int);

static int frame_detour(int frame) {
    volatile int* volatile nowhere = (volatile int*)16;
    if (frame == 2) *nowhere = frame;
    return original_frame(frame);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    return host->hook_function(self, FRAME_SYMBOL, (void*)frame_detour, (void**)&original_frame, 0);
}
