/* A sample main plugin on trevn-game's per-frame events: it logs each day, month, year,
   player, war, pending-event and out-of-sync event it receives, with its payload. The events
   are published inside trevn-game's frame work, where the world can be read: for an event
   that began waiting it also reads the event's key. */
#include <stdio.h>
#include <string.h>

#include "trevn/trevn_game.h"

/* Turns each subscribed event into one log line. trevn_plugin_load keeps the host, the plugin
   handle and the world table in three statics, then subscribes the handlers from a single table.
   Each handler casts the payload to the struct that goes with its event name, formats it into a
   stack buffer and hands it to say. Only on_pending_event also calls the world table, so the
   statics have to be set before the first subscription. */
static const TrevnHost* g_host;
static TrevnPlugin* g_self;
static const TrevnGameWorldApi* g_world;

static void say(const char* text) {
    g_host->log(g_self, TREVN_LOG_INFO, text);
}

/* A tag of a payload: up to three letters, "none" when empty. */
static const char* tag_text(const char tag[4], char out[5]) {
    /* All four bytes are copied and a terminator of our own follows, so a tag that fills them
       still ends. "ABC" comes back as "ABC"; a tag whose first byte is zero comes back as "none". */
    memcpy(out, tag, 4);
    out[4] = '\0';
    return out[0] != '\0' ? out : "none";
}

static void on_day(const char* event, const void* payload, void* context) {
    (void)context;
    /* Three events share this handler, so the event name at the start of the line is what tells
       them apart. With days 1 the dates read like "1 day(s), 1500-01-31 to 1500-02-01". */
    const TrevnGameDayEvent* day = (const TrevnGameDayEvent*)payload;
    char text[200];
    snprintf(text, sizeof text, "%s: %d day(s), %d-%02d-%02d to %d-%02d-%02d (session %llu)", event,
             (int)day->days, (int)day->before.year, (int)day->before.month, (int)day->before.day,
             (int)day->now.year, (int)day->now.month, (int)day->now.day,
             (unsigned long long)day->now.session);
    say(text);
}

static void on_player(const char* event, const void* payload, void* context) {
    (void)context;
    const TrevnGamePlayerEvent* player = (const TrevnGamePlayerEvent*)payload;
    /* tag_text can return the buffer it is given, so two tags in one snprintf call need a buffer
       each. */
    char now[5], before[5], text[200];
    snprintf(text, sizeof text, "%s: %s, before %s (session %llu)", event,
             tag_text(player->tag, now), tag_text(player->previous, before),
             (unsigned long long)player->session);
    say(text);
}

static void on_war(const char* event, const void* payload, void* context) {
    (void)context;
    const TrevnGameWarEvent* war = (const TrevnGameWarEvent*)payload;
    char attacker[5], defender[5], text[300];
    snprintf(text, sizeof text, "%s: %s \"%s\", %s against %s (session %llu)", event,
             war->change == TREVN_GAME_WAR_STARTED ? "started" : "ended", war->name,
             tag_text(war->attacker, attacker), tag_text(war->defender, defender),
             (unsigned long long)war->session);
    say(text);
}

static void on_pending_event(const char* event, const void* payload, void* context) {
    (void)context;
    const TrevnGamePendingEventEvent* pending = (const TrevnGamePendingEventEvent*)payload;
    char country[5], key[64] = "", text[300];
    /* An added entry can still be read; a gone one is no longer in the game. */
    if (pending->change == TREVN_GAME_PENDING_ADDED) {
        /* The separating space lives in key itself and the text follows it, with one byte less of
           room. A key "abc.1" gives "entry 7 abc.1 for"; a gone entry leaves key empty and gives
           "entry 7 for". */
        key[0] = ' ';
        if (g_world->pending_event_key(pending->entry, key + 1, sizeof key - 1, NULL) != TREVN_OK) {
            /* Overwrites the leading space and anything the failed call left behind. */
            strcpy(key, " (unreadable)");
        }
    }
    snprintf(text, sizeof text, "%s: %s entry %d%s for %s (session %llu)", event,
             pending->change == TREVN_GAME_PENDING_ADDED ? "added" : "gone", (int)pending->entry,
             key, tag_text(pending->country, country), (unsigned long long)pending->session);
    say(text);
}

static void on_oos(const char* event, const void* payload, void* context) {
    (void)context;
    const TrevnGameOosEvent* oos = (const TrevnGameOosEvent*)payload;
    char text[200];
    snprintf(text, sizeof text, "%s: state %d, before %d (session %llu)", event, (int)oos->state,
             (int)oos->previous, (unsigned long long)oos->session);
    say(text);
}

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    if (host->api_version != TREVN_HOST_API_VERSION || host->size < 240) {
        return TREVN_ERROR_UNSUPPORTED;
    }
    g_host = host;
    g_self = self;
    g_world = host->get_service(self, "trevn-game.world", 1);
    /* A table smaller than the struct this plugin was built with may lack functions at its end, so
       it counts as missing. */
    if (g_world == NULL || g_world->size < sizeof(TrevnGameWorldApi)) {
        host->log(self, TREVN_LOG_WARNING, "trevn-game.world v1 is missing");
        return TREVN_ERROR_NOT_FOUND;
    }
    static const struct {
        const char* name;
        TrevnEventFn handler;
    } kEvents[] = {
        {"trevn-game.day", on_day},  {"trevn-game.month", on_day},
        {"trevn-game.year", on_day}, {"trevn-game.player", on_player},
        {"trevn-game.war", on_war},  {"trevn-game.pending_event", on_pending_event},
        {"trevn-game.oos", on_oos},
    };
    /* The first refused subscription ends the load with its own code. */
    for (size_t i = 0; i < sizeof kEvents / sizeof kEvents[0]; ++i) {
        const TrevnResult result = host->subscribe(self, kEvents[i].name, kEvents[i].handler, NULL);
        if (result != TREVN_OK) return result;
    }
    return TREVN_OK;
}
