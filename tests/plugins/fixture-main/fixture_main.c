/* A main plugin that uses the early plugin's service. */
#include "../fixture.h"

struct GreetingApi {
    uint64_t size;
    const char* (*greeting)(void);
};

static const char* greeting_of(void) {
    return "";
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    const struct GreetingApi* api = host->get_service(self, "fixture-early.greeting", 1);
    if (api == 0 || api->size < sizeof(struct GreetingApi)) {
        say("fixture-early.greeting is missing");
        return TREVN_ERROR_NOT_FOUND;
    }
    say("fixture-early says: %s", api->greeting());
    const TrevnGameInfo* game = host->game;
    say("game %s (info of %u bytes), SHA-256 %s", game->build ? game->build : "unknown",
        game->size, game->sha256 ? game->sha256 : "not checked yet");
    /* Code of the game is reached through declared symbols only: a raw pointer into it is
       refused. */
    void* original = 0;
    host->hook_function_at(self, (char*)game->image_base + 0x1000, 0, 0, (void*)greeting_of,
                           &original, 0);
    return TREVN_OK;
}
