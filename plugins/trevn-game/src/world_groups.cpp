/*
 * Turns the symbol values a build declares into the offsets and addresses of the shared
 * WorldLayout, one helper for each group. read_script_groups runs the helpers in turn, and none
 * reads a field that another helper here fills. Each checks its declarations before its first
 * write, so a group that is left out keeps its fields as they were. The caller must have set
 * image_base first, because every global address here is built on it. A trevn::Error is not
 * caught: it leaves the current group partly filled and the later groups unread.
 */
#include "world_groups.h"

#include "game_symbols.hpp"
#include "world_group_helpers.h"

namespace trevn_game {
namespace {

// The value function's address comes from the host as it is, while the definitions table is found
// through globals: an RVA of 0x2000 on an image base of 0x140000000 is stored as 0x140002000.
void read_modifiers(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::modifier_value, sym::modifier_definitions, sym::country_modifiers,
                      sym::country_modifier_total, sym::province_modifier)) {
        return;
    }
    w.modifier_value = code_address(host, sym::modifier_value);
    w.modifier_definitions.definitions = global(host, w, sym::modifier_definitions, "definitions");
    w.modifier_definitions.definitions_end =
        global(host, w, sym::modifier_definitions, "definitions_end");
    // A size, not a place in an object; offset() serves here too because it only narrows the
    // symbol's value to 32 bits.
    w.modifier_definitions.definition_size =
        offset(host, sym::modifier_definitions, "definition_size");
    // Two steps are folded into one number, so a reader adds a single offset: a cached of 0x100
    // and a modifiers of 0x20 give 0x120. The calculating and total offsets below are stored as
    // declared, without cached added.
    w.country_modifier_set = offset(host, sym::country_modifier_total, "cached") +
                             offset(host, sym::country_modifiers, "modifiers");
    w.country_modifiers.calculating = offset(host, sym::country_modifiers, "calculating");
    w.country_modifier_total.total = offset(host, sym::country_modifier_total, "total");
    w.province_modifier.modifier = offset(host, sym::province_modifier, "modifier");
}

// Besides the units themselves, this group supplies the list offsets that collect_list walks with,
// so that function depends on this group having been filled.
void read_units(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::unit_list, sym::unit_country, sym::unit_leader, sym::unit_location,
                      sym::unit_mission, sym::unit_name, sym::unit_id, sym::unit_strength,
                      sym::unit_mission_type, sym::selection, sym::selection_walk, sym::leader_id,
                      sym::leader_name)) {
        return;
    }
    w.unit_list.units = offset(host, sym::unit_list, "units");
    // Lists are addressed by their head, so the count is stored relative to it: a head at 0x10 and
    // a count at 0x20 give a list_count of 0x10. The count must not lie before the head, since the
    // unsigned difference would wrap.
    const uint32_t head = offset(host, sym::selection_walk, "head");
    // Zero is a real offset here and for node_object, so neither field can tell whether the group
    // is present; unit_list.units serves for that.
    w.list_head = 0;
    w.list_count = offset(host, sym::selection_walk, "count") - head;
    w.node_object = 0;
    w.selection_walk.next = offset(host, sym::selection_walk, "next");
    w.selection_walk.kind_slot = offset(host, sym::selection_walk, "kind_slot");
    w.unit_id.offset = offset(host, sym::unit_id, "offset");
    w.unit_country.country = offset(host, sym::unit_country, "country");
    w.unit_leader.leader = offset(host, sym::unit_leader, "leader");
    w.unit_location.location = offset(host, sym::unit_location, "location");
    w.unit_mission.mission = offset(host, sym::unit_mission, "mission");
    w.unit_name.name = offset(host, sym::unit_name, "name");
    w.unit_strength.begin = offset(host, sym::unit_strength, "begin");
    w.unit_strength.end = offset(host, sym::unit_strength, "end");
    w.unit_strength.strength = offset(host, sym::unit_strength, "strength");
    w.unit_mission_type.slot = offset(host, sym::unit_mission_type, "slot");
    w.unit_mission_type.limit = offset(host, sym::unit_mission_type, "limit");
    w.leader_id.offset = offset(host, sym::leader_id, "offset");
    w.leader_name.name = offset(host, sym::leader_name, "name");
    // Taken from the symbol's own constant, not asked of the host, and session_of_root is not
    // among the symbols checked above.
    w.session_of_root.session = static_cast<uint32_t>(sym::session_of_root.session);
    w.selection.input = offset(host, sym::selection, "input");
    w.selection.list = offset(host, sym::selection, "list");
}

// The group shares leader_id with the units group but checks it again, so rulers can be read on a
// build where the units group is absent, and the other way round.
void read_rulers(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::monarch_of_type, sym::null_monarch, sym::null_heir,
                      sym::null_consort, sym::leader_id, sym::monarch_name, sym::monarch_skills,
                      sym::monarch_birth, sym::monarch_female, sym::monarch_leader,
                      sym::monarch_regency, sym::monarch_dynasty, sym::dynasty_name,
                      sym::heir_claim)) {
        return;
    }
    w.monarch_of_type.ruler = offset(host, sym::monarch_of_type, "ruler");
    w.monarch_of_type.heir = offset(host, sym::monarch_of_type, "heir");
    w.monarch_of_type.consort = offset(host, sym::monarch_of_type, "consort");
    // The three placeholders are stored as full addresses in the image, so a pointer read from a
    // monarch slot can be compared with them directly.
    w.null_monarch.instance = global(host, w, sym::null_monarch, "instance");
    w.null_heir.instance = global(host, w, sym::null_heir, "instance");
    w.null_consort.instance = global(host, w, sym::null_consort, "instance");
    // The id of a monarch is read at the same offset as the id of a leader. It has a field of its
    // own because leader_id.offset is filled only with the units group.
    w.monarch_id = offset(host, sym::leader_id, "offset");
    w.monarch_name.name = offset(host, sym::monarch_name, "name");
    w.monarch_skills.skills = offset(host, sym::monarch_skills, "skills");
    w.monarch_birth.birth = offset(host, sym::monarch_birth, "birth");
    w.monarch_female.female = offset(host, sym::monarch_female, "female");
    w.monarch_leader.leader = offset(host, sym::monarch_leader, "leader");
    w.monarch_leader.leader_type = offset(host, sym::monarch_leader, "leader_type");
    w.monarch_regency.regency = offset(host, sym::monarch_regency, "regency");
    w.monarch_regency.queen_regent_slot = offset(host, sym::monarch_regency, "queen_regent_slot");
    w.monarch_dynasty.dynasty = offset(host, sym::monarch_dynasty, "dynasty");
    w.dynasty_name.name = offset(host, sym::dynasty_name, "name");
    w.heir_claim.claim = offset(host, sym::heir_claim, "claim");
}

// Needs the root's RVA as well as the symbols, because global_flags is declared together with a
// root of its own.
void read_flags(const trevn::Host& host, uint64_t root, WorldLayout& w) {
    if (!all_declared(host, sym::flag_dates, sym::flag_names, sym::country_flags,
                      sym::province_flags, sym::global_flags, sym::monarch_flags)) {
        return;
    }
    // This stands before the first write, so on a mismatch flag_names.names stays zero and marks
    // the whole group absent, country and province flags included.
    if (host.symbol_value(sym::global_flags, "root") != root) {
        host.log(TREVN_LOG_WARNING, "the flag symbols disagree on the game root: no flag reads");
        return;
    }
    // The start of the dates vector inside a flags object. It is subtracted below wherever a
    // symbol gives the place of that vector and not of the object around it.
    const uint32_t begin = offset(host, sym::flag_dates, "begin");
    w.flag_names.names = global(host, w, sym::flag_names, "names");
    w.flag_dates.begin = begin;
    w.flag_dates.end = offset(host, sym::flag_dates, "end");
    w.flag_dates.dates = offset(host, sym::flag_dates, "dates");
    w.country_flags.flags = offset(host, sym::country_flags, "flags");
    // Steps back from the vector to its flags object: a flags_begin of 0x118 with a begin of 0x18
    // gives 0x100, to which the offsets in flag_dates can then be added. The country and monarch
    // offsets are stored without this step.
    w.province_flags_object = offset(host, sym::province_flags, "flags_begin") - begin;
    w.province_permanent_flags_object =
        offset(host, sym::province_flags, "permanent_begin") - begin;
    w.global_flags_object = offset(host, sym::global_flags, "begin") - begin;
    w.monarch_flags.flags = offset(host, sym::monarch_flags, "flags");
}

// One pair of variable_list offsets serves both scopes; only the place of the map differs between
// a country and a province.
void read_variables(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::country_variables, sym::province_variables, sym::variable_list)) {
        return;
    }
    w.country_variables.variables = offset(host, sym::country_variables, "variables");
    w.province_variables.variables = offset(host, sym::province_variables, "variables");
    w.variable_list.head = offset(host, sym::variable_list, "head");
    w.variable_list.fixed_point = offset(host, sym::variable_list, "fixed_point");
}

// A country's entries are described by a list and a next offset, a province's by a begin and an
// end, so the two need different walks; the key, date, ruler and hidden offsets are common to
// both.
void read_timed_modifiers(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::country_timed_modifiers, sym::province_timed_modifiers,
                      sym::timed_modifier_key, sym::timed_modifier_dates, sym::timed_modifier_ruler,
                      sym::timed_modifier_hidden, sym::timed_modifier_never)) {
        return;
    }
    w.country_timed_modifiers.list = offset(host, sym::country_timed_modifiers, "list");
    w.country_timed_modifiers.next = offset(host, sym::country_timed_modifiers, "next");
    w.province_timed_modifiers.begin = offset(host, sym::province_timed_modifiers, "begin");
    w.province_timed_modifiers.end = offset(host, sym::province_timed_modifiers, "end");
    w.timed_modifier_key.modifier = offset(host, sym::timed_modifier_key, "modifier");
    w.timed_modifier_key.key = offset(host, sym::timed_modifier_key, "key");
    w.timed_modifier_dates.start = offset(host, sym::timed_modifier_dates, "start");
    w.timed_modifier_dates.end = offset(host, sym::timed_modifier_dates, "end");
    // A date value to compare with, not an offset, hence the signed type: 0xFFFFFFFF would be
    // stored as -1.
    w.timed_modifier_dates.unset =
        static_cast<int32_t>(host.symbol_value(sym::timed_modifier_dates, "unset"));
    w.timed_modifier_ruler.ruler = offset(host, sym::timed_modifier_ruler, "ruler");
    w.timed_modifier_hidden.hidden = offset(host, sym::timed_modifier_hidden, "hidden");
    w.timed_modifier_never.never = global(host, w, sym::timed_modifier_never, "never");
    // Triggered modifiers are an extra: without their symbol the timed modifiers above stay usable
    // and only data and count remain zero. They are not read at all when the timed group is
    // absent.
    if (!host.has(sym::province_triggered_modifiers)) return;
    w.province_triggered_modifiers.data = offset(host, sym::province_triggered_modifiers, "data");
    w.province_triggered_modifiers.count = offset(host, sym::province_triggered_modifiers, "count");
}

// Fills in two stages: the regions first, then the exploration function, whose absence does not
// undo the regions.
void read_regions(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::game_map, sym::region_at_index, sym::region_index,
                      sym::region_texts)) {
        return;
    }
    w.game_map.map = global(host, w, sym::game_map, "map");
    w.region_at_index.regions = offset(host, sym::region_at_index, "regions");
    w.region_at_index.regions_end = offset(host, sym::region_at_index, "regions_end");
    w.region_index.index = offset(host, sym::region_index, "index");
    w.region_texts.key = offset(host, sym::region_texts, "key");
    w.region_texts.name = offset(host, sym::region_texts, "name");
    // The function's address is kept only together with the means to free the vectors it fills;
    // with one symbol missing, exploration_regions stays zero.
    if (!all_declared(host, sym::exploration_regions, sym::exploration_regions_free)) return;
    w.exploration_regions = code_address(host, sym::exploration_regions);
    w.exploration_regions_free.free = global(host, w, sym::exploration_regions_free, "free");
    w.exploration_regions_free.large_block =
        offset(host, sym::exploration_regions_free, "large_block");
    w.exploration_regions_free.large_extra =
        offset(host, sym::exploration_regions_free, "large_extra");
}

}  // namespace

// Must run after the base and map groups: the helpers use image_base, and the last step tests
// graphical_map_vtable, so a vtable set later would leave selectable_at_point zero.
void read_script_groups(const trevn::Host& host, uint64_t root, WorldLayout& w) {
    read_modifiers(host, w);
    read_units(host, w);
    read_rulers(host, w);
    read_flags(host, root, w);
    read_variables(host, w);
    read_timed_modifiers(host, w);
    read_regions(host, w);
    // The map group's extension: the game's pick of a selectable object under a point.
    if (w.graphical_map_vtable != 0 && host.has(sym::selectable_at_point)) {
        w.selectable_at_point = code_address(host, sym::selectable_at_point);
    }
}

}  // namespace trevn_game
