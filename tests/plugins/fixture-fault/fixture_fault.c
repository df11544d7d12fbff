/* Hooks the frame, offers a service and subscribes to an event, then faults in its load:
   the loader must take all of it back. */
#include "../fixture.h"

static int (*original_frame)(int);

static int frame_detour(int frame) {
    say("fixture-fault's frame detour ran");
    return original_frame(frame);
}

static void on_event(const char* event, const void* payload, void* context) {
    (void)payload;
    (void)context;
    say("fixture-fault got %s", event);
}

static const uint64_t kTable[2] = {sizeof kTable, 0};

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    host->hook_function(self, FRAME_SYMBOL, (void*)frame_detour, (void**)&original_frame, 0);
    host->register_service(self, "fixture-fault.api", 1, kTable);
    host->subscribe(self, "fixture-fault.ping", on_event, 0);
    host->subscribe(self, "trevn.plugins_loaded", on_event, 0);
    volatile int* volatile nowhere = (volatile int*)16;
    *nowhere = 1;
    return TREVN_OK;
}
