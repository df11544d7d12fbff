/* Asks trevn-game to restart the game the first time the main menu shows, as the overlay's
   "Restart game" button does, and logs the answer. */
#include "../fixture.h"
#include "trevn/trevn_game.h"

static const TrevnGameApi* g_game;
static int g_asked;

static void on_main_menu(const char* event, const void* payload, void* context) {
    (void)event;
    (void)payload;
    (void)context;
    if (g_asked || !g_game->in_main_menu()) return;
    g_asked = 1;
    say("restart answered %d", (int)g_game->restart(g_self, 1));
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    g_game = (const TrevnGameApi*)host->get_service(self, "trevn-game.game", 1);
    if (g_game == 0 || g_game->size < sizeof(TrevnGameApi)) return TREVN_ERROR_NOT_FOUND;
    return host->subscribe(self, "trevn-game.main_menu", on_main_menu, 0);
}
