/* Asks trevn-game to restart the game, as the overlay's "Restart game" button does, the first
   time the main menu shows or a campaign starts, whichever comes first, closing the campaign;
   logs the answer. */
#include "../fixture.h"
#include "trevn/trevn_game.h"

static const TrevnGameApi* g_game;
static int g_asked;

static void ask(void) {
    g_asked = 1;
    say("restart answered %d", (int)g_game->restart(g_self, 1));
}

static void on_main_menu(const char* event, const void* payload, void* context) {
    (void)event;
    (void)payload;
    (void)context;
    if (!g_asked && g_game->in_main_menu()) ask();
}

static void on_session(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGameSession* session = (const TrevnGameSession*)payload;
    if (!g_asked && session->change == TREVN_GAME_SESSION_STARTED) ask();
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    g_game = (const TrevnGameApi*)host->get_service(self, "trevn-game.game", 1);
    if (g_game == 0 || g_game->size < sizeof(TrevnGameApi)) return TREVN_ERROR_NOT_FOUND;
    const TrevnResult subscribed = host->subscribe(self, "trevn-game.session", on_session, 0);
    if (subscribed != TREVN_OK) return subscribed;
    return host->subscribe(self, "trevn-game.main_menu", on_main_menu, 0);
}
