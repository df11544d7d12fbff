/*
 * Fills the WorldLayout with named numbers from the host's symbol declarations, one function for
 * each group of readers. A function first asks all_declared about the symbols its group depends on
 * and returns without writing when the answer is no. A group is therefore filled together or left
 * alone, apart from the start of a war, which has a test of its own. That lets a reader judge a
 * whole group by one field, as diplomacy_declared does.
 */
#include "world_event_groups.h"

#include "game_symbols.hpp"
#include "world_group_helpers.h"

namespace trevn_game {
namespace {

// A template so that symbols of different types can be passed. The kind is used as an index
// without a check, so it has to stay within the 0 to 7 that collect_relations accepts.
template <class S>
void read_relation_array(const trevn::Host& host, const S& symbol, uint32_t kind, WorldLayout& w) {
    w.relation_data[kind] = offset(host, symbol, "data");
    w.relation_size[kind] = offset(host, symbol, "size");
}

}  // namespace

void read_war_group(const trevn::Host& host, WorldLayout& w) {
    // war_start is not in this list, so its absence does not take the rest of the war group away.
    if (!all_declared(host, sym::war_list, sym::war_attacker, sym::war_defender, sym::war_attackers,
                      sym::war_defenders)) {
        return;
    }
    w.war_list.wars = offset(host, sym::war_list, "wars");
    w.war_list.war_count = offset(host, sym::war_list, "war_count");
    w.war_list.name = offset(host, sym::war_list, "name");
    w.war_attacker.attacker = offset(host, sym::war_attacker, "attacker");
    w.war_defender.defender = offset(host, sym::war_defender, "defender");
    w.war_attackers.begin = offset(host, sym::war_attackers, "begin");
    w.war_attackers.end = offset(host, sym::war_attackers, "end");
    w.war_defenders.begin = offset(host, sym::war_defenders, "begin");
    w.war_defenders.end = offset(host, sym::war_defenders, "end");
    // From here on the group is optional: without war_start the fields above stay filled, and
    // history, next and date keep the values they had.
    if (!host.has(sym::war_start)) return;
    w.war_start.history = offset(host, sym::war_start, "history");
    w.war_start.next = offset(host, sym::war_start, "next");
    w.war_start.date = offset(host, sym::war_start, "date");
}

void read_pending_event_group(const trevn::Host& host, WorldLayout& w) {
    // A name used below has to belong to a symbol in this list. When adding a field from a new
    // symbol, add the symbol here too, or the group could be half filled.
    if (!all_declared(host, sym::pending_events, sym::pending_entry, sym::pending_event,
                      sym::event_scope_country, sym::event_options, sym::event_hidden,
                      sym::event_title, sym::event_key)) {
        return;
    }
    w.pending_events.entries = offset(host, sym::pending_events, "entries");
    w.pending_events.count = offset(host, sym::pending_events, "count");
    w.pending_events.entry_size = offset(host, sym::pending_events, "entry_size");
    w.pending_events.entry_id = offset(host, sym::pending_events, "entry_id");
    // pending_event and pending_entry are separate symbols with similar names; the two lines after
    // this one read from the other.
    w.pending_event.event = offset(host, sym::pending_event, "event");
    w.pending_entry.scope = offset(host, sym::pending_entry, "scope");
    w.pending_entry.auto_select = offset(host, sym::pending_entry, "auto_select");
    w.event_scope_country.province = offset(host, sym::event_scope_country, "province");
    w.event_scope_country.country = offset(host, sym::event_scope_country, "country");
    w.event_scope_country.override = offset(host, sym::event_scope_country, "override");
    w.event_scope_country.override_valid = offset(host, sym::event_scope_country, "override_valid");
    w.event_options.options = offset(host, sym::event_options, "options");
    w.event_options.options_end = offset(host, sym::event_options, "options_end");
    w.event_hidden.hidden = offset(host, sym::event_hidden, "hidden");
    w.event_title.title = offset(host, sym::event_title, "title");
    w.event_key.key = offset(host, sym::event_key, "key");
}

void read_statistics_group(const trevn::Host& host, WorldLayout& w) {
    // One absent series turns off all four, as they share this test with the list and key offsets.
    if (!all_declared(host, sym::statistics_series, sym::statistics_item, sym::statistics_income,
                      sym::statistics_score, sym::statistics_nation_size,
                      sym::statistics_inflation)) {
        return;
    }
    w.statistics_series.head = offset(host, sym::statistics_series, "head");
    w.statistics_series.values = offset(host, sym::statistics_series, "values");
    w.statistics_series.years = offset(host, sym::statistics_series, "years");
    // This one goes into a plain member and not into a struct named after its symbol, unlike the
    // fields around it.
    w.statistics_key = offset(host, sym::statistics_item, "key");
    // The four lookups use the same name, so the symbol alone tells the series apart.
    w.statistics_income.series = offset(host, sym::statistics_income, "series");
    w.statistics_score.series = offset(host, sym::statistics_score, "series");
    w.statistics_nation_size.series = offset(host, sym::statistics_nation_size, "series");
    w.statistics_inflation.series = offset(host, sym::statistics_inflation, "series");
}

void read_diplomacy_group(const trevn::Host& host, WorldLayout& w) {
    // One undeclared symbol here turns off all readers that ask diplomacy_declared: without
    // country_rivals, for example, read_relation answers TREVN_ERROR_NOT_DECLARED as well, though
    // it reads no rivals.
    if (!all_declared(host, sym::opinion_cache, sym::country_diplomacy, sym::diplomacy_statuses,
                      sym::relation_start, sym::relation_end, sym::status_cached_sum,
                      sym::status_trust, sym::status_favors, sym::status_truce,
                      sym::relations_alliance, sym::relations_marriage, sym::relations_guarantee,
                      sym::relations_military_access, sym::relations_giving_military_access,
                      sym::relations_subsidies, sym::relations_dependency, sym::relations_warning,
                      sym::subject_type, sym::country_rivals, sym::country_overlord,
                      sym::country_subjects)) {
        return;
    }
    // Besides locating the diplomacy block inside a country, this offset is the mark by which
    // diplomacy_declared knows the group, so it must be set only after the test above.
    w.country_diplomacy.diplomacy = offset(host, sym::country_diplomacy, "diplomacy");
    // The numbers are the kinds that callers pass to read_relations, and read_subject_type has 6
    // built in. Changing the order would return relations of another kind without any error.
    read_relation_array(host, sym::relations_alliance, 0, w);
    read_relation_array(host, sym::relations_marriage, 1, w);
    read_relation_array(host, sym::relations_guarantee, 2, w);
    read_relation_array(host, sym::relations_military_access, 3, w);
    read_relation_array(host, sym::relations_giving_military_access, 4, w);
    read_relation_array(host, sym::relations_subsidies, 5, w);
    read_relation_array(host, sym::relations_dependency, 6, w);
    read_relation_array(host, sym::relations_warning, 7, w);
    // The offsets of this symbol apply to different objects: first and second to a relation,
    // statuses to the country that owns the table.
    w.diplomacy_statuses.first = offset(host, sym::diplomacy_statuses, "first");
    w.diplomacy_statuses.second = offset(host, sym::diplomacy_statuses, "second");
    w.diplomacy_statuses.statuses = offset(host, sym::diplomacy_statuses, "statuses");
    // A size in bytes, not a position: read_relation multiplies the country index by it and
    // rejects 0.
    w.status_size = offset(host, sym::diplomacy_statuses, "stride");
    // The symbol also supplied the array of kind 4, but target is applied to a status entry, where
    // it names the other country.
    w.relations_giving_military_access.target =
        offset(host, sym::relations_giving_military_access, "target");
    w.relation_start.start = offset(host, sym::relation_start, "start");
    // A date value, not an offset. read_relations compares both the start and the end with it, so
    // relation_end needs no marker of its own.
    w.relation_start.unset = offset(host, sym::relation_start, "unset");
    w.relation_end.end = offset(host, sym::relation_end, "end");
    w.subject_type.type = offset(host, sym::subject_type, "type");
    w.subject_type.key = offset(host, sym::subject_type, "key");
    w.status_cached_sum.cached_sum = offset(host, sym::status_cached_sum, "cached_sum");
    w.status_trust.trust = offset(host, sym::status_trust, "trust");
    w.status_favors.favors = offset(host, sym::status_favors, "favors");
    w.status_truce.truce = offset(host, sym::status_truce, "truce");
    // The number of the bit within the truce byte, counted from 0 at the lowest.
    w.status_truce.bit = offset(host, sym::status_truce, "bit");
    w.opinion_cache.cache = offset(host, sym::opinion_cache, "cache");
    // The end of the cache has its own declared offset, whereas the readers take the ends of the
    // status and subject vectors from 8 bytes after their starts.
    w.opinion_cache.cache_end = offset(host, sym::opinion_cache, "cache_end");
    // rivals is applied to the country and gives the first node; tag and next are applied to the
    // nodes.
    w.country_rivals.rivals = offset(host, sym::country_rivals, "rivals");
    w.country_rivals.tag = offset(host, sym::country_rivals, "tag");
    w.country_rivals.next = offset(host, sym::country_rivals, "next");
    w.country_overlord.overlord = offset(host, sym::country_overlord, "overlord");
    w.country_subjects.subjects = offset(host, sym::country_subjects, "subjects");
}

}  // namespace trevn_game
