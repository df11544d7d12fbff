#pragma once
// Where the world reads find the campaign in game memory: the offsets and addresses that
// trevn-game's symbols give on this build, filled once at load. A field is named after the
// symbol and its value (province_count.provinces is values.provinces of the symbol
// province_count). A field left at zero marks its group absent on the build; the reads that
// need it answer 2.
#include <cstdint>

namespace trevn_game {

struct WorldLayout {
    // The globals holding the game's root and its countries database.
    uintptr_t root = 0;
    uintptr_t countries_db = 0;
    uintptr_t image_base = 0;
    uintptr_t image_end = 0;

    // Provinces: the root's vector of pointers to every entry (entry 0 a dummy) and its array.
    struct {
        uint32_t provinces = 0, provinces_end = 0, pointer_shift = 0;
    } province_count;
    struct {
        uint32_t province_array = 0, province_size = 0, static_part = 0, land_flags = 0,
                 land_bit = 0;
    } province_is_sea;
    struct {
        uint32_t wasteland_flags = 0, wasteland_bit = 0;
    } province_is_wasteland;
    struct {
        uint32_t province_id = 0, owner = 0, base_tax = 0, country_index_shift = 0, capital = 0;
    } province_base_tax;
    struct {
        uint32_t base_production = 0;
    } province_base_production;
    struct {
        uint32_t base_manpower = 0;
    } province_base_manpower;
    struct {
        uint32_t controller = 0;
    } province_controller;
    struct {
        uint32_t cores = 0, cores_end = 0;
    } province_cores;
    struct {
        uint32_t name = 0;
    } province_name;
    struct {
        uint32_t city_flags = 0, city_bit = 0;
    } province_is_city;
    struct {
        uint32_t empire_flags = 0, empire_bit = 0;
    } province_in_empire;
    struct {
        uint32_t coastal_flags = 0, coastal_mask = 0;
    } province_coastal;
    struct {
        uint32_t country_state = 0;
    } province_state;
    struct {
        uint32_t local_autonomy = 0, minimum = 0, maximum = 0;
    } province_local_autonomy;
    struct {
        uint32_t devastation = 0;
    } province_devastation;
    struct {
        uint32_t trade_power = 0;
    } province_trade_power;

    // Tags and countries.
    uint32_t tag_kind_byte = 0;   // index of the kind byte in an 8-byte tag value
    uint32_t tag_valid_byte = 0;  // index of the byte that is zero when the value names none
    uint32_t bucket_stride = 0;
    uint32_t country_tag = 0;  // a country's own tag value
    struct {
        uint32_t observer_kind = 0, countries = 0, player = 0, observed = 0;
    } player_country;
    struct {
        uint32_t buckets = 0, bucket_count = 0, bucket_mask = 0, compared = 0;
    } tag_buckets;
    struct {
        uint32_t owned = 0, owned_count = 0;
    } country_provinces;
    struct {
        uint32_t treasury = 0;
    } country_treasury;
    struct {
        uint32_t stability = 0;
    } country_stability;
    struct {
        uint32_t prestige = 0;
    } country_prestige;
    struct {
        uint32_t manpower = 0;
    } country_manpower;
    struct {
        uint32_t monthly_income = 0;
    } country_monthly_income;

    // Religion, culture and trade goods, with the religion and culture groups.
    struct {
        uint32_t province = 0, country = 0;
    } religion_of, culture_of;
    struct {
        uint32_t province = 0;
    } trade_goods_of;
    struct {
        uint32_t key = 0;
    } religion_key, culture_key, trade_goods_key, religion_group_key, culture_group_key;
    struct {
        uint32_t group = 0;
    } religion_group_of, culture_group_of;

    // Geography: a map part's area, an area's region, superregion, continent.
    struct {
        uint32_t area = 0;
    } province_map_area;
    struct {
        uint32_t region = 0;
    } area_region;
    struct {
        uint32_t superregion = 0;
    } province_superregion;
    struct {
        uint32_t continent = 0;
    } province_continent;
    struct {
        uint32_t key = 0;
    } area_key, continent_key;
    struct {
        uint32_t key = 0, name = 0;
    } region_texts;

    // A province's trade node.
    struct {
        uint32_t node = 0;
    } province_trade_node;
    struct {
        uint32_t definition = 0;
    } trade_node_definition;
    struct {
        uint32_t key = 0;
    } trade_node_key;

    // The province view and the selection, through the root's session.
    struct {
        uint32_t session = 0;
    } session_of_root;
    struct {
        uint32_t holder = 0;
    } selection_holder;
    struct {
        uint32_t view = 0;
    } selection_view;
    struct {
        uint32_t shown = 0;
    } province_view_province;
    struct {
        uint32_t window = 0;
    } view_window;
    struct {
        uint32_t window_part = 0;
    } dialog_window_part;
    struct {
        uint32_t shown = 0;
    } widget_shown;
    uint8_t has_selected_province = 0;

    // The map: the session's graphical map, its class, and the game's point lookups.
    struct {
        uint32_t graphical_map = 0, map = 0;
    } map_of_session;
    uintptr_t graphical_map_vtable = 0;
    uintptr_t province_from_point = 0;
    uintptr_t selectable_at_point = 0;

    // The game's counted lists and selectable objects (the units group).
    uint32_t list_head = 0, list_count = 0, node_object = 0;
    struct {
        uint32_t next = 0, kind_slot = 0;
    } selection_walk;
    struct {
        uint32_t offset = 0;
    } unit_id;
    struct {
        uint32_t country = 0;
    } unit_country;

    // Rulers: a country's monarch slots and the game's placeholder monarchs.
    struct {
        uint32_t ruler = 0, heir = 0, consort = 0;
    } monarch_of_type;
    struct {
        uintptr_t instance = 0;
    } null_monarch, null_heir, null_consort;

    // Modifiers: the game's value function and its table of definitions.
    uintptr_t modifier_value = 0;
    struct {
        uintptr_t definitions = 0, definitions_end = 0;
        uint32_t definition_size = 0;
    } modifier_definitions;

    // Exploration: the game's deallocation of the vectors its function fills.
    struct {
        uintptr_t free = 0;
        uint32_t large_block = 0, large_extra = 0;
    } exploration_regions_free;

    // Pending events: the root's entries.
    struct {
        uint32_t entries = 0, count = 0, entry_size = 0, entry_id = 0;
    } pending_events;
    struct {
        uint32_t event = 0;
    } pending_event;
    struct {
        uint32_t scope = 0, auto_select = 0;
    } pending_entry;
    struct {
        uint32_t province = 0, country = 0, override = 0, override_valid = 0;
    } event_scope_country;
    struct {
        uint32_t options = 0, options_end = 0;
    } event_options;
    struct {
        uint32_t hidden = 0;
    } event_hidden;
    struct {
        uint32_t key = 0;
    } event_key;
    struct {
        uint32_t title = 0;
    } event_title;

    // Wars: the root's running wars and a war's name, sides and history.
    struct {
        uint32_t wars = 0, war_count = 0, name = 0;
    } war_list;
    struct {
        uint32_t attacker = 0;
    } war_attacker;
    struct {
        uint32_t defender = 0;
    } war_defender;
    struct {
        uint32_t begin = 0, end = 0;
    } war_attackers, war_defenders;
    struct {
        uint32_t history = 0, next = 0, date = 0;
    } war_start;

    // Statistics: the root's four series maps (income, score, nation size, inflation).
    struct {
        uint32_t head = 0, values = 0, years = 0;
    } statistics_series;
    uint32_t statistics_key = 0;
    struct {
        uint32_t series = 0;
    } statistics_income, statistics_score, statistics_nation_size, statistics_inflation;

    // Diplomacy: a country's diplomacy object with its eight relation arrays (by kind 0-7),
    // its status vector by country index, its opinion cache, rivals, overlord and subjects.
    struct {
        uint32_t diplomacy = 0;
    } country_diplomacy;
    uint32_t relation_data[8] = {};
    uint32_t relation_size[8] = {};
    struct {
        uint32_t first = 0, second = 0, statuses = 0;
    } diplomacy_statuses;
    uint32_t status_size = 0;
    struct {
        uint32_t target = 0;
    } relations_giving_military_access;
    struct {
        uint32_t start = 0, unset = 0;
    } relation_start;
    struct {
        uint32_t end = 0;
    } relation_end;
    struct {
        uint32_t type = 0, key = 0;
    } subject_type;
    struct {
        uint32_t cached_sum = 0;
    } status_cached_sum;
    struct {
        uint32_t trust = 0;
    } status_trust;
    struct {
        uint32_t favors = 0;
    } status_favors;
    struct {
        uint32_t truce = 0, bit = 0;
    } status_truce;
    struct {
        uint32_t cache = 0, cache_end = 0;
    } opinion_cache;
    struct {
        uint32_t rivals = 0, tag = 0, next = 0;
    } country_rivals;
    struct {
        uint32_t overlord = 0;
    } country_overlord;
    struct {
        uint32_t subjects = 0;
    } country_subjects;

    // Units, leaders and the player's selection (the map input's counted list).
    struct {
        uint32_t units = 0;  // a country's counted list of units; zero: the group is absent
    } unit_list;
    struct {
        uint32_t leader = 0;
    } unit_leader;
    struct {
        uint32_t location = 0;
    } unit_location;
    struct {
        uint32_t mission = 0;
    } unit_mission;
    struct {
        uint32_t name = 0;
    } unit_name;
    struct {
        uint32_t begin = 0, end = 0, strength = 0;  // the regiment vector; a regiment's strength
    } unit_strength;
    struct {
        uint32_t slot = 0, limit = 0;  // the mission class's type function and its bound
    } unit_mission_type;
    struct {
        uint32_t offset = 0;
    } leader_id;
    struct {
        uint32_t name = 0;
    } leader_name;
    struct {
        uint32_t input = 0, list = 0;  // the session's map input, its selection list
    } selection;

    // Rulers, heirs and consorts.
    uint32_t monarch_id = 0;
    struct {
        uint32_t name = 0;
    } monarch_name;
    struct {
        uint32_t skills = 0;
    } monarch_skills;
    struct {
        uint32_t birth = 0;
    } monarch_birth;
    struct {
        uint32_t female = 0;
    } monarch_female;
    struct {
        uint32_t leader = 0, leader_type = 0;
    } monarch_leader;
    struct {
        uint32_t regency = 0, queen_regent_slot = 0;
    } monarch_regency;
    struct {
        uint32_t dynasty = 0;
    } monarch_dynasty;
    struct {
        uint32_t name = 0;
    } dynasty_name;
    struct {
        uint32_t claim = 0;
    } heir_claim;

    // A country's and a province's modifiers.
    uint32_t country_modifier_set = 0;
    struct {
        uint32_t calculating = 0;
    } country_modifiers;
    struct {
        uint32_t total = 0;
    } country_modifier_total;
    struct {
        uint32_t modifier = 0;
    } province_modifier;

    // Flags: the game's names and the flags objects of the scopes.
    struct {
        uintptr_t names = 0;  // the global vector of flag names; zero: no flag reads
    } flag_names;
    struct {
        uint32_t begin = 0, end = 0, dates = 0;
    } flag_dates;
    struct {
        uint32_t flags = 0;
    } country_flags, monarch_flags;
    uint32_t province_flags_object = 0, province_permanent_flags_object = 0;
    uint32_t global_flags_object = 0;

    // Variables: hash maps from name to fixed point.
    struct {
        uint32_t variables = 0;
    } country_variables, province_variables;
    struct {
        uint32_t head = 0, fixed_point = 0;
    } variable_list;

    // Timed and triggered modifiers.
    struct {
        uint32_t list = 0, next = 0;
    } country_timed_modifiers;
    struct {
        uint32_t begin = 0, end = 0;
    } province_timed_modifiers;
    struct {
        uint32_t modifier = 0, key = 0;
    } timed_modifier_key;
    struct {
        uint32_t start = 0, end = 0;
        int32_t unset = 0;
    } timed_modifier_dates;
    struct {
        uint32_t ruler = 0;
    } timed_modifier_ruler;
    struct {
        uint32_t hidden = 0;
    } timed_modifier_hidden;
    struct {
        uintptr_t never = 0;
    } timed_modifier_never;
    struct {
        uint32_t data = 0, count = 0;
    } province_triggered_modifiers;

    // The map's regions and the game's exploration function.
    struct {
        uintptr_t map = 0;
    } game_map;
    struct {
        uint32_t regions = 0, regions_end = 0;
    } region_at_index;
    struct {
        uint32_t index = 0;
    } region_index;
    uintptr_t exploration_regions = 0;
};

// The province data the crash notes read, set with the layout (zero without the service).
struct ProvinceView {
    uintptr_t root = 0;
    uint32_t provinces = 0, provinces_end = 0, pointer_shift = 0;
    uint32_t province_array = 0, province_size = 0;
};

}  // namespace trevn_game
