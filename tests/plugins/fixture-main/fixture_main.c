/* A main plugin that uses the early plugin's service. */
#include "../fixture.h"

struct GreetingApi {
    uint64_t size;
    const char* (*greeting)(void);
};

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    const struct GreetingApi* api = host->get_service(self, "fixture-early.greeting", 1);
    if (api == 0 || api->size < sizeof(struct GreetingApi)) {
        say("fixture-early.greeting is missing");
        return TREVN_ERROR_NOT_FOUND;
    }
    say("fixture-early says: %s", api->greeting());
    return TREVN_OK;
}
