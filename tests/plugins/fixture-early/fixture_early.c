/* An early plugin: hooks the game's frame function, logging each frame, and offers a
   service that a main plugin uses. */
#include "../fixture.h"

static int (*original_frame)(int);

static int frame_detour(int frame) {
    say("frame %d", frame);
    return original_frame(frame);
}

struct GreetingApi {
    uint64_t size;
    const char* (*greeting)(void);
};

static const char* greeting(void) {
    return "hello from fixture-early";
}

static const struct GreetingApi kGreetingApi = {sizeof(struct GreetingApi), greeting};

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    TrevnResult result =
        host->hook_function(self, FRAME_SYMBOL, (void*)frame_detour, (void**)&original_frame, 0);
    if (result != TREVN_OK) return result;
    result = host->register_service(self, "fixture-early.greeting", 1, &kGreetingApi);
    if (result != TREVN_OK) return result;
    say("hooked the frame; offers fixture-early.greeting");
    return TREVN_OK;
}
