/*
 * Reads units, their leaders, the selection and map regions out of the game's memory, using
 * offsets from the layout. A unit is found by resolving the tag to a country, collecting that
 * country's unit list and comparing ids, and each call repeats this search, so no address is kept
 * between calls. Pointers, sizes and indexes taken from memory are checked before use, and a
 * failed read ends the call with TREVN_ERROR_INTERNAL. Exploration regions are the exception to
 * plain reading: they come from calling a game function, whose vectors must be copied and then
 * given back.
 */
#include "world_units.h"

#include <cstring>

#include "world_memory.h"
#include "world_routines.h"
#include "world_text.h"

namespace trevn_game {
namespace {

constexpr uint64_t kRegimentBytesCap = 32768;  // 4,096 regiments or ships
constexpr uint64_t kRegionBytesCap = 32768;    // 4,096 regions

// Shared first step of the unit searches. A zero list offset means the layout does not declare
// units, which is reported before the tag is looked up; errors from the country lookup pass
// through unchanged.
TrevnResult unit_list(const WorldLayout& layout, std::string_view tag, std::vector<uint64_t>& units,
                      uint64_t& country) {
    if (layout.unit_list.units == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t tag_value = 0;
    if (const TrevnResult found = find_country(layout, tag, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    if (!collect_list(layout, country + layout.unit_list.units, units)) {
        return TREVN_ERROR_INTERNAL;
    }
    return TREVN_OK;
}

TrevnResult game_text(uint64_t address, std::string& out) {
    std::string raw;
    if (!read_game_string(address, raw)) return TREVN_ERROR_INTERNAL;
    out = game_text_to_utf8(raw);
    return TREVN_OK;
}

// A unit's or selected object's reference, once its kind is known.
bool unit_reference(const WorldLayout& layout, uint64_t object, uint32_t kind,
                    TrevnGameUnitRef& ref) {
    uint64_t id = 0;
    uint64_t tag = 0;
    if (!read_value(object + layout.unit_id.offset, id) ||
        !read_value(object + layout.unit_country.country, tag)) {
        return false;
    }
    ref = TrevnGameUnitRef{};
    ref.unit = id;
    // The tag's text travels as four bytes packed in an integer, so it is copied as bytes into the
    // record's field.
    const uint32_t text = tag_text(tag, layout);
    std::memcpy(ref.tag, &text, sizeof ref.tag);
    ref.kind = kind;
    return true;
}

// The vector's int32 entries when its shape is sound: at most `cap` of them.
TrevnResult vector_indexes(const GameVector& vector, uint64_t cap, std::vector<int32_t>& out) {
    // Three null pointers are a vector that never allocated: valid and empty, with nothing to
    // copy.
    if (vector.begin == 0 && vector.end == 0 && vector.capacity_end == 0) return TREVN_OK;
    if (vector.begin > vector.end || vector.end > vector.capacity_end) return TREVN_ERROR_INTERNAL;
    const uint64_t bytes = vector.end - vector.begin;
    // The cap bounds the number of entries before any memory is sized from it: 12 bytes are 3
    // entries, while 13 bytes cannot be an int32 array and are refused.
    if (bytes % 4 != 0 || bytes / 4 > cap) return TREVN_ERROR_INTERNAL;
    out.resize(bytes / 4);
    if (!guarded_copy(reinterpret_cast<const void*>(vector.begin), out.data(), bytes)) {
        return TREVN_ERROR_INTERNAL;
    }
    // The same cap bounds the values, because the caller passes the number of regions: with 10
    // regions, index 9 passes and index 10 fails the whole list.
    for (const int32_t index : out) {
        if (index < 0 || static_cast<uint64_t>(index) >= cap) return TREVN_ERROR_INTERNAL;
    }
    return TREVN_OK;
}

}  // namespace

// Keeps the order of the game's list. A fault partway returns an error with the ids read so far
// still in `ids`, so use them only on TREVN_OK.
TrevnResult read_country_units(const WorldLayout& layout, std::string_view tag,
                               std::vector<uint64_t>& ids) {
    std::vector<uint64_t> units;
    uint64_t country = 0;
    if (const TrevnResult listed = unit_list(layout, tag, units, country); listed != TREVN_OK) {
        return listed;
    }
    ids.clear();
    for (const uint64_t unit : units) {
        uint64_t id = 0;
        if (!read_value(unit + layout.unit_id.offset, id)) return TREVN_ERROR_INTERNAL;
        ids.push_back(id);
    }
    return TREVN_OK;
}

// Compares ids one unit after another and stops at the first match; `unit` is written only then.
// An unreadable id ends the search with an error, since the wanted unit could be the one that
// failed.
TrevnResult find_country_unit(const WorldLayout& layout, std::string_view tag, uint64_t id,
                              uint64_t& unit) {
    std::vector<uint64_t> units;
    uint64_t country = 0;
    if (const TrevnResult listed = unit_list(layout, tag, units, country); listed != TREVN_OK) {
        return listed;
    }
    for (const uint64_t candidate : units) {
        uint64_t own = 0;
        if (!read_value(candidate + layout.unit_id.offset, own)) return TREVN_ERROR_INTERNAL;
        if (own == id) {
            unit = candidate;
            return TREVN_OK;
        }
    }
    return TREVN_ERROR_NOT_FOUND;
}

// Only the constants 0 and 1 count as units, and `kind` is untouched otherwise. The selection
// reader relies on a false result to skip other objects, whereas the readers of a listed unit
// treat it as an error.
bool unit_kind(const WorldLayout& layout, uint64_t unit, uint32_t& kind) {
    uint64_t constant = 0;
    if (!code_constant(layout, unit, layout.selection_walk.kind_slot, constant) || constant > 1) {
        return false;
    }
    kind = static_cast<uint32_t>(constant);
    return true;
}

// Fills `out` step by step, so after an error it may hold a mix of new and old fields. The unit's
// address is set as soon as the search succeeds, even if a later read fails.
TrevnResult read_unit(const WorldLayout& layout, std::string_view tag, uint64_t id,
                      TrevnGameUnit& out, uint64_t& unit) {
    if (const TrevnResult found = find_country_unit(layout, tag, id, unit); found != TREVN_OK) {
        return found;
    }
    uint64_t country_tag = 0, leader = 0, location = 0, mission = 0, begin = 0, end = 0;
    if (!read_value(unit + layout.unit_country.country, country_tag) ||
        !read_value(unit + layout.unit_leader.leader, leader) ||
        !read_value(unit + layout.unit_location.location, location) ||
        !read_value(unit + layout.unit_mission.mission, mission) ||
        !read_value(unit + layout.unit_strength.begin, begin) ||
        !read_value(unit + layout.unit_strength.end, end)) {
        return TREVN_ERROR_INTERNAL;
    }
    // Checked before the subtraction is trusted as a size: a reversed range would wrap to a huge
    // unsigned number. 24 bytes give 3 regiment pointers, and 32,768 bytes are still accepted.
    if (end < begin || (end - begin) % 8 != 0 || end - begin > kRegimentBytesCap) {
        return TREVN_ERROR_INTERNAL;
    }
    out.id = id;
    const uint32_t text = tag_text(country_tag, layout);
    std::memcpy(out.country, &text, sizeof out.country);
    if (!unit_kind(layout, unit, out.kind)) return TREVN_ERROR_INTERNAL;

    out.location = 0;
    if (location != 0) {
        int32_t province = 0;
        uint64_t entry = 0;
        // The location pointer is proved by a round trip: the province id read at it must lead
        // back to the same address through the province table. A stale or wrong pointer is thereby
        // refused instead of giving a plausible id.
        if (!read_value(location + layout.province_base_tax.province_id, province) ||
            province_entry(layout, province, entry) != TREVN_OK || entry != location) {
            return TREVN_ERROR_INTERNAL;
        }
        out.location = province;
    }

    out.mission = -1;
    uint64_t type = 0;
    // An unreadable or out-of-range mission type is not an error: the record keeps -1, the same
    // answer as for a unit without a mission.
    if (mission != 0 && code_constant(layout, mission, layout.unit_mission_type.slot, type) &&
        type < layout.unit_mission_type.limit) {
        out.mission = static_cast<int32_t>(type);
    }

    // The pointers are copied in one guarded step, then each regiment is read on its own. A null
    // regiment fails the record, so the strength is never a partial sum.
    const uint64_t count = (end - begin) / 8;
    std::vector<uint64_t> regiments(count);
    if (count > 0 &&
        !guarded_copy(reinterpret_cast<const void*>(begin), regiments.data(), count * 8)) {
        return TREVN_ERROR_INTERNAL;
    }
    int64_t strength = 0;
    for (const uint64_t regiment : regiments) {
        int32_t value = 0;
        if (regiment == 0 || !read_value(regiment + layout.unit_strength.strength, value)) {
            return TREVN_ERROR_INTERNAL;
        }
        strength += value;
    }
    out.regiments = static_cast<uint32_t>(count);
    // The sum is kept in 64 bits, which 4,096 int32 values cannot overflow, and is clamped only
    // here to fit the record's field.
    if (strength > INT32_MAX) strength = INT32_MAX;
    if (strength < INT32_MIN) strength = INT32_MIN;
    out.strength = static_cast<int32_t>(strength);
    out.reserved = 0;

    out.leader = 0;
    if (leader != 0) {
        uint64_t leader_id = 0;
        if (!read_value(leader + layout.leader_id.offset, leader_id)) return TREVN_ERROR_INTERNAL;
        // An id whose upper half is zero is reported as no leader: 0x100000005 is kept, 5 becomes
        // 0.
        out.leader = leader_id > 0xFFFFFFFFull ? leader_id : 0;
    }
    return TREVN_OK;
}

TrevnResult read_unit_record(const WorldLayout& layout, std::string_view tag, uint64_t id,
                             TrevnGameUnit& out) {
    uint64_t unit = 0;
    return read_unit(layout, tag, id, out, unit);
}

TrevnResult read_unit_name(const WorldLayout& layout, std::string_view tag, uint64_t id,
                           std::string& out) {
    uint64_t unit = 0;
    if (const TrevnResult found = find_country_unit(layout, tag, id, unit); found != TREVN_OK) {
        return found;
    }
    return game_text(unit + layout.unit_name.name, out);
}

TrevnResult read_unit_leader_name(const WorldLayout& layout, std::string_view tag, uint64_t id,
                                  std::string& out) {
    uint64_t unit = 0;
    if (const TrevnResult found = find_country_unit(layout, tag, id, unit); found != TREVN_OK) {
        return found;
    }
    uint64_t leader = 0;
    if (!read_value(unit + layout.unit_leader.leader, leader)) return TREVN_ERROR_INTERNAL;
    if (leader == 0) return TREVN_ERROR_NOT_FOUND;
    uint64_t leader_id = 0;
    if (!read_value(leader + layout.leader_id.offset, leader_id)) return TREVN_ERROR_INTERNAL;
    // Applies the same test as read_unit, so a leader reported there as 0 has no name here either.
    if (leader_id <= 0xFFFFFFFFull) return TREVN_ERROR_NOT_FOUND;
    return game_text(leader + layout.leader_name.name, out);
}

// Follows root, session and map input in turn. A null root or session is an error, but a null
// input is an empty selection.
TrevnResult read_selected_units(const WorldLayout& layout, std::vector<TrevnGameUnitRef>& units) {
    if (layout.unit_list.units == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t root = 0, session = 0, input = 0;
    if (!read_value(layout.root, root) || root == 0 ||
        !read_value(root + layout.session_of_root.session, session) || session == 0 ||
        !read_value(session + layout.selection.input, input)) {
        return TREVN_ERROR_INTERNAL;
    }
    // Cleared only once the chain has been read, so earlier failures leave the caller's list as it
    // was.
    units.clear();
    if (input == 0) return TREVN_OK;
    std::vector<uint64_t> selected;
    if (!collect_list(layout, input + layout.selection.list, selected)) {
        return TREVN_ERROR_INTERNAL;
    }
    for (const uint64_t object : selected) {
        uint32_t kind = 0;
        if (!unit_kind(layout, object, kind)) continue;  // a province, a city: not a unit
        TrevnGameUnitRef ref;
        if (!unit_reference(layout, object, kind, ref)) return TREVN_ERROR_INTERNAL;
        units.push_back(ref);
    }
    return TREVN_OK;
}

// Gives the bounds of the map's array of region pointers, with the same shape checks as the
// regiment array. The pointers themselves are not read here, so an entry may still be null.
TrevnResult map_regions(const WorldLayout& layout, uint64_t& first, uint64_t& count) {
    if (layout.region_at_index.regions == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t map = 0, begin = 0, end = 0;
    if (!read_value(layout.game_map.map, map) || map == 0 ||
        !read_value(map + layout.region_at_index.regions, begin) ||
        !read_value(map + layout.region_at_index.regions_end, end)) {
        return TREVN_ERROR_INTERNAL;
    }
    if (end < begin || (end - begin) % 8 != 0 || end - begin > kRegionBytesCap) {
        return TREVN_ERROR_INTERNAL;
    }
    first = begin;
    count = (end - begin) / 8;
    return TREVN_OK;
}

TrevnResult read_exploration_regions(const WorldLayout& layout, std::string_view tag, uint64_t id,
                                     uint32_t mission, std::vector<int32_t>& regions) {
    // Every offset and function needed is checked up front, so the game's function is not called
    // on a layout that lacks the means to free its result.
    if (layout.exploration_regions == 0 || layout.exploration_regions_free.free == 0 ||
        layout.region_at_index.regions == 0 || layout.selection_walk.kind_slot == 0) {
        return TREVN_ERROR_NOT_DECLARED;
    }
    uint64_t unit = 0;
    if (const TrevnResult found = find_country_unit(layout, tag, id, unit); found != TREVN_OK) {
        return found;
    }
    uint32_t kind = 0;
    if (!unit_kind(layout, unit, kind)) return TREVN_ERROR_INTERNAL;
    if (kind == 0) return TREVN_ERROR_INVALID_ARGUMENT;  // only fleets explore
    // The unit search does not hand out the country's address, which the game's function needs, so
    // the country is looked up again.
    uint64_t country = 0, tag_value = 0;
    if (const TrevnResult found = find_country(layout, tag, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    uint64_t first = 0, count = 0;
    if (const TrevnResult read = map_regions(layout, first, count); read != TREVN_OK) return read;

    GameVector coast;
    GameVector sea;
    if (!call_exploration_regions(layout, country, unit, coast, sea)) {
        // A fault inside the game's function may have left the vectors half built: handing
        // them to its deallocation could corrupt the game's heap, so they are left to leak.
        return TREVN_ERROR_INTERNAL;
    }
    // The entries are copied before the vectors are freed, and both vectors are freed even when
    // the chosen one is refused. Mission 3 picks the coast list, any other value the sea list.
    const TrevnResult result = vector_indexes(mission == 3 ? coast : sea, count, regions);
    free_game_vector(layout, coast);
    free_game_vector(layout, sea);
    return result;
}

TrevnResult read_region_text(const WorldLayout& layout, int32_t index, uint32_t which,
                             std::string& out) {
    uint64_t first = 0, count = 0;
    if (const TrevnResult read = map_regions(layout, first, count); read != TREVN_OK) return read;
    if (index < 0 || static_cast<uint64_t>(index) >= count) return TREVN_ERROR_NOT_FOUND;
    uint64_t region = 0;
    int32_t own = 0;
    // Index 5 reads the pointer 40 bytes past the first; the region must then state 5 as its own
    // index, which catches a moved array or a wrong offset.
    if (!read_value(first + 8 * static_cast<uint64_t>(index), region) || region == 0 ||
        !read_value(region + layout.region_index.index, own) || own != index) {
        return TREVN_ERROR_INTERNAL;
    }
    return game_text(region + (which == 0 ? layout.region_texts.name : layout.region_texts.key),
                     out);
}

}  // namespace trevn_game
