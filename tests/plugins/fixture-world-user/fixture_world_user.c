/* An early plugin on trevn-game.world, written in C against trevn_game.h: at each session
   start it reads the provinces, countries and the player; at the end of each frame it says
   whenever what the player looks at changed. Its load, outside the frame work, is refused. */
#include <string.h>

#include "../fixture.h"
#include "trevn/trevn_game.h"

/* Set by trevn_plugin_load before it subscribes, because both callbacks call through it without a
   check. */
static const TrevnGameWorldApi* g_world;
/* The last line on_frame logged. It starts empty, so the first frame's text differs from it and is
   logged. */
static char g_shown[256];

/* Both reads are made before either result is looked at, so an id that province() refuses still
   logs what province_name() answered for it. */
static void describe_province(int32_t id) {
    TrevnGameProvince p;
    memset(&p, 0, sizeof p);
    /* Must follow the memset, which would wipe it. The clearing makes members that the call leaves
       unwritten show as 0. */
    p.size = sizeof p;
    TrevnResult result = g_world->province(id, &p);
    char name[64] = "";
    uint32_t length = 0;
    TrevnResult named = g_world->province_name(id, name, sizeof name, &length);
    if (result != 0) {
        say("province %d: %d (name %d)", (int)id, (int)result, (int)named);
        return;
    }
    char owner[5], controller[5];
    tag_text(p.owner, owner);
    tag_text(p.controller, controller);
    /* Four tags of at most 4 characters and three commas make 19 characters, so the list fits with
       its terminator. */
    char cores[32] = "";
    char items[4][4];
    uint32_t count = 0;
    g_world->province_cores(id, items, 4, &count);
    /* The test against 4 keeps the loop inside items even if count reports more cores than were
       asked for. */
    for (uint32_t i = 0; i < count && i < 4; ++i) {
        char core[5];
        tag_text(items[i], core);
        strcat(cores, i > 0 ? "," : "");
        strcat(cores, core);
    }
    char keys[256] = "";
    /* A kind without a key still adds "-", so the position in the list gives the kind: the third
       entry is kind 2. */
    for (uint32_t kind = 0; kind <= 9; ++kind) {
        char key[40];
        TrevnResult found = g_world->province_key(id, kind, key, sizeof key, 0);
        char part[48];
        snprintf(part, sizeof part, "%s%s", kind > 0 ? " " : "", found == 0 ? key : "-");
        strcat(keys, part);
    }
    say("province %d '%s' (%u bytes): owner '%s', controller '%s', cores [%s], development "
        "%d/%d/%d, properties %u, valid %u, autonomy %d, devastation %d, trade power %d; keys %s",
        (int)p.id, name, length, owner, controller, cores, (int)p.base_tax,
        (int)p.base_production, (int)p.base_manpower, p.properties, p.valid,
        (int)p.local_autonomy, (int)p.devastation, (int)p.trade_power, keys);
}

/* Logs the tag asked for beside the one the service returned, so a difference in spelling shows in
   the line. */
static void describe_country(const char* tag) {
    TrevnGameCountry c;
    memset(&c, 0, sizeof c);
    c.size = sizeof c;
    TrevnResult result = g_world->country(tag, &c);
    if (result != 0) {
        say("country %s: %d", tag, (int)result);
        return;
    }
    char own[5];
    tag_text(c.tag, own);
    /* Only the first id is logged, and only when count is above 0: the array is not initialised. */
    int32_t provinces[8];
    uint32_t count = 0;
    g_world->country_provinces(tag, provinces, 8, &count);
    /* The results of the two country_key calls are ignored; "-" is logged where a call writes
       nothing. */
    char religion[40] = "-", group[40] = "-";
    g_world->country_key(tag, TREVN_GAME_KEY_RELIGION, religion, sizeof religion, 0);
    g_world->country_key(tag, TREVN_GAME_KEY_CULTURE_GROUP, group, sizeof group, 0);
    say("country %s: tag '%s', capital %d, %d province(s) (%u listed, first %d), observer %u, "
        "valid %u, treasury %d, stability %d, prestige %d, manpower %d, income %d, %s, %s",
        tag, own, (int)c.capital, (int)c.province_count, count, count > 0 ? (int)provinces[0] : 0,
        c.observer, c.valid, (int)c.treasury, (int)c.stability, (int)c.prestige,
        (int)c.manpower, (int)c.monthly_income, religion, group);
}

static void on_session(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGameSession* session = (const TrevnGameSession*)payload;
    if (session->change != TREVN_GAME_SESSION_STARTED) return;
    TrevnGamePlayer player;
    memset(&player, 0, sizeof player);
    player.size = sizeof player;
    TrevnResult read = g_world->player(&player);
    char country[5], played[5], observed[5];
    tag_text(player.country, country);
    tag_text(player.played, played);
    tag_text(player.observed, observed);
    say("session %llu: %u province entries; player %d: country '%s', played '%s', observed "
        "'%s', observer %u",
        (unsigned long long)session->number, g_world->province_count(), (int)read, country,
        played, observed, player.observer);
    /* Later sessions log the player line alone; provinces and countries are described only for the
       first. */
    if (session->number > 1) return;
    for (int32_t id = 0; id <= 6; ++id) describe_province(id);
    describe_country("SWE");
    describe_country("fra");
    describe_country("NOR");
    describe_country("DAN");
    describe_country("S-E");
}

static void on_frame(const char* event, const void* payload, void* context) {
    (void)event;
    (void)payload;
    (void)context;
    /* -1 is logged for a call that fails without writing its output. */
    int32_t viewed = -1, selected = -1, at_point = -1, off_map = -1;
    TrevnResult v = g_world->viewed_province(&viewed);
    TrevnResult s = g_world->selected_province(&selected);
    TrevnResult a = g_world->province_at(250, 50, &at_point);
    TrevnResult o = g_world->province_at(50, 50, &off_map);
    char text[256];
    snprintf(text, sizeof text,
             "viewed %d (%d), selected %d (%d), at (250, 50) %d (%d), at (50, 50) %d (%d)",
             (int)viewed, (int)v, (int)selected, (int)s, (int)at_point, (int)a, (int)off_map,
             (int)o);
    /* The text holds the result codes too, so a call that goes from failing to succeeding is
       logged even if its id stays the same. */
    if (strcmp(text, g_shown) != 0) {
        strcpy(g_shown, text);
        say("%s", text);
    }
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    /* Comes first because say logs through the host and handle stored here. */
    keep(host, self);
    g_world = (const TrevnGameWorldApi*)host->get_service(self, "trevn-game.world", 1);
    /* A table smaller than this header's struct may lack members called below, so it counts as not
       found. */
    if (g_world == 0 || g_world->size < sizeof(TrevnGameWorldApi)) return TREVN_ERROR_NOT_FOUND;
    char tag[4];
    say("at load: player_country answers %d, province_count %u",
        (int)g_world->player_country(tag), g_world->province_count());
    /* If this subscription fails, its result ends the load and on_frame is not subscribed. */
    TrevnResult subscribed = host->subscribe(self, "trevn-game.session", on_session, 0);
    if (subscribed != 0) return subscribed;
    return host->subscribe(self, "trevn-game.frame", on_frame, 0);
}
