/*
 * Builds a small campaign in ordinary memory and points a WorldLayout at it, so that the world
 * reads can run on it as on a game. The constructor links the two globals to the root and database
 * blocks; make_provinces and add_country then write entries, tags and pointers at the offsets
 * listed in known_world_layout. Nearly all memory comes from make, which keeps the blocks in the
 * world, so raw addresses stored inside other blocks hold until the world is destroyed. OpenGate
 * is separate: it changes the process-wide game_plugin() rather than a world.
 */
#include "synthetic_world.h"

#include <windows.h>

#include <string>

#include "game_plugin.h"

namespace trevn_game::testing {

// The builders below and the tests write many of these offsets as plain numbers, so a change here
// needs the same change there. For example, the 0x1CA8, 0x2E10, 0x28 and 0x228 of province_is_sea
// are the entries' address in the root, the size of an entry, the map part pointer in an entry and
// a byte in that part, all written by make_provinces.
WorldLayout known_world_layout() {
    WorldLayout w;
    w.province_count = {0x1C90, 0x1C98, 3};
    w.province_is_sea = {0x1CA8, 0x2E10, 0x28, 0x228, 3};
    w.province_is_wasteland = {0x229, 3};
    w.province_base_tax = {0x20, 0x468, 0x3E4, 0x20, 0x14B8};
    w.province_base_production = {0x3E8};
    w.province_base_manpower = {0x3E0};
    w.province_controller = {0x470};
    w.province_cores = {0x490, 8};
    w.province_name = {0x10};
    w.province_is_city = {0x958, 4};
    w.province_in_empire = {0x958, 5};
    w.province_coastal = {0x228, 0x40};
    w.province_state = {0x2E0};
    w.province_local_autonomy = {0x428, 0x2DF0, 0x2DF4};
    w.province_devastation = {0x42C};
    w.province_trade_power = {0x890};
    w.tag_kind_byte = 6;
    w.tag_valid_byte = 7;
    w.bucket_stride = 0x18;
    w.country_tag = 0x20;
    w.player_country = {7, 0x118, 0x1E60, 0x1E68};
    // Read with bucket_stride: a bucket starts at the masked hash times 0x18 and has its pointer
    // to tag values at 0x148 and their count at 0x154. The last bucket, 63, ends its count at
    // 0x740, inside the 0x800 bytes of the database block.
    w.tag_buckets = {0x148, 0x154, 0x3F, 3};
    w.country_provinces = {0x1338, 0x1344};
    w.country_treasury = {0xBB0};
    w.country_stability = {0xBD8};
    w.country_prestige = {0xCF8};
    w.country_manpower = {0xDB8};
    w.country_monthly_income = {0xE38};
    w.religion_of = {0x448, 0xF30};
    w.culture_of = {0x440, 0x1228};
    w.trade_goods_of = {0x458};
    w.religion_key = {0x90};
    w.culture_key = {0x48};
    w.trade_goods_key = {0x18};
    w.religion_group_key = {0x18};
    w.culture_group_key = {0x38};
    w.religion_group_of = {0xD8};
    w.culture_group_of = {0x88};
    w.province_map_area = {0x30};
    w.area_region = {0x18};
    w.province_superregion = {0x558};
    w.province_continent = {0x560};
    w.area_key = {0x48};
    w.continent_key = {0x28};
    w.region_texts = {0x10, 0x30};
    w.province_trade_node = {0xE8};
    w.trade_node_definition = {0xA8};
    w.trade_node_key = {0x10};
    w.session_of_root = {0x1E00};
    w.selection_holder = {0x60};
    w.selection_view = {0x10};
    w.province_view_province = {0x958};
    w.view_window = {0xA0};
    w.dialog_window_part = {0x40};
    w.widget_shown = {0xC5};
    w.has_selected_province = 1;
    w.map_of_session = {0x70, 0x18};
    w.list_head = 0;
    w.list_count = 0x10;
    w.node_object = 0;
    w.selection_walk = {0x10, 8};
    w.unit_id = {0x20};
    w.unit_country = {0xD0};
    w.monarch_of_type = {0x1280, 0x1298, 0x12B0};
    w.modifier_definitions.definition_size = 0x60;
    w.exploration_regions_free.large_block = 0x1000;
    w.exploration_regions_free.large_extra = 0x27;
    w.pending_events = {0x1EA0, 0x1EAC, 0x28, 0x24};
    w.pending_event = {0x10};
    w.pending_entry = {0x18, 0x20};
    w.event_scope_country = {0x28, 0x2C, 0x44, 0x4B};
    w.event_options = {0x790, 0x798};
    w.event_hidden = {0xA61};
    w.event_key = {0x20};
    w.event_title = {0x7E0};
    w.war_list = {0x1E30, 0x1E3C, 0x28};
    w.war_attacker = {0x150};
    w.war_defender = {0x158};
    w.war_attackers = {0x48, 0x50};
    w.war_defenders = {0x78, 0x80};
    w.war_start = {0x128, 0x10, 0x10};
    w.statistics_series = {0x18, 0x60, 0x78};
    w.statistics_key = 0x10;
    w.statistics_income = {0x1ED8};
    w.statistics_score = {0x1F60};
    w.statistics_nation_size = {0x1FE8};
    w.statistics_inflation = {0x2070};
    w.country_diplomacy = {0x14F8};
    // Offsets from the start of a country's diplomacy block at 0x14F8, indexed by relation kind,
    // so their order matters and they don't ascend. The count lies 0xC after the data pointer:
    // kind 3 has its pointer at 0x14F8 + 0xB0 = 0x15A8 and its count at 0x15B4.
    const uint32_t data[8] = {0x80, 0x68, 0x1A0, 0xB0, 0xC8, 0x110, 0x128, 0x1B8};
    for (int kind = 0; kind < 8; ++kind) {
        w.relation_data[kind] = data[kind];
        w.relation_size[kind] = data[kind] + 0xC;
    }
    w.diplomacy_statuses = {0x10, 0x18, 0x1510};
    w.status_size = 0x48;
    w.relations_giving_military_access = {0x10};
    w.relation_start = {0x20, 43808760};
    w.relation_end = {0x24};
    w.subject_type = {0x40, 0x10};
    w.status_cached_sum = {0x1A};
    w.status_trust = {0x1E};
    w.status_favors = {0x20};
    w.status_truce = {0x45, 1};
    w.opinion_cache = {0x2380, 0x2388};
    w.country_rivals = {0x2248, 0x10, 0x28};
    w.country_overlord = {0x18F0};
    w.country_subjects = {0x1A18};
    return w;
}

// Bytes 0 to 2 take the letters, byte 3 stays zero, 4 and 5 take the index, then kind and valid.
// FRA at index 1 becomes 46 52 41 00 01 00 00 01. Letters past the third are dropped, and a
// shorter tag is padded with zeros.
uint64_t tag_value(std::string_view letters, int16_t index, uint8_t kind, uint8_t valid) {
    uint8_t bytes[8] = {};
    std::memcpy(bytes, letters.data(), letters.size() < 3 ? letters.size() : 3);
    std::memcpy(bytes + 4, &index, 2);
    bytes[6] = kind;
    bytes[7] = valid;
    uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Takes up to four letters where tag_value takes three, and carries no index, so the two results
// aren't interchangeable. "SWE" gives 0x00455753 on a little-endian machine.
uint32_t tag_bytes(std::string_view letters) {
    uint32_t value = 0;
    std::memcpy(&value, letters.data(), letters.size() < 4 ? letters.size() : 4);
    return value;
}

// The layout holds the addresses of the two global members, which in turn hold the addresses of
// the blocks, so a read goes through two pointers. Those addresses lie inside this object, which
// is why it can't be copied.
SyntheticWorld::SyntheticWorld() {
    root_global = root.address();
    db_global = db.address();
    layout.root = reinterpret_cast<uintptr_t>(&root_global);
    layout.countries_db = reinterpret_cast<uintptr_t>(&db_global);
    // The table of country pointers by index. It has room for 64 countries, and add_country relies
    // on that without checking.
    db.put<uintptr_t>(0x118, make(8 * 64).address());
}

// The vector holds pointers to blocks, so a returned reference stays valid when later calls make
// the vector grow. New blocks are zeroed, which the builders rely on for null pointers, zero
// counts and string terminators.
Block& SyntheticWorld::make(size_t size) {
    blocks.push_back(std::make_unique<Block>(size));
    return *blocks.back();
}

// The entries lie in one block, 0x2E10 bytes apart, and a second block holds a pointer to each.
// The provinces member must be set before the loop, because entry() computes from it.
void SyntheticWorld::make_provinces(int32_t count) {
    province_count = count;
    provinces = &make(static_cast<size_t>(count) * 0x2E10);
    pointers = &make(static_cast<size_t>(count) * 8);
    for (int32_t id = 0; id < count; ++id) {
        uint8_t* at = entry(id);
        pointers->put<uint8_t*>(static_cast<size_t>(id) * 8, at);
        std::memcpy(at + 0x20, &id, sizeof id);
        // The dummy entry gets its id and its pointer but no map part, so its pointer at 0x28
        // stays null.
        if (id == 0) continue;
        Block& part = make(0x240);
        put_string(part.data(), 0x10, "Province " + std::to_string(id));
        // 0x08 is bit 3, the bit number that ends province_is_sea in the layout. The 0x40 that
        // province_coastal names in the same byte stays clear.
        part.put<uint8_t>(0x228, 0x08);
        const uintptr_t address = part.address();
        std::memcpy(at + 0x28, &address, sizeof address);
    }
    // Begin and end of the pointer vector, with the end one past the last element: 3 provinces put
    // them 24 bytes apart. The count isn't stored in the root, so both have to be written
    // together.
    root.put<uintptr_t>(0x1C90, pointers->address());
    root.put<uintptr_t>(0x1C98, pointers->address() + static_cast<size_t>(count) * 8);
    root.put<uintptr_t>(0x1CA8, provinces->address());
}

// Needs make_provinces first and an id from 0 to count - 1; nothing is checked here. Entry 2
// starts at 0x5C20.
uint8_t* SyntheticWorld::entry(int32_t id) {
    return provinces->data() + static_cast<size_t>(id) * 0x2E10;
}

// Reads the part's address out of the entry and searches the blocks for its owner, so that the
// caller gets a Block with put() and not a bare pointer. Ask only for ids from 1 up: entry 0 has
// no part, and the fallback is the first block made, the constructor's country table.
Block& SyntheticWorld::map_part(int32_t id) {
    uintptr_t address = 0;
    std::memcpy(&address, entry(id) + 0x28, sizeof address);
    for (auto& block : blocks) {
        if (block->address() == address) return *block;
    }
    return *blocks.front();
}

// Adds up the letters in upper case and keeps the low six bits, so "swe" and "SWE" share a bucket.
// S + W + E is 83 + 87 + 69 = 239, masked to 47, which puts the bucket at 47 * 0x18 = 0x468.
uint8_t* SyntheticWorld::bucket_of(std::string_view tag) {
    size_t hash = 0;
    for (const char c : tag) hash += static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return db.data() + (hash & 0x3F) * 0x18;
}

// Stores the country in three places that have to agree: its own tag at 0x20, its pointer in the
// table at 8 * index, and the tag value in its bucket. The index is the number of countries added
// before, so the order of the calls decides it.
Block& SyntheticWorld::add_country(std::string_view tag, uint8_t kind) {
    const auto index = static_cast<int16_t>(countries.size());
    const uint64_t value = tag_value(tag, index, kind);
    Block& country = make(0x2A00);
    country.put(0x20, value);
    countries.push_back(&country);
    uintptr_t table = 0;
    std::memcpy(&table, db.data() + 0x118, sizeof table);
    const uintptr_t address = country.address();
    std::memcpy(reinterpret_cast<uint8_t*>(table) + 8 * index, &address, sizeof address);
    uint8_t* bucket = bucket_of(tag);
    uintptr_t values = 0;
    int32_t count = 0;
    std::memcpy(&values, bucket + 0x148, sizeof values);
    std::memcpy(&count, bucket + 0x154, sizeof count);
    // The first tag in a bucket allocates its list, with room for 16 values; later tags with the
    // same hash are appended to it.
    if (values == 0) values = make(8 * 16).address();
    std::memcpy(reinterpret_cast<uint8_t*>(values) + 8 * count, &value, sizeof value);
    ++count;
    std::memcpy(bucket + 0x148, &values, sizeof values);
    std::memcpy(bucket + 0x154, &count, sizeof count);
    return country;
}

// Writes the 32-byte layout of a string: 16 bytes that hold the text or a pointer to it, then the
// size, then the capacity. "Province 1" is stored inline with size 10 and capacity 15. An explicit
// capacity of 16 or more forces the pointer form even for a short text; one below 16 needs a text
// that fits the 16 bytes.
void SyntheticWorld::put_string(uint8_t* object, size_t offset, std::string_view text,
                                uint64_t capacity) {
    if (capacity == 0) capacity = text.size() < 16 ? 15 : text.size();
    if (capacity < 16) {
        std::memcpy(object + offset, text.data(), text.size());
    } else {
        // The extra byte stays zero and ends the text.
        Block& block = make(text.size() + 1);
        std::memcpy(block.data(), text.data(), text.size());
        const uintptr_t address = block.address();
        std::memcpy(object + offset, &address, sizeof address);
    }
    const uint64_t size = text.size();
    std::memcpy(object + offset + 16, &size, sizeof size);
    std::memcpy(object + offset + 24, &capacity, sizeof capacity);
}

// The object must have 32 bytes left from key_offset on: a key at 0x10 needs a size of at least
// 0x30.
Block& SyntheticWorld::keyed(size_t size, size_t key_offset, std::string_view key) {
    Block& object = make(size);
    put_string(object.data(), key_offset, key);
    return object;
}

namespace {
// Used only for its address, which gives OpenGate's snapshot a session pointer that isn't null.
int g_session_object = 0;
}  // namespace

// Works on the process-wide plugin: it names the calling thread as the main thread, marks the
// frame as running, then feeds the tracker a snapshot with an open session and stores the changes
// it reports. The thread that builds the gate therefore has to be the one that reads.
OpenGate::OpenGate() {
    GamePlugin& plugin = game_plugin();
    plugin.frame.main_thread_id.store(GetCurrentThreadId());
    plugin.frame.in_frame = true;
    GameSnapshot shown;
    shown.readable = true;
    shown.in_session = true;
    shown.session = &g_session_object;
    shown.swap_count = plugin.frame.session_swaps.load();
    const SessionChanges changes = plugin.tracker.update(shown);
    for (size_t i = 0; i < changes.count; ++i) {
        plugin.shared.store_change(changes.items[i], TrevnGameDate{}, 0, 0);
    }
    // Taken after the changes are stored, so the frame's starting count equals the current one
    // when the constructor ends.
    plugin.frame.frame_start_swaps = plugin.frame.session_swaps.load();
}

// Clears only the frame flag. The thread id and the session that the tracker saw stay in the
// plugin for whatever runs next in the process.
OpenGate::~OpenGate() {
    game_plugin().frame.in_frame = false;
}

}  // namespace trevn_game::testing
