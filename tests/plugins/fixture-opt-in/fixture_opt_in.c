/* An early plugin whose module "rules" changes gameplay and offers the ironman opt-in: the
   module hooks the frame, logging each frame it sees, and logs when the loader suspends and
   resumes it. */
#include "../fixture.h"

static TrevnPlugin* g_rules;
static int (*original_frame)(int);

static int frame_detour(int frame) {
    say_as(g_rules, "rules frame %d", frame);
    return original_frame(frame);
}

static void told(const char* event, const void* payload, void* context) {
    (void)payload;
    (void)context;
    say_as(g_rules, "%s", event);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    TrevnResult result = host->module(self, "rules", &g_rules);
    if (result != TREVN_OK) return result;
    host->subscribe(g_rules, "trevn.suspended", told, 0);
    host->subscribe(g_rules, "trevn.resumed", told, 0);
    return host->hook_function(g_rules, FRAME_SYMBOL, (void*)frame_detour, (void**)&original_frame,
                               0);
}
