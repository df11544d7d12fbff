/*
 * Answers questions about relations between countries by reading the game's memory through the
 * offsets of a WorldLayout. A reader checks that the diplomacy group is declared, turns tags into
 * country addresses, and then follows arrays, vectors or a linked list from there. Counts and
 * pointers read from the game are checked against caps and against the countries they should name
 * before they are used. A failed read or an impossible shape gives TREVN_ERROR_INTERNAL, kept
 * apart from TREVN_ERROR_NOT_FOUND for things that are not there.
 */
#include "world_diplomacy.h"

#include "world_memory.h"
#include "world_routines.h"
#include "world_text.h"

namespace trevn_game {
namespace {

// Upper limits for sizes read from the game, so that a torn count or end pointer cannot start a
// huge walk. The byte caps follow the entry width: 8 bytes for a subject, 2 for an opinion.
constexpr uint64_t kSubjectBytesCap = 32768;  // 4,096 subjects
constexpr int32_t kRelationCap = 4096;
constexpr uint64_t kOpinionBytesCap = 131072;  // 65,536 countries
constexpr uint64_t kStatusCap = 65536;
constexpr uint32_t kRivalCap = 64;

// read_diplomacy_group fills its fields together or not at all, so this one offset speaks for the
// whole group.
bool diplomacy_declared(const WorldLayout& layout) {
    return layout.country_diplomacy.diplomacy != 0;
}

// The country of a tag for a read of the diplomacy group: 2 without the group.
TrevnResult diplomacy_country(const WorldLayout& layout, std::string_view tag, uint64_t& country,
                              uint64_t& tag_value) {
    if (!diplomacy_declared(layout)) return TREVN_ERROR_NOT_DECLARED;
    return find_country(layout, tag, country, tag_value);
}

// The country index a tag value carries.
int16_t country_index(const WorldLayout& layout, uint64_t tag_value) {
    const uint32_t shift = layout.province_base_tax.country_index_shift;
    return shift < 64 ? static_cast<int16_t>(tag_value >> shift) : 0;
}

// A country of read_relation: found, and owning at least one province.
TrevnResult country_with_provinces(const WorldLayout& layout, std::string_view tag,
                                   uint64_t& country, uint64_t& tag_value) {
    if (const TrevnResult found = find_country(layout, tag, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    int32_t owned = 0;
    // A negative count is a bad read, while 0 is a valid answer that the last line turns into not
    // found.
    if (!read_value(country + layout.country_provinces.owned_count, owned) || owned < 0) {
        return TREVN_ERROR_INTERNAL;
    }
    return owned == 0 ? TREVN_ERROR_NOT_FOUND : TREVN_OK;
}

}  // namespace

// Callers check beforehand that the group is declared; this function does not. The addresses
// belong to the game. On an error midway the vector holds the relations gathered so far, so it is
// meaningful only with TREVN_OK.
TrevnResult collect_relations(const WorldLayout& layout, uint64_t country, uint64_t tag_value,
                              uint32_t kind, std::vector<uint64_t>& relations) {
    if (kind > 7) return TREVN_ERROR_INVALID_ARGUMENT;
    const uint64_t diplomacy = country + layout.country_diplomacy.diplomacy;
    uint64_t data = 0;
    int32_t count = 0;
    if (!read_value(diplomacy + layout.relation_data[kind], data) ||
        !read_value(diplomacy + layout.relation_size[kind], count)) {
        return TREVN_ERROR_INTERNAL;
    }
    // A null array is accepted with a count of 0, but not with entries to read.
    if (count < 0 || count > kRelationCap || (count > 0 && data == 0)) return TREVN_ERROR_INTERNAL;
    const int16_t own = country_index(layout, tag_value);
    relations.clear();
    for (int32_t i = 0; i < count; ++i) {
        uint64_t relation = 0;
        uint64_t first = 0;
        uint64_t second = 0;
        // Entries are 16 bytes apart and the relation pointer sits in the second half, so entry 2
        // is read from data + 40.
        if (!read_value(data + static_cast<uint64_t>(i) * 16 + 8, relation) || relation == 0 ||
            !read_value(relation + layout.diplomacy_statuses.first, first) ||
            !read_value(relation + layout.diplomacy_statuses.second, second)) {
            return TREVN_ERROR_INTERNAL;
        }
        // A relation of the country's array that does not involve it is torn memory.
        if (country_index(layout, first) != own && country_index(layout, second) != own) {
            return TREVN_ERROR_INTERNAL;
        }
        relations.push_back(relation);
    }
    return TREVN_OK;
}

TrevnResult read_relations(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                           std::vector<RelationEntry>& out) {
    if (!diplomacy_declared(layout)) return TREVN_ERROR_NOT_DECLARED;
    // Checked before the lookup, so a wrong kind is reported as such even when the tag is unknown
    // too.
    if (kind > 7) return TREVN_ERROR_INVALID_ARGUMENT;
    uint64_t country = 0;
    uint64_t tag_value = 0;
    if (const TrevnResult found = find_country(layout, tag, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    std::vector<uint64_t> relations;
    if (const TrevnResult collected =
            collect_relations(layout, country, tag_value, kind, relations);
        collected != TREVN_OK) {
        return collected;
    }
    // The marker comes from the layout and is cast to the signed type of the dates, so that the
    // comparisons below match it bit for bit.
    const auto unset = static_cast<int32_t>(layout.relation_start.unset);
    // Failures up to here leave the caller's list as it was; one inside the loop leaves it partly
    // filled.
    out.clear();
    for (const uint64_t relation : relations) {
        uint64_t first = 0;
        uint64_t second = 0;
        RelationEntry entry;
        if (!read_value(relation + layout.diplomacy_statuses.first, first) ||
            !read_value(relation + layout.diplomacy_statuses.second, second) ||
            !read_value(relation + layout.relation_start.start, entry.start) ||
            !read_value(relation + layout.relation_end.end, entry.end)) {
            return TREVN_ERROR_INTERNAL;
        }
        entry.first = tag_text(first, layout);
        entry.second = tag_text(second, layout);
        entry.start_set = entry.start != unset;
        entry.end_set = entry.end != unset;
        out.push_back(entry);
    }
    return TREVN_OK;
}

// Both tables read here belong to A and are indexed by B's country index, so swapping the tags
// asks a different question. The result is written after the last read has succeeded, which leaves
// it untouched on any error.
TrevnResult read_relation(const WorldLayout& layout, std::string_view a, std::string_view b,
                          TrevnGameRelation& out) {
    if (!diplomacy_declared(layout)) return TREVN_ERROR_NOT_DECLARED;
    uint64_t country_a = 0, tag_a = 0, country_b = 0, tag_b = 0;
    if (const TrevnResult found = country_with_provinces(layout, a, country_a, tag_a);
        found != TREVN_OK) {
        return found;
    }
    if (const TrevnResult found = country_with_provinces(layout, b, country_b, tag_b);
        found != TREVN_OK) {
        return found;
    }
    const int16_t index_a = country_index(layout, tag_a);
    const int16_t index_b = country_index(layout, tag_b);
    if (index_b == index_a) return TREVN_ERROR_INVALID_ARGUMENT;
    // Without this test, -1 would become 2^64 - 1 in the cast below and look like an index past
    // the end of the cache, answered as not found instead of as an error.
    if (index_b < 0) return TREVN_ERROR_INTERNAL;
    const auto at = static_cast<uint64_t>(index_b);

    // The opinion cache holds the opinions the game has worked out; others it calculates.
    uint64_t cache = 0;
    uint64_t cache_end = 0;
    if (!read_value(country_a + layout.opinion_cache.cache, cache) ||
        !read_value(country_a + layout.opinion_cache.cache_end, cache_end)) {
        return TREVN_ERROR_INTERNAL;
    }
    // The order test comes first because the unsigned difference would wrap. Two bytes make one
    // opinion: a cache of 400 bytes holds 200, so index 199 is the last one and 200 is not found.
    if (cache_end < cache || (cache_end - cache) % 2 != 0 || cache_end - cache > kOpinionBytesCap) {
        return TREVN_ERROR_INTERNAL;
    }
    if (at >= (cache_end - cache) / 2) return TREVN_ERROR_NOT_FOUND;
    int16_t opinion = 0;
    if (!read_value(cache + at * 2, opinion)) return TREVN_ERROR_INTERNAL;

    // The status vector is indexed by country; each entry names both sides.
    const uint64_t size = layout.status_size;
    uint64_t statuses = 0;
    uint64_t statuses_end = 0;
    if (!read_value(country_a + layout.diplomacy_statuses.statuses, statuses) ||
        !read_value(country_a + layout.diplomacy_statuses.statuses + 8, statuses_end)) {
        return TREVN_ERROR_INTERNAL;
    }
    // The test for 0 must stay in front, as the remainder and the divisions would otherwise divide
    // by zero. With a size of 40, a span of 400 bytes is ten entries and entry 3 starts at byte
    // 120.
    if (size == 0 || statuses_end < statuses || (statuses_end - statuses) % size != 0 ||
        (statuses_end - statuses) / size > kStatusCap) {
        return TREVN_ERROR_INTERNAL;
    }
    if (at >= (statuses_end - statuses) / size) return TREVN_ERROR_NOT_FOUND;
    const uint64_t status = statuses + at * size;
    uint64_t owner = 0;
    uint64_t target = 0;
    if (!read_value(status, owner) ||
        !read_value(status + layout.relations_giving_military_access.target, target)) {
        return TREVN_ERROR_INTERNAL;
    }
    // The entry's first word must be the address of A's diplomacy block and its target must carry
    // B's index. This catches a table that moved or changed between the reads.
    if (owner != country_a + layout.country_diplomacy.diplomacy ||
        country_index(layout, target) != index_b) {
        return TREVN_ERROR_INTERNAL;
    }
    int16_t cached_sum = 0;
    uint8_t trust = 0;
    int32_t favors = 0;
    uint8_t truce = 0;
    if (!read_value(status + layout.status_cached_sum.cached_sum, cached_sum) ||
        !read_value(status + layout.status_trust.trust, trust) ||
        !read_value(status + layout.status_favors.favors, favors) ||
        !read_value(status + layout.status_truce.truce, truce)) {
        return TREVN_ERROR_INTERNAL;
    }
    out.opinion = opinion;
    out.cached_sum = cached_sum;
    out.trust = trust;
    out.favors = favors;
    // The truce is one bit of the byte: with bit 2, 0x04 gives 1 and 0x03 gives 0. A bit number of
    // 8 or more lies outside the byte and gives 0.
    out.truce = layout.status_truce.bit < 8 && (truce >> layout.status_truce.bit & 1) != 0 ? 1 : 0;
    return TREVN_OK;
}

TrevnResult read_subject_type(const WorldLayout& layout, std::string_view overlord,
                              std::string_view subject, std::string& out) {
    uint64_t country = 0, tag_value = 0, subject_country = 0, subject_tag = 0;
    if (const TrevnResult found = diplomacy_country(layout, overlord, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    if (const TrevnResult found = find_country(layout, subject, subject_country, subject_tag);
        found != TREVN_OK) {
        return found;
    }
    std::vector<uint64_t> relations;
    // Kind 6 is the array that read_diplomacy_group fills from relations_dependency.
    if (const TrevnResult collected = collect_relations(layout, country, tag_value, 6, relations);
        collected != TREVN_OK) {
        return collected;
    }
    const int16_t overlord_index = country_index(layout, tag_value);
    const int16_t subject_index = country_index(layout, subject_tag);
    for (const uint64_t relation : relations) {
        uint64_t first = 0;
        uint64_t second = 0;
        if (!read_value(relation + layout.diplomacy_statuses.first, first) ||
            !read_value(relation + layout.diplomacy_statuses.second, second)) {
            return TREVN_ERROR_INTERNAL;
        }
        // Direction matters: collect_relations also accepts relations in which this country stands
        // second, and those are passed over here.
        if (country_index(layout, first) != overlord_index ||
            country_index(layout, second) != subject_index) {
            continue;
        }
        // The first matching relation decides; a null type or an unreadable key is an error and
        // does not move the search on to the next relation.
        uint64_t type = 0;
        std::string key;
        if (!read_value(relation + layout.subject_type.type, type) || type == 0 ||
            !read_game_string(type + layout.subject_type.key, key)) {
            return TREVN_ERROR_INTERNAL;
        }
        out = game_text_to_utf8(key);
        return TREVN_OK;
    }
    return TREVN_ERROR_NOT_FOUND;
}

TrevnResult read_country_rivals(const WorldLayout& layout, std::string_view tag,
                                std::vector<uint32_t>& tags) {
    uint64_t country = 0;
    uint64_t tag_value = 0;
    if (const TrevnResult found = diplomacy_country(layout, tag, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    uint64_t node = 0;
    if (!read_value(country + layout.country_rivals.rivals, node)) return TREVN_ERROR_INTERNAL;
    tags.clear();
    // The rivals form a linked list, and the cap also ends a walk around a loop. A list of 64 ends
    // normally because its last next is 0; a 65th node makes the call fail instead of cutting the
    // list short.
    for (uint32_t walked = 0; node != 0; ++walked) {
        if (walked >= kRivalCap) return TREVN_ERROR_INTERNAL;
        uint64_t rival = 0;
        // The tag has to be read first, since the second read replaces node with the address of
        // the next one.
        if (!read_value(node + layout.country_rivals.tag, rival) ||
            !read_value(node + layout.country_rivals.next, node)) {
            return TREVN_ERROR_INTERNAL;
        }
        tags.push_back(tag_text(rival, layout));
    }
    return TREVN_OK;
}

TrevnResult read_country_overlord(const WorldLayout& layout, std::string_view tag, uint32_t& out) {
    uint64_t country = 0;
    uint64_t tag_value = 0;
    if (const TrevnResult found = diplomacy_country(layout, tag, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    uint64_t overlord = 0;
    if (!read_value(country + layout.country_overlord.overlord, overlord)) {
        return TREVN_ERROR_INTERNAL;
    }
    const uint32_t text = tag_text(overlord, layout);
    // A tag text of 0 means no overlord, and the caller's value is left alone.
    if (text == 0) return TREVN_ERROR_NOT_FOUND;
    out = text;
    return TREVN_OK;
}

TrevnResult read_country_subjects(const WorldLayout& layout, std::string_view tag,
                                  std::vector<uint32_t>& tags) {
    uint64_t country = 0;
    uint64_t tag_value = 0;
    if (const TrevnResult found = diplomacy_country(layout, tag, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    // The start and end pointers of the subject vector are neighbouring 8-byte fields, so one
    // declared offset is enough for both.
    const uint32_t at = layout.country_subjects.subjects;
    return read_tag_vector(layout, country, at, at + 8, kSubjectBytesCap, tags)
               ? TREVN_OK
               : TREVN_ERROR_INTERNAL;
}

}  // namespace trevn_game
