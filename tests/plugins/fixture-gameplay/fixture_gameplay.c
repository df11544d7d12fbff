/* An early plugin that changes gameplay and offers no opt-in: it hooks the frame, logging
   each frame it sees, and logs when the loader suspends and resumes it. */
#include "../fixture.h"

static int (*original_frame)(int);

static int frame_detour(int frame) {
    say("gameplay frame %d", frame);
    return original_frame(frame);
}

static void told(const char* event, const void* payload, void* context) {
    (void)payload;
    (void)context;
    say("%s", event);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    host->subscribe(self, "trevn.suspended", told, 0);
    host->subscribe(self, "trevn.resumed", told, 0);
    return host->hook_function(self, FRAME_SYMBOL, (void*)frame_detour, (void**)&original_frame, 0);
}
