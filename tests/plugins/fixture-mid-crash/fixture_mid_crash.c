/* A mid hook at the start of the game's frame function; its callback crashes the game in
   frame 2 (the frame number arrives in rcx) by writing to an address nobody maps. */
#include "../fixture.h"

static void at_frame(TrevnRegisters* registers, void* context) {
    volatile int* volatile nowhere = (volatile int*)16;
    (void)context;
    if ((uint32_t)registers->rcx == 2) *nowhere = 2;
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    return host->mid_hook(self, FRAME_SYMBOL, at_frame, 0, 0);
}
