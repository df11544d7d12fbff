/* A sample early plugin: it loads on the game's main thread before the game's own code,
   hooks the game's frame function and offers a greeting to other plugins. */
#include <stdint.h>

#include "trevn/trevn.h"

static const TrevnHost* g_host;
static TrevnPlugin* g_self;
static int (*original_frame)(int);

static int frame_detour(int frame) {
    if (frame == 1) g_host->log(g_self, TREVN_LOG_INFO, "the game runs its first frame");
    return original_frame(frame);
}

/* The service: a size word first, then the functions. */
struct SampleGreeting {
    uint64_t size;
    const char* (*greeting)(void);
};

static const char* greeting(void) {
    return "Hello from the early phase!";
}

static const struct SampleGreeting kGreeting = {sizeof(struct SampleGreeting), greeting};

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    if (host->api_version != TREVN_HOST_API_VERSION || host->size < 240) {
        return TREVN_ERROR_UNSUPPORTED;
    }
    g_host = host;
    g_self = self;
    /* Symbol 0 is the frame function of symbols.toml. */
    TrevnResult result =
        host->hook_function(self, 0, (void*)frame_detour, (void**)&original_frame, 0);
    if (result != TREVN_OK) return result;
    result = host->register_service(self, "sample-early.greeting", 1, &kGreeting);
    if (result != TREVN_OK) return result;
    host->log(self, TREVN_LOG_INFO, "hooked the frame function; offering sample-early.greeting");
    return TREVN_OK;
}
