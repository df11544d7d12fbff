/* A sample main plugin on trevn-game.world: at each session start it logs the player's
   country, its capital's name and how many provinces it owns, then its ruler and dynasty, a
   flag, a variable, its armies and fleets and a modifier value. The session event is
   published inside trevn-game's frame work, where the world can be read. */
#include <stdio.h>
#include <string.h>

#include "trevn/trevn_game.h"

/* Reads the world once per session start and writes what it finds as a series of log lines.
   on_session fetches the player's tag, the country and the capital's name, and calls log_scripted
   only when all three reads succeed. log_scripted then works through independent sections, each of
   which starts with a fresh result, so a failed read costs its own line and not the ones after it. */
static const TrevnHost* g_host;
static TrevnPlugin* g_self;
static const TrevnGameWorldApi* g_world;

static void say(const char* text) {
    g_host->log(g_self, TREVN_LOG_INFO, text);
}

/* The ruler and dynasty, the first flag, a variable, the units and a modifier value of the
   player's country. */
static void log_scripted(const char* tag) {
    char text[300];
    char name[64] = "";
    char dynasty[64] = "";
    TrevnGameMonarch ruler;
    memset(&ruler, 0, sizeof ruler);
    /* Set after the memset, which would otherwise zero it again; the same order is kept for unit
       and country below. */
    ruler.size = sizeof ruler;
    TrevnResult result = g_world->monarch(tag, 0, &ruler);
    /* The reads are chained: a failure skips the rest, and the line then shows the code of the
       read that failed instead of a half-filled ruler. */
    if (result == TREVN_OK) result = g_world->monarch_name(tag, 0, name, sizeof name, NULL);
    if (result == TREVN_OK)
        result = g_world->monarch_dynasty(tag, 0, dynasty, sizeof dynasty, NULL);
    if (result != TREVN_OK) {
        snprintf(text, sizeof text, "ruler of %s: the world answered %d", tag, (int)result);
    } else {
        snprintf(text, sizeof text, "ruler of %s: %s of %s, born %d, skills %d/%d/%d", tag, name,
                 dynasty, (int)ruler.birth.year, (int)ruler.adm, (int)ruler.dip, (int)ruler.mil);
    }
    say(text);

    TrevnGameFlag flags[8];
    uint32_t flag_count = 0;
    result = g_world->country_flags(tag, flags, 8, &flag_count);
    char flag[64] = "";
    /* With no flags there is no flags[0] to look up. result stays TREVN_OK and the "none" branch
       below is taken. */
    if (result == TREVN_OK && flag_count > 0) {
        result = g_world->flag_name(flags[0].flag, flag, sizeof flag, NULL);
    }
    if (result != TREVN_OK) {
        snprintf(text, sizeof text, "flags of %s: the world answered %d", tag, (int)result);
    } else if (flag_count == 0) {
        snprintf(text, sizeof text, "flags of %s: none", tag);
    } else {
        /* Only the first entry is printed, so the array of eight limits what is fetched and not
           what the line needs. */
        snprintf(text, sizeof text, "flags of %s: %u, first %s set %d-%02d-%02d", tag,
                 (unsigned)flag_count, flag, (int)flags[0].date.year, (int)flags[0].date.month,
                 (int)flags[0].date.day);
    }
    say(text);

    int32_t value = 0;
    result = g_world->country_variable(tag, "treasury_goal", &value);
    if (result != TREVN_OK) {
        snprintf(text, sizeof text, "variable treasury_goal of %s: the world answered %d", tag,
                 (int)result);
    } else {
        /* The variable is an integer in thousandths, split into whole part and three padded
           digits: 12045 gives 12 and 45 and prints as "12.045". */
        snprintf(text, sizeof text, "variable treasury_goal of %s: %d.%03d", tag,
                 (int)(value / 1000), (int)(value % 1000));
    }
    say(text);

    uint64_t units[16];
    uint32_t unit_count = 0;
    result = g_world->country_units(tag, units, 16, &unit_count);
    TrevnGameUnit unit;
    memset(&unit, 0, sizeof unit);
    unit.size = sizeof unit;
    char unit_name[64] = "";
    /* Both reads of the first unit depend on the count, since units[0] holds nothing for a country
       without units. A failure in either one replaces result, so the line reports the error and
       not a partly read unit. */
    if (result == TREVN_OK && unit_count > 0) result = g_world->unit(tag, units[0], &unit);
    if (result == TREVN_OK && unit_count > 0) {
        result = g_world->unit_name(tag, units[0], unit_name, sizeof unit_name, NULL);
    }
    if (result != TREVN_OK) {
        snprintf(text, sizeof text, "units of %s: the world answered %d", tag, (int)result);
    } else if (unit_count == 0) {
        snprintf(text, sizeof text, "units of %s: none", tag);
    } else {
        /* The count comes from country_units, while the place, regiments and strength belong to
           the first unit alone. */
        snprintf(text, sizeof text,
                 "units of %s: %u, first %s (%s) in province %d, %u regiment(s), strength %d", tag,
                 (unsigned)unit_count, unit_name, unit.kind == 0 ? "army" : "navy",
                 (int)unit.location, (unsigned)unit.regiments, (int)unit.strength);
    }
    say(text);

    int32_t modifier = 0;
    /* The modifier is found by name first, because country_modifier takes the numeric id. value is
       reused from the variable above and printed only after this read has succeeded. */
    result = g_world->modifier_id("global_tax_modifier", &modifier);
    if (result == TREVN_OK) result = g_world->country_modifier(tag, modifier, &value);
    if (result != TREVN_OK) {
        snprintf(text, sizeof text, "modifier global_tax_modifier of %s: the world answered %d",
                 tag, (int)result);
    } else {
        snprintf(text, sizeof text, "modifier global_tax_modifier of %s: %d", tag, (int)value);
    }
    say(text);
}

static void on_session(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGameSession* session = (const TrevnGameSession*)payload;
    /* Session changes other than a start are ignored. */
    if (session->change != TREVN_GAME_SESSION_STARTED) return;
    char text[200];
    /* Zeroed so that the tag is a terminated string even if only its letters are written. */
    char tag[5] = {0};
    TrevnResult result = g_world->player_country(tag);
    TrevnGameCountry country;
    memset(&country, 0, sizeof country);
    country.size = sizeof country;
    /* The order matters: the tag selects the country, and the country supplies the capital whose
       name is read next. */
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
    /* The details need a valid tag, so they are skipped when any read above failed. */
    if (result == TREVN_OK) log_scripted(tag);
}

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    if (host->api_version != TREVN_HOST_API_VERSION || host->size < 240) {
        return TREVN_ERROR_UNSUPPORTED;
    }
    g_host = host;
    g_self = self;
    g_world = host->get_service(self, "trevn-game.world", 1);
    /* Checked before subscribing, because on_session uses the table without a check. */
    if (g_world == NULL || g_world->size < sizeof(TrevnGameWorldApi)) {
        host->log(self, TREVN_LOG_WARNING, "trevn-game.world v1 is missing");
        return TREVN_ERROR_NOT_FOUND;
    }
    /* The subscription is the last step, so its answer is the answer of the whole load. */
    return host->subscribe(self, "trevn-game.session", on_session, NULL);
}
