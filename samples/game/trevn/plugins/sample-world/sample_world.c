/* A sample main plugin on trevn-game.world: at each session start it logs the player's
   country, its capital's name and how many provinces it owns. The session event is
   published inside trevn-game's frame work, where the world can be read. */
#include <stdio.h>
#include <string.h>

#include "trevn/trevn_game.h"

static const TrevnHost* g_host;
static TrevnPlugin* g_self;
static const TrevnGameWorldApi* g_world;

static void on_session(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGameSession* session = (const TrevnGameSession*)payload;
    if (session->change != TREVN_GAME_SESSION_STARTED) return;
    char text[200];
    char tag[5] = {0};
    TrevnResult result = g_world->player_country(tag);
    TrevnGameCountry country;
    memset(&country, 0, sizeof country);
    country.size = sizeof country;
    if (result == TREVN_OK) result = g_world->country(tag, &country);
    char capital[64] = "";
    if (result == TREVN_OK) {
        result = g_world->province_name(country.capital, capital, sizeof capital, NULL);
    }
    if (result != TREVN_OK) {
        snprintf(text, sizeof text, "session %llu: the world answered %d",
                 (unsigned long long)session->number, (int)result);
    } else {
        snprintf(text, sizeof text, "session %llu: the player is %s, capital %s, %d province(s)",
                 (unsigned long long)session->number, tag, capital, (int)country.province_count);
    }
    g_host->log(g_self, TREVN_LOG_INFO, text);
}

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    if (host->api_version != TREVN_HOST_API_VERSION || host->size < 240) {
        return TREVN_ERROR_UNSUPPORTED;
    }
    g_host = host;
    g_self = self;
    g_world = host->get_service(self, "trevn-game.world", 1);
    if (g_world == NULL || g_world->size < sizeof(TrevnGameWorldApi)) {
        host->log(self, TREVN_LOG_WARNING, "trevn-game.world v1 is missing");
        return TREVN_ERROR_NOT_FOUND;
    }
    return host->subscribe(self, "trevn-game.session", on_session, NULL);
}
