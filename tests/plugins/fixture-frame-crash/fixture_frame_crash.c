/* Hooks the game's frame function; its detour crashes the game in the frame its setting
   "frame" names (2 unless set) by writing to an address nobody maps. */
#include "../fixture.h"

enum { FRAME_SETTING };

static int (*original_frame)(int);
static int64_t crash_frame;

static int frame_detour(int frame) {
    volatile int* volatile nowhere = (volatile int*)16;
    if (frame == crash_frame) {
        say("crashing in frame %d", frame);
        *nowhere = frame;
    }
    return original_frame(frame);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    crash_frame = host->setting_int(self, FRAME_SETTING);
    return host->hook_function(self, FRAME_SYMBOL, (void*)frame_detour, (void**)&original_frame,
                               0);
}
