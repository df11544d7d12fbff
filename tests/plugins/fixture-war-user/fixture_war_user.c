/* A main plugin on trevn-game.world, written in C against trevn_game.h: when a war starts or
   ends it reads the war and the diplomacy of its two sides, when an event of the player
   begins to wait it reads the event, and on a new year it reads the statistics. */
#include <string.h>

#include "../fixture.h"
#include "trevn/trevn_game.h"

/* Three subscribers turn what the world service answers into log lines, each printing the numeric
   result beside the data so that a refused read shows too. The load function sets g_world before
   it subscribes anything, and the callbacks rely on that order because they use the pointer
   unchecked. The war callback does the most: it reads the war and then passes the tags of its two
   sides to the describe helpers. */
static const TrevnGameWorldApi* g_world;

/* A size of 0 means the date was never filled in, as in a record that was zeroed and then not
   written, and gives "unset". Otherwise month and day are padded: year 1444, month 3, day 5 gives
   "1444-03-05". */
static void date_text(const TrevnGameDate* date, char out[24]) {
    if (date->size == 0) {
        strcpy(out, "unset");
    } else {
        snprintf(out, 24, "%d-%02d-%02d", (int)date->year, (int)date->month, (int)date->day);
    }
}

/* Joins tags with commas, so SWE and DAN give "SWE,DAN", and a count of 0 gives an empty string.
   The items are four-byte arrays, so each goes through tag_text and a five-byte buffer before it
   is appended. Each strncat limit leaves one byte for the terminator, so a list too long for the
   room is cut short. */
static void tag_list(char (*items)[4], uint32_t count, char* out, size_t room) {
    out[0] = 0;
    for (uint32_t i = 0; i < count && i < 8; ++i) {
        char tag[5];
        if (i > 0) strncat(out, ",", room - strlen(out) - 1);
        strncat(out, tag_text(items[i], tag), room - strlen(out) - 1);
    }
}

static void describe_relations(const char* tag) {
    /* The index is the kind number passed to relations, so the order of these names must match the
       service's numbering. */
    static const char* const kKinds[8] = {"alliance",     "marriage",  "guarantee",  "access",
                                          "gives access", "subsidies", "dependency", "warning"};
    char text[400] = "";
    for (uint32_t kind = 0; kind < 8; ++kind) {
        TrevnGameRelationEntry entries[4];
        uint32_t count = 0;
        TrevnResult read = g_world->relations(tag, kind, entries, 4, &count);
        /* A kind that has no entries, or whose read fails, is left out of the line. */
        if (read != 0 || count == 0) continue;
        char first[5], second[5], start[24], part[96];
        date_text(&entries[0].start, start);
        /* Only the first entry of a kind is printed. The separator depends on whether text already
           holds something, so a skipped kind leaves no stray "; ". */
        snprintf(part, sizeof part, "%s%s %s-%s from %s", text[0] ? "; " : "", kKinds[kind],
                 tag_text(entries[0].first, first), tag_text(entries[0].second, second), start);
        /* Eight parts of up to 95 characters could need 760, more than text holds, so the limit
           cuts the line instead of overrunning it. */
        strncat(text, part, sizeof text - strlen(text) - 1);
    }
    /* The overlord and the counts start at zero, so a read that writes nothing prints as an empty
       tag or list beside its result. */
    char rivals[4][4], subjects[4][4], overlord[4] = {0};
    uint32_t rival_count = 0, subject_count = 0;
    TrevnResult r = g_world->country_rivals(tag, rivals, 4, &rival_count);
    TrevnResult s = g_world->country_subjects(tag, subjects, 4, &subject_count);
    TrevnResult o = g_world->country_overlord(tag, overlord);
    char rival_text[40], subject_text[40], overlord_text[5];
    tag_list(rivals, rival_count, rival_text, sizeof rival_text);
    tag_list(subjects, subject_count, subject_text, sizeof subject_text);
    say("%s: %s; rivals [%s] (%d), subjects [%s] (%d), overlord '%s' (%d)", tag, text, rival_text,
        (int)r, subject_text, (int)s, tag_text(overlord, overlord_text), (int)o);
}

/* Logs one direction only: what a holds towards b. Callers swap the arguments to see the other
   side. If the read fails, only the result is logged, since the record then holds nothing to show. */
static void describe_relation(const char* a, const char* b) {
    TrevnGameRelation relation;
    memset(&relation, 0, sizeof relation);
    relation.size = sizeof relation;
    TrevnResult read = g_world->relation(a, b, &relation);
    if (read != 0) {
        say("%s towards %s: %d", a, b, (int)read);
        return;
    }
    say("%s towards %s: opinion %d, cached sum %d, trust %u, favors %d, truce %u", a, b,
        (int)relation.opinion, (int)relation.cached_sum, relation.trust, (int)relation.favors,
        relation.truce);
}

static void on_war(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGameWarEvent* war = (const TrevnGameWarEvent*)payload;
    TrevnGameWar record;
    memset(&record, 0, sizeof record);
    record.size = sizeof record;
    /* Read before the change is looked at, because the ended branch logs this answer too. That
       branch takes the name from the payload instead of asking the service for it. */
    TrevnResult read = g_world->war(war->war, &record);
    if (war->change != TREVN_GAME_WAR_STARTED) {
        say("war '%s' ended: the war reads answer %d", war->name, (int)read);
        return;
    }
    char name[64] = "";
    g_world->war_name(war->war, name, sizeof name, 0);
    char sides[2][4][4];
    uint32_t counts[2] = {0, 0};
    /* Side 0 is the attackers and side 1 the defenders. */
    g_world->war_side(war->war, 0, sides[0], 4, &counts[0]);
    g_world->war_side(war->war, 1, sides[1], 4, &counts[1]);
    char attackers[40], defenders[40], attacker[5], defender[5];
    tag_list(sides[0], counts[0], attackers, sizeof attackers);
    tag_list(sides[1], counts[1], defenders, sizeof defenders);
    /* The tag_text calls in these arguments also fill attacker and defender, which the calls below
       use, so this line must stay ahead of them. */
    say("war '%s' (%d): %s against %s; attackers [%s], defenders [%s]", name, (int)read,
        tag_text(record.attacker, attacker), tag_text(record.defender, defender), attackers,
        defenders);
    describe_relations(attacker);
    describe_relations(defender);
    describe_relations("FRA");
    /* Both directions between the attacker and FRA, then the attacker towards its enemy, then a
       country towards itself to log how the service answers that. */
    describe_relation(attacker, "FRA");
    describe_relation("FRA", attacker);
    describe_relation(attacker, defender);
    describe_relation(attacker, attacker);
    char type[32] = "";
    /* The overlord goes first and the subject second, as the log line shows. */
    TrevnResult typed = g_world->subject_type(attacker, defender, type, sizeof type, 0);
    say("subject type of %s under %s: '%s' (%d)", defender, attacker, type, (int)typed);
}

static void on_pending_event(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGamePendingEventEvent* pending = (const TrevnGamePendingEventEvent*)payload;
    if (pending->change != TREVN_GAME_PENDING_ADDED) return;
    TrevnGamePendingEvent record;
    memset(&record, 0, sizeof record);
    record.size = sizeof record;
    TrevnResult read = g_world->pending_event(pending->entry, &record);
    char title[40] = "", country[5], date[24];
    g_world->pending_event_title(pending->entry, title, sizeof title, 0);
    int32_t ids[4];
    uint32_t count = 0;
    /* Only the count and the result are logged; the ids merely give the call somewhere to write. */
    TrevnResult listed = g_world->pending_events(0, ids, 4, &count);
    date_text(&record.auto_select, date);
    say("event %d (%d) '%s': for '%s', province %d, %u option(s), hidden %u, chosen on %s; "
        "the player's events: %u (%d)",
        (int)record.id, (int)read, title, tag_text(record.country, country), (int)record.province,
        record.options, record.hidden, date, count, (int)listed);
}

static void on_year(const char* event, const void* payload, void* context) {
    (void)event;
    (void)payload;
    (void)context;
    for (uint32_t series = 0; series < 4; ++series) {
        uint64_t points[4];
        uint32_t count = 0;
        TrevnResult read = g_world->statistics("swe", series, points, 4, &count);
        int32_t pair[2] = {0, 0};
        /* A point is two 32-bit halves, the year first and the value after it. On a little-endian
           machine 0x0000000C000005A5 splits into 1445 and 12 and logs "last 12 in 1445". With no
           points the pair stays 0 and 0. */
        if (count > 0) memcpy(pair, &points[count - 1], sizeof pair);
        say("statistics %u of SWE (%d): %u point(s), last %d in %d", series, (int)read, count,
            (int)pair[1], (int)pair[0]);
    }
    uint32_t count = 0;
    /* Passes no buffer and a capacity of 0, and logs just the result. */
    say("statistics of DAN: %d", (int)g_world->statistics("DAN", 0, 0, 0, &count));
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    g_world = (const TrevnGameWorldApi*)host->get_service(self, "trevn-game.world", 1);
    if (g_world == 0 || g_world->size < sizeof(TrevnGameWorldApi)) return TREVN_ERROR_NOT_FOUND;
    TrevnResult subscribed = host->subscribe(self, "trevn-game.war", on_war, 0);
    /* The subscriptions form a chain: the first that fails stops the rest, and its result becomes
       the result of the load. */
    if (subscribed == 0) {
        subscribed = host->subscribe(self, "trevn-game.pending_event", on_pending_event, 0);
    }
    if (subscribed == 0) subscribed = host->subscribe(self, "trevn-game.year", on_year, 0);
    return subscribed;
}
