/* A sample gameplay plugin on trevn-game.commands: in the first frame of each campaign it
   orders what a player orders with the speed buttons and the unit panel: speed 4, its first
   army to drill, and that army to march to the capital. Commands are taken only inside
   trevn-game's frame work, so the orders go out from the frame event. */
#include <stdio.h>
#include <string.h>

#include "trevn/trevn_game.h"

/* Waits for a campaign to start and then issues three orders from the next frame event. on_session
   only sets or clears g_campaign_started; on_frame consumes the flag and calls give_orders, which
   reads the player's country from g_world and sends commands through g_commands. Every order
   passes through order, which runs it and logs the answer with its counts. */
static const TrevnHost* g_host;
static TrevnPlugin* g_self;
static const TrevnGameWorldApi* g_world;
static const TrevnGameCommandsApi* g_commands;
static int g_campaign_started;

static void report(const char* order, TrevnResult answer, const TrevnGameCommandResult* result) {
    char text[200];
    snprintf(text, sizeof text, "%s: answer %d, posted %u, skipped %u, refused %u", order,
             (int)answer, result->posted, result->skipped, result->refused);
    g_host->log(g_self, TREVN_LOG_INFO, text);
}

static TrevnResult order(TrevnGameCommand* command, const char* what) {
    TrevnGameCommandResult result;
    /* Cleared first, so that report prints zeros rather than stack contents for counts that the
       call leaves unwritten. size is set after the memset, which would otherwise wipe it. */
    memset(&result, 0, sizeof result);
    result.size = sizeof result;
    const TrevnResult answer = g_commands->run(g_self, command, &result);
    report(what, answer, &result);
    return answer;
}

static void give_orders(void) {
    TrevnGameCommand command;
    memset(&command, 0, sizeof command);
    command.size = sizeof command;
    command.type = TREVN_GAME_COMMAND_SPEED;
    command.speed = 4;
    /* The answer is only logged: a refused speed order does not keep the army orders from being
       tried. */
    order(&command, "speed 4");

    char tag[5] = {0};
    uint64_t units[1] = {0};
    uint32_t count = 0;
    TrevnGameCountry country;
    memset(&country, 0, sizeof country);
    country.size = sizeof country;
    /* Each call runs only if the one before it succeeded, so found holds the first failure. The
       country is read for its capital, the target of the march below. */
    TrevnResult found = g_world->player_country(tag);
    if (found == TREVN_OK) found = g_world->country(tag, &country);
    if (found == TREVN_OK) found = g_world->country_units(tag, units, 1, &count);
    if (found != TREVN_OK || count == 0) {
        char text[120];
        snprintf(text, sizeof text, "no army to order (the world answered %d, %u unit(s))",
                 (int)found, count);
        g_host->log(g_self, TREVN_LOG_INFO, text);
        return;
    }
    TrevnGameUnitRef army;
    memset(&army, 0, sizeof army);
    army.unit = units[0];
    /* Copies the three letters of the tag; the memset has already zeroed what follows them. */
    memcpy(army.tag, tag, 3);
    army.kind = 0;

    memset(&command, 0, sizeof command);
    command.size = sizeof command;
    command.type = TREVN_GAME_COMMAND_DRILL;
    command.flags = TREVN_GAME_COMMAND_DRILL_ON;
    command.unit_count = 1;
    /* The command points at the local army, which therefore has to stay alive and unchanged
       through both orders below. */
    command.units = &army;
    order(&command, "drill");

    /* The move reuses the drill command with its unit list. The flags are reset because DRILL_ON
       belongs to the drill alone. */
    command.type = TREVN_GAME_COMMAND_MOVE;
    command.flags = 0;
    command.province = country.capital;
    order(&command, "move to the capital");
}

static void on_session(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGameSession* session = (const TrevnGameSession*)payload;
    /* Any other session change clears the flag, so a start that is followed by another change
       before the next frame gives no orders. */
    g_campaign_started = session->change == TREVN_GAME_SESSION_STARTED;
}

static void on_frame(const char* event, const void* payload, void* context) {
    (void)event;
    (void)payload;
    (void)context;
    if (!g_campaign_started) return;
    /* Cleared before the orders go out, so they are given once per start, even when some of them
       fail. */
    g_campaign_started = 0;
    give_orders();
}

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    if (host->api_version != TREVN_HOST_API_VERSION || host->size < 240) {
        return TREVN_ERROR_UNSUPPORTED;
    }
    g_host = host;
    g_self = self;
    g_world = host->get_service(self, "trevn-game.world", 1);
    g_commands = host->get_service(self, "trevn-game.commands", 3);
    /* Both tables are checked before anything is subscribed, so the handlers can use them without
       checks of their own. */
    if (g_world == NULL || g_world->size < sizeof(TrevnGameWorldApi) || g_commands == NULL ||
        g_commands->size < sizeof(TrevnGameCommandsApi)) {
        host->log(self, TREVN_LOG_WARNING, "trevn-game.world v1 or trevn-game.commands v3 is missing");
        return TREVN_ERROR_NOT_FOUND;
    }
    TrevnResult subscribed = host->subscribe(self, "trevn-game.session", on_session, NULL);
    if (subscribed == TREVN_OK) {
        subscribed = host->subscribe(self, "trevn-game.frame", on_frame, NULL);
    }
    return subscribed;
}
