/* A plugin on trevn-game.world, written in C against trevn_game.h: at the first session
   start it reads the campaign's armies and fleets, the selection, what lies under two points,
   a fleet's exploration regions, rulers, heirs and dynasties, flags, variables and modifiers. */
#include <string.h>

#include "../fixture.h"
#include "trevn/trevn_game.h"

/* One session callback runs a fixed series of reads against the world service and logs each with
   its result code, so a refusal is as visible as a value. The describe helpers either do their own
   reads for a tag or print a list the callback has just read. The callback reuses its buffers,
   counts and result from one read to the next, so each answer has to be logged before the next
   read overwrites it. The load function sets g_world before subscribing, and the rest uses it
   unchecked. */
static const TrevnGameWorldApi* g_world;

/* Lists a country's units, then reads the record, name and leader of each by tag and id. */
static void describe_units(const char* tag) {
    uint64_t ids[8];
    uint32_t count = 0;
    TrevnResult listed = g_world->country_units(tag, ids, 8, &count);
    say("units of %s: %d, %u", tag, (int)listed, count);
    /* The loop stops at the size of ids as well as at count: a count of 11 would be logged as 11
       and eight units described. A failed listing describes none. */
    for (uint32_t i = 0; listed == 0 && i < count && i < 8; ++i) {
        TrevnGameUnit unit;
        memset(&unit, 0, sizeof unit);
        unit.size = sizeof unit;
        TrevnResult read = g_world->unit(tag, ids[i], &unit);
        char name[40] = "", leader[40] = "", country[5];
        g_world->unit_name(tag, ids[i], name, sizeof name, 0);
        TrevnResult led = g_world->unit_leader_name(tag, ids[i], leader, sizeof leader, 0);
        tag_text(unit.country, country);
        /* Kind 0 prints as an army and any other kind as a navy. The leader's name is shown only
           if its read succeeded; the code after it tells why it is empty. */
        say("unit %llx (%d): '%s' %s of %s in %d, mission %d, %u regiment(s), strength %d, leader "
            "%llx '%s' (%d)",
            (unsigned long long)ids[i], (int)read, name, unit.kind == 0 ? "army" : "navy", country,
            (int)unit.location, (int)unit.mission, unit.regiments, (int)unit.strength,
            (unsigned long long)unit.leader, led == 0 ? leader : "", (int)led);
    }
}

/* Makes all three reads before looking at the first result, so that when the record is refused the
   line still shows how the name and dynasty reads answered. */
static void describe_monarch(const char* tag, uint32_t kind) {
    TrevnGameMonarch m;
    memset(&m, 0, sizeof m);
    m.size = sizeof m;
    TrevnResult read = g_world->monarch(tag, kind, &m);
    char name[40] = "", dynasty[40] = "";
    TrevnResult named = g_world->monarch_name(tag, kind, name, sizeof name, 0);
    TrevnResult of = g_world->monarch_dynasty(tag, kind, dynasty, sizeof dynasty, 0);
    if (read != 0) {
        say("%s %u: %d (name %d, dynasty %d)", tag, kind, (int)read, (int)named, (int)of);
        return;
    }
    say("%s %u: '%s' of '%s', flags %u, skills %d/%d/%d, claim %d, born %d-%02d-%02d, leader %llx",
        tag, kind, name, dynasty, m.flags, (int)m.adm, (int)m.dip, (int)m.mil, (int)m.claim,
        (int)m.birth.year, (int)m.birth.month, (int)m.birth.day, (unsigned long long)m.leader);
}

/* Prints a flag list the caller has already read, which lets country, province, global and monarch
   flags share it. The list carries flag ids, so each name is looked up here. If the result is not
   0 the flags are left alone and only the heading is logged. */
static void describe_flags(const char* what, TrevnResult result, const TrevnGameFlag* flags,
                           uint32_t count) {
    char text[256];
    snprintf(text, sizeof text, "%s flags (%d):", what, (int)result);
    for (uint32_t i = 0; result == 0 && i < count && i < 8; ++i) {
        char name[40] = "";
        g_world->flag_name(flags[i].flag, name, sizeof name, 0);
        char part[80];
        snprintf(part, sizeof part, " %s %d-%02d-%02d", name, (int)flags[i].date.year,
                 (int)flags[i].date.month, (int)flags[i].date.day);
        strcat(text, part);
    }
    say("%s", text);
}

/* Prints names packed one after another in a buffer, each with its own terminator; needed is their
   total size in bytes, terminators included. */
static void describe_names(const char* what, TrevnResult result, const char* buffer,
                           uint32_t needed) {
    char text[256];
    snprintf(text, sizeof text, "%s (%d, %u bytes):", what, (int)result, needed);
    for (uint32_t at = 0; result == 0 && at < needed && at < 200;) {
        strcat(text, " ");
        strcat(text, buffer + at);
        /* Steps over the name and its terminator. For "ab" and "cde", needed is 7 and at goes 0,
           3, 7, which ends the loop. */
        at += (uint32_t)strlen(buffer + at) + 1;
    }
    say("%s", text);
}

static void on_session(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGameSession* session = (const TrevnGameSession*)payload;
    /* Sessions numbered above 1 are ignored, so a campaign started later in the same run does not
       repeat the log. */
    if (session->change != TREVN_GAME_SESSION_STARTED || session->number > 1) return;

    describe_units("SWE");
    describe_units("FRA");
    TrevnGameUnitRef selected[4];
    uint32_t count = 0;
    TrevnResult result = g_world->selected_units(selected, 4, &count);
    /* Both tags start empty and are filled only if count reaches them, so a selection of one unit
       logs an empty second tag and the id 0. */
    char first[5] = "", second[5] = "";
    if (count > 0) tag_text(selected[0].tag, first);
    if (count > 1) tag_text(selected[1].tag, second);
    say("selected units (%d): %u, %s %llx, %s %llx", (int)result, count, first,
        (unsigned long long)(count > 0 ? selected[0].unit : 0), second,
        (unsigned long long)(count > 1 ? selected[1].unit : 0));
    /* Zeroed so that a read that writes nothing logs an empty tag and the id 0. */
    TrevnGameUnitRef at;
    memset(&at, 0, sizeof at);
    result = g_world->unit_at(150, 250, &at);
    tag_text(at.tag, first);
    say("unit at (150, 250) (%d): %s %llx kind %u", (int)result, first, (unsigned long long)at.unit,
        at.kind);
    /* For this second point only the result matters; what it writes to at is not read. */
    say("unit at (250, 250): %d", (int)g_world->unit_at(250, 250, &at));

    /* Lists the units again because the ids are needed here. The second unit is used as the fleet
       and the first as the army, so these reads depend on the order in which the service lists
       them. */
    uint64_t ids[4];
    g_world->country_units("SWE", ids, 4, &count);
    TrevnGameUnitRef fleet;
    memset(&fleet, 0, sizeof fleet);
    /* Copies only the three letters; the terminator comes from the zeroed record. */
    memcpy(fleet.tag, "SWE", 3);
    fleet.unit = count > 1 ? ids[1] : 0;
    fleet.kind = 1;
    for (uint32_t mission = 2; mission <= 3; ++mission) {
        int32_t regions[8];
        uint32_t found = 0;
        result = g_world->exploration_regions(&fleet, mission, regions, 8, &found);
        char text[200];
        snprintf(text, sizeof text, "exploration %u (%d):", mission, (int)result);
        for (uint32_t i = 0; result == 0 && i < found && i < 8; ++i) {
            char key[40] = "", name[40] = "";
            g_world->region_key(regions[i], key, sizeof key, 0);
            g_world->region_name(regions[i], name, sizeof name, 0);
            char part[90];
            snprintf(part, sizeof part, " %d %s '%s'", (int)regions[i], key, name);
            strcat(text, part);
        }
        say("%s", text);
    }
    /* Changes only the unit: the record still says kind 1 but now names the first unit, which
       shows how the service answers when the id is not a fleet's. */
    fleet.unit = ids[0];
    int32_t regions[8];
    say("exploration by an army: %d",
        (int)g_world->exploration_regions(&fleet, 2, regions, 8, &count));

    describe_monarch("SWE", 0);
    describe_monarch("SWE", 1);
    describe_monarch("SWE", 2);
    describe_monarch("FRA", 0);
    describe_monarch("FRA", 1);
    describe_monarch("NOR", 0);

    TrevnGameFlag flags[8];
    /* Each read refills the same flags and count, so its describe_flags call must come before the
       next read. */
    result = g_world->country_flags("SWE", flags, 8, &count);
    describe_flags("SWE", result, flags, count);
    result = g_world->province_flags(1, flags, 8, &count);
    describe_flags("Stockholm", result, flags, count);
    result = g_world->global_flags(flags, 8, &count);
    describe_flags("global", result, flags, count);
    result = g_world->monarch_flags("SWE", 0, flags, 8, &count);
    describe_flags("Karl", result, flags, count);
    /* Starts at -1, so a lookup that writes nothing does not look like index 0. */
    int32_t index = -1;
    result = g_world->flag_id(
        "d\xC3\xA9"
        "fi_relev\xC3\xA9",
        &index);
    say("flag_id of the UTF-8 name (%d): %d", (int)result, (int)index);

    int32_t value = 0;
    result = g_world->country_variable("SWE", "treasury_goal", &value);
    say("SWE treasury_goal (%d): %d", (int)result, (int)value);
    result = g_world->province_variable(1, "fortification", &value);
    say("Stockholm fortification (%d): %d", (int)result, (int)value);
    char names[128];
    uint32_t needed = 0;
    /* Needed receives the byte total that describe_names walks by, not a number of names. */
    result = g_world->country_variable_names("SWE", names, sizeof names, &needed);
    describe_names("SWE variables", result, names, needed);

    int32_t modifier = -1;
    /* The name is resolved to an index once, and that index serves both countries. For FRA only
       the result is logged, not the value. */
    result = g_world->modifier_id("global_tax_modifier", &modifier);
    TrevnResult swe = g_world->country_modifier("SWE", modifier, &value);
    int32_t fra_value = 0;
    TrevnResult fra = g_world->country_modifier("FRA", modifier, &fra_value);
    say("global_tax_modifier %d (%d): SWE %d (%d), FRA (%d)", (int)modifier, (int)result,
        (int)value, (int)swe, (int)fra);
    /* Replaces the index in modifier, so the country reads above must come first. */
    result = g_world->modifier_id("local_defensiveness", &modifier);
    TrevnResult local = g_world->province_modifier(1, modifier, &value);
    say("local_defensiveness %d (%d): Stockholm %d (%d)", (int)modifier, (int)result, (int)value,
        (int)local);
    /* These records carry flags and dates but print no name; the keys come from a separate call
       below. */
    TrevnGameTimedModifier timed[4];
    result = g_world->country_timed_modifiers("SWE", timed, 4, &count);
    char text[256];
    snprintf(text, sizeof text, "SWE timed modifiers (%d): %u", (int)result, count);
    for (uint32_t i = 0; result == 0 && i < count && i < 4; ++i) {
        char part[64];
        snprintf(part, sizeof part, ", flags %u %d-%d", timed[i].flags, (int)timed[i].start.year,
                 (int)timed[i].end.year);
        strcat(text, part);
    }
    say("%s", text);
    /* The three key lists share names and needed, so each is printed before the next is read. */
    result = g_world->country_timed_modifier_keys("SWE", names, sizeof names, &needed);
    describe_names("SWE timed keys", result, names, needed);
    result = g_world->province_timed_modifier_keys(1, names, sizeof names, &needed);
    describe_names("Stockholm timed keys", result, names, needed);
    result = g_world->province_triggered_modifier_keys(1, names, sizeof names, &needed);
    describe_names("Stockholm triggered keys", result, names, needed);
}

/* Fails with TREVN_ERROR_NOT_FOUND if the service is absent or its table is smaller than this
   header's, since a later function could then be missing. Otherwise the result of the subscription
   is the result of the load. */
FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    g_world = (const TrevnGameWorldApi*)host->get_service(self, "trevn-game.world", 1);
    if (g_world == 0 || g_world->size < sizeof(TrevnGameWorldApi)) return TREVN_ERROR_NOT_FOUND;
    return host->subscribe(self, "trevn-game.session", on_session, 0);
}
