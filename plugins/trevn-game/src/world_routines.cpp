/*
 * Turns tags, ids and window points into places in the game's memory, and calls a handful of the
 * game's own functions. Lookups start from layout.root or layout.countries_db and follow one
 * pointer at a time through read_value, testing each value before the next step uses it. Where the
 * game itself has to answer, the arguments are packed into a local Call object that call_game_once
 * runs with a slot from the plugin's WorldCalls. province_at and unit_at join the two ways: they
 * find the map through graphical_map, call the game on it and check what comes back.
 */
#include "world_routines.h"

#include <windows.h>

#include <cstring>

#include "game_calls.h"
#include "game_memory.h"
#include "game_plugin.h"
#include "trevn/trevn.hpp"
#include "world_memory.h"

namespace trevn_game {
namespace {

// Upper bounds for counts read from game memory. A larger count is taken as a sign of a wrong
// shape and is refused instead of being walked.
constexpr int32_t kBucketCap = 4096;
constexpr int32_t kPendingCap = 4096;
constexpr uint64_t kDefinitionCap = 65536;

// Accepts plain ASCII letters and digits whatever the locale. Lower case passes too, since
// find_country folds it before hashing and comparing.
bool tag_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A point of the window's client area as the game's map functions take it.
struct MapPoint {
    float x;
    float y;
};
// On 64-bit Windows a structure of exactly 8 bytes is passed by value in one register, while a
// larger one goes by address. Another size would break the calls that take a point.
static_assert(sizeof(MapPoint) == 8);

using ProvinceFromPoint = int32_t (*)(void* map, MapPoint point);
using SelectableAtPoint = void* (*)(void* map, MapPoint point, void* selection, bool, bool);
using ModifierValueFn = void (*)(void* modifiers, int32_t* out, int32_t id);
using DeallocateFn = void (*)(void* block, uint64_t size);
using ExplorationFn = void (*)(void* country, void* navy, void* coast, void* sea);

// Each game function has its own slot in this record, which call_game_once receives along with the
// call, so a slot must not be shared between functions.
WorldCalls& calls() {
    return game_plugin().world_calls;
}

}  // namespace

// Looks the tag up in the game's hash buckets, takes the country index from the matching entry,
// then confirms the result against the country's own tag. The outputs are written only on success,
// and tag_value is the country's copy, not the bucket's.
TrevnResult find_country(const WorldLayout& layout, std::string_view tag, uint64_t& country,
                         uint64_t& tag_value) {
    if (tag.size() != 3) return TREVN_ERROR_INVALID_ARGUMENT;
    for (const char c : tag) {
        if (!tag_character(c)) return TREVN_ERROR_INVALID_ARGUMENT;
    }
    uint64_t db = 0;
    if (!read_value(layout.countries_db, db) || db == 0) return TREVN_ERROR_INTERNAL;
    uint64_t hash = 0;
    // The hash is the sum of the upper-case letters: fra gives 70 + 82 + 65 = 217, and a mask of
    // 127 would pick bucket 89. Tags with the same letters in another order share a bucket, so the
    // entries still need comparing.
    for (const char c : tag) hash += static_cast<uint8_t>(upper(c));
    const uint64_t bucket =
        db + (hash & layout.tag_buckets.bucket_mask) * uint64_t{layout.bucket_stride};
    uint64_t values = 0;
    int32_t count = 0;
    if (!read_value(bucket + layout.tag_buckets.buckets, values) ||
        !read_value(bucket + layout.tag_buckets.bucket_count, count)) {
        return TREVN_ERROR_INTERNAL;
    }
    if (count < 0 || count > kBucketCap) return TREVN_ERROR_INTERNAL;
    if (count == 0) return TREVN_ERROR_NOT_FOUND;
    // The asked tag has three characters, so a larger declared number would read past its end.
    const uint32_t compared = layout.tag_buckets.compared < 3 ? layout.tag_buckets.compared : 3;
    bool matched = false;
    uint64_t value = 0;
    for (int32_t i = 0; i < count && !matched; ++i) {
        if (!read_value(values + 8 * static_cast<uint64_t>(i), value)) {
            return TREVN_ERROR_INTERNAL;
        }
        // Each entry counts as a match until a letter differs. The loop stops at the first match,
        // which leaves that entry in value for the index below.
        matched = true;
        for (uint32_t c = 0; c < compared; ++c) {
            const auto letter = static_cast<char>(value >> (8 * c));
            if (upper(letter) != upper(tag[c])) matched = false;
        }
    }
    if (!matched) return TREVN_ERROR_NOT_FOUND;
    // The index sits above the letters in the same value. With a shift of 32, 0x0000000500415246
    // holds FRA in its low bytes and gives index 5. It is signed, and a negative one is refused
    // before it could become a huge offset.
    const auto index = static_cast<int16_t>(value >> layout.province_base_tax.country_index_shift);
    if (index < 0) return TREVN_ERROR_INTERNAL;
    uint64_t countries = 0;
    if (!read_value(db + layout.player_country.countries, countries) || countries == 0) {
        return TREVN_ERROR_INTERNAL;
    }
    uint64_t found = 0;
    if (!read_value(countries + 8 * static_cast<uint64_t>(index), found) || found == 0) {
        return TREVN_ERROR_INTERNAL;
    }
    uint64_t own = 0;
    if (!read_value(found + layout.country_tag, own)) return TREVN_ERROR_INTERNAL;
    // The country's own tag must be the one asked: else bucket and country disagree.
    for (int c = 0; c < 3; ++c) {
        const auto letter = static_cast<char>(own >> (8 * c));
        // A zero byte ends a shorter tag, so the letters after it are not compared. A tag that is
        // empty from the start would pass the loop this way and is refused just after it.
        if (letter == 0) break;
        if (upper(letter) != upper(tag[c])) return TREVN_ERROR_INTERNAL;
    }
    if (static_cast<char>(own) == 0) return TREVN_ERROR_INTERNAL;
    country = found;
    tag_value = own;
    return TREVN_OK;
}

// Counts the entries between two stored pointers: 0x1000 to 0x1040 with a shift of 3 gives 8.
// Equal pointers are a valid empty list, while an end before the beginning is a failure, since the
// subtraction would wrap.
bool vector_length(uint64_t object, uint32_t begin, uint32_t end, uint32_t shift, uint64_t& count) {
    uint64_t first = 0;
    uint64_t last = 0;
    if (!read_value(object + begin, first) || !read_value(object + end, last) || last < first) {
        return false;
    }
    count = (last - first) >> shift;
    return true;
}

TrevnResult province_entry(const WorldLayout& layout, int32_t id, uint64_t& entry) {
    uint64_t root = 0;
    if (!read_value(layout.root, root) || root == 0) return TREVN_ERROR_INTERNAL;
    uint64_t count = 0;
    if (!vector_length(root, layout.province_count.provinces, layout.province_count.provinces_end,
                       layout.province_count.pointer_shift, count)) {
        return TREVN_ERROR_INTERNAL;
    }
    // The count includes dummy entry 0, so 5000 entries allow ids 1 to 4999. Testing for less than
    // 1 first also keeps a negative id out of the unsigned cast.
    if (id < 1 || static_cast<uint64_t>(id) >= count) return TREVN_ERROR_NOT_FOUND;
    uint64_t array = 0;
    if (!read_value(root + layout.province_is_sea.province_array, array) || array == 0) {
        return TREVN_ERROR_INTERNAL;
    }
    const uint64_t at = array + static_cast<uint64_t>(id) * layout.province_is_sea.province_size;
    int32_t own = 0;
    // An entry must carry the id it was looked up by. A wrong array place or entry size would land
    // on other bytes and is caught here before a caller reads further fields.
    if (!read_value(at + layout.province_base_tax.province_id, own) || own != id) {
        return TREVN_ERROR_INTERNAL;
    }
    entry = at;
    return TREVN_OK;
}

// Kind 0 is the ruler, 1 the heir and 2 the consort. The kind has to be checked before it indexes
// the slots.
TrevnResult monarch_of_kind(const WorldLayout& layout, uint64_t country, uint32_t kind,
                            uint64_t& monarch) {
    const uint32_t slots[] = {layout.monarch_of_type.ruler, layout.monarch_of_type.heir,
                              layout.monarch_of_type.consort};
    if (kind > 2) return TREVN_ERROR_INVALID_ARGUMENT;
    uint64_t found = 0;
    if (!read_value(country + slots[kind], found)) return TREVN_ERROR_INTERNAL;
    if (found == 0) return TREVN_ERROR_NOT_FOUND;
    // The game can point a slot at a shared placeholder object instead of leaving it null.
    // Matching one of the three placeholders, whatever kind was asked, therefore means that nobody
    // is there.
    for (const uintptr_t global :
         {layout.null_monarch.instance, layout.null_heir.instance, layout.null_consort.instance}) {
        uint64_t placeholder = 0;
        if (!read_value(global, placeholder)) return TREVN_ERROR_INTERNAL;
        if (placeholder != 0 && placeholder == found) return TREVN_ERROR_NOT_FOUND;
    }
    monarch = found;
    return TREVN_OK;
}

// The value is computed by the game's function, so the id is first checked against the table of
// definitions; an id outside it never reaches the game.
TrevnResult modifier_value(const WorldLayout& layout, uint64_t modifiers, int32_t id,
                           int32_t& out) {
    uint64_t begin = 0;
    uint64_t end = 0;
    if (!read_value(layout.modifier_definitions.definitions, begin) ||
        !read_value(layout.modifier_definitions.definitions_end, end) || begin == 0 ||
        end < begin) {
        return TREVN_ERROR_INTERNAL;
    }
    const uint64_t size = layout.modifier_definitions.definition_size;
    // A zero size must be ruled out before the divisions. The table has to hold whole definitions:
    // 0x3000 bytes of 0x60 each make 128, so ids 0 to 127 are valid.
    if (size == 0 || (end - begin) % size != 0 || (end - begin) / size > kDefinitionCap) {
        return TREVN_ERROR_INTERNAL;
    }
    if (id < 0 || static_cast<uint64_t>(id) >= (end - begin) / size) return TREVN_ERROR_NOT_FOUND;
    struct Call {
        uintptr_t function;
        uint64_t modifiers;
        int32_t id;
        int32_t value = 0;
        void operator()() {
            reinterpret_cast<ModifierValueFn>(function)(reinterpret_cast<void*>(modifiers), &value,
                                                        id);
        }
    } call{layout.modifier_value, modifiers, id};
    if (!call_game_once(calls().modifier_value, "modifier_value", "a modifier value", call)) {
        return TREVN_ERROR_INTERNAL;
    }
    out = call.value;
    return TREVN_OK;
}

TrevnResult graphical_map(const WorldLayout& layout, uint64_t& map) {
    uint64_t root = 0;
    uint64_t session = 0;
    uint64_t holder = 0;
    uint64_t found = 0;
    uint64_t vtable = 0;
    // The order matters: each read uses the pointer from the one before, and the chain stops at
    // the first failed read or null.
    if (!read_value(layout.root, root) || root == 0 ||
        !read_value(root + layout.session_of_root.session, session) || session == 0 ||
        !read_value(session + layout.map_of_session.graphical_map, holder) || holder == 0 ||
        !read_value(holder + layout.map_of_session.map, found) || found == 0 ||
        !read_value(found, vtable)) {
        return TREVN_ERROR_INTERNAL;
    }
    // Callers pass this object to game functions that expect this very class, so an object with
    // another vtable is refused.
    if (vtable != layout.graphical_map_vtable) return TREVN_ERROR_INTERNAL;
    map = found;
    return TREVN_OK;
}

TrevnResult root_array(const WorldLayout& layout, uint32_t data_at, uint32_t count_at, int32_t cap,
                       uint64_t& data, int32_t& count) {
    uint64_t root = 0;
    if (!read_value(layout.root, root) || root == 0 || !read_value(root + data_at, data) ||
        !read_value(root + count_at, count)) {
        return TREVN_ERROR_INTERNAL;
    }
    // An empty array may have a null data pointer, but a count above 0 may not. data and count are
    // already written at this point, so callers must not use them after a failure.
    if (count < 0 || count > cap || (count > 0 && data == 0)) return TREVN_ERROR_INTERNAL;
    return TREVN_OK;
}

TrevnResult pending_entry_array(const WorldLayout& layout, uint64_t& entries, int32_t& count) {
    return root_array(layout, layout.pending_events.entries, layout.pending_events.count,
                      kPendingCap, entries, count);
}

// The three fields together identify a pending entry. A false answer can leave the key partly
// filled.
bool read_pending_key(const WorldLayout& layout, uint64_t at, PendingEntryKey& key) {
    return read_value(at + layout.pending_events.entry_id, key.id) &&
           read_value(at + layout.pending_event.event, key.event) &&
           read_value(at + layout.pending_entry.scope, key.scope);
}

TrevnResult find_pending_entry(const WorldLayout& layout, const PendingEntryKey& key,
                               uint64_t& entry) {
    uint64_t entries = 0;
    int32_t count = 0;
    if (const TrevnResult found = pending_entry_array(layout, entries, count); found != TREVN_OK) {
        return found;
    }
    // Entries lie one after another in the array, entry_size bytes apart. The search goes by key,
    // so a caller need not rely on a position it saw earlier, and one unreadable entry ends it
    // with an error instead of being skipped.
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t at = entries + static_cast<uint64_t>(i) * layout.pending_events.entry_size;
        PendingEntryKey read;
        if (!read_pending_key(layout, at, read)) return TREVN_ERROR_INTERNAL;
        if (read.id == key.id && read.event == key.event && read.scope == key.scope) {
            entry = at;
            return TREVN_OK;
        }
    }
    return TREVN_ERROR_NOT_FOUND;
}

TrevnResult province_at(const WorldLayout& layout, int32_t x, int32_t y, int32_t& province) {
    if (layout.province_from_point == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t map = 0;
    if (const TrevnResult found = graphical_map(layout, map); found != TREVN_OK) return found;
    struct Call {
        uintptr_t function;
        uint64_t map;
        MapPoint point;
        int32_t result = -1;
        void operator()() {
            result =
                reinterpret_cast<ProvinceFromPoint>(function)(reinterpret_cast<void*>(map), point);
        }
    } call{layout.province_from_point, map, MapPoint{static_cast<float>(x), static_cast<float>(y)}};
    if (!call_game_once(calls().province_from_point, "province_from_point", "province_at", call)) {
        return TREVN_ERROR_INTERNAL;
    }
    // A point over no province is a valid answer, reported as success with province 0.
    if (call.result <= 0) {
        province = 0;
        return TREVN_OK;
    }
    uint64_t entry = 0;
    // The id came from the game itself, so if it has no matching entry the layout and the game
    // disagree. That is why even a not-found answer turns into an internal error here.
    if (province_entry(layout, call.result, entry) != TREVN_OK) return TREVN_ERROR_INTERNAL;
    province = call.result;
    return TREVN_OK;
}

TrevnResult unit_at(const WorldLayout& layout, int32_t x, int32_t y, TrevnGameUnitRef& unit) {
    // A kind_slot of 0 counts as undeclared: without it the found object could not be told apart
    // from other selectable things.
    if (layout.selectable_at_point == 0 || layout.selection_walk.kind_slot == 0) {
        return TREVN_ERROR_NOT_DECLARED;
    }
    uint64_t map = 0;
    if (const TrevnResult found = graphical_map(layout, map); found != TREVN_OK) return found;
    struct Call {
        uintptr_t function;
        uint64_t map;
        MapPoint point;
        // Zeroed space handed to the game as the selection argument. It lives inside the Call
        // object and so lasts as long as the call does.
        uint8_t selection[32] = {};
        void* result = nullptr;
        void operator()() {
            result = reinterpret_cast<SelectableAtPoint>(function)(reinterpret_cast<void*>(map),
                                                                   point, selection, false, true);
        }
    } call{layout.selectable_at_point, map, MapPoint{static_cast<float>(x), static_cast<float>(y)}};
    if (!call_game_once(calls().selectable_at_point, "selectable_at_point", "unit_at", call)) {
        return TREVN_ERROR_INTERNAL;
    }
    if (call.result == nullptr) return TREVN_ERROR_NOT_FOUND;
    const auto object = reinterpret_cast<uint64_t>(call.result);
    uint64_t kind = 0;
    // Only kinds 0 and 1 are reported as units. Another selectable object, or one whose kind
    // cannot be read from its code, answers as nothing found.
    if (!code_constant(layout, object, layout.selection_walk.kind_slot, kind) || kind >= 2) {
        return TREVN_ERROR_NOT_FOUND;
    }
    uint64_t id = 0;
    uint64_t tag = 0;
    if (!read_value(object + layout.unit_id.offset, id) ||
        !read_value(object + layout.unit_country.country, tag)) {
        return TREVN_ERROR_INTERNAL;
    }
    unit.unit = id;
    const uint32_t text = tag_text(tag, layout);
    std::memcpy(unit.tag, &text, sizeof unit.tag);
    unit.kind = static_cast<uint32_t>(kind);
    return TREVN_OK;
}

// Learns what a small virtual function returns by reading its machine code, without running it. It
// understands two bodies, one returning 0 and one returning a fixed number, and answers false for
// others.
bool code_constant(const WorldLayout& layout, uint64_t object, uint32_t slot, uint64_t& out) {
    uint64_t vtable = 0;
    uint64_t function = 0;
    if (!read_value(object, vtable) || vtable == 0 || !read_value(vtable + slot, function)) {
        return false;
    }
    // All six bytes read below must lie inside the game's image, not just the first.
    if (function < layout.image_base || function + 6 > layout.image_end) return false;
    uint8_t code[6];
    if (!read_value(function, code)) return false;
    // The x86 code for clearing eax and returning, in either of its two encodings, which is how a
    // constant 0 is commonly written.
    if ((code[0] == 0x31 || code[0] == 0x33) && code[1] == 0xC0 && code[2] == 0xC3) {
        out = 0;
        return true;
    }
    // Loading eax with a 32-bit constant and returning: B8 01 00 00 00 C3 gives 1. The number
    // starts one byte in, so it is copied out with memcpy.
    if (code[0] == 0xB8 && code[5] == 0xC3) {
        uint32_t value = 0;
        std::memcpy(&value, code + 1, sizeof value);
        out = value;
        return true;
    }
    return false;
}

// Gives memory from the game back through the game's own function, because this plugin's allocator
// does not own it. The size counts up to capacity_end, the whole allocation, not just the used
// part.
void free_game_vector(const WorldLayout& layout, GameVector& vector) {
    if (vector.begin == 0 || vector.capacity_end < vector.begin) return;
    uint64_t size = vector.capacity_end - vector.begin;
    uint64_t block = vector.begin;
    if (size >= layout.exploration_regions_free.large_block) {
        // For a large block the pointer to free is stored in the 8 bytes before the data. With
        // data at 0x5020 and a block at 0x5000 the distance less 8 is 24, within the limit of 31.
        // A value outside it is not passed on.
        if (!read_value(vector.begin - 8, block)) return;
        // The allocator keeps a large block's start just before the aligned data.
        if (block > vector.begin - 8 || vector.begin - block - 8 > 31) return;
        // The allocation was larger than the vector's capacity by this amount, and the game's
        // function is given the full size.
        size += layout.exploration_regions_free.large_extra;
    }
    struct Call {
        uintptr_t function;
        uint64_t block;
        uint64_t size;
        void operator()() {
            reinterpret_cast<DeallocateFn>(function)(reinterpret_cast<void*>(block), size);
        }
    } call{layout.exploration_regions_free.free, block, size};
    // The vector is cleared whatever the call reports, so a second call with it returns at the top
    // and cannot free the same block twice.
    call_game_once(calls().deallocation, "deallocation", "exploration_regions", call);
    vector = GameVector{};
}

// The game's function receives the addresses of both vectors and fills them. Their memory then
// belongs to the game's allocator, so it goes back through free_game_vector and not through
// delete.
bool call_exploration_regions(const WorldLayout& layout, uint64_t country, uint64_t navy,
                              GameVector& coast, GameVector& sea) {
    struct Call {
        uintptr_t function;
        uint64_t country;
        uint64_t navy;
        GameVector* coast;
        GameVector* sea;
        void operator()() {
            reinterpret_cast<ExplorationFn>(function)(reinterpret_cast<void*>(country),
                                                      reinterpret_cast<void*>(navy), coast, sea);
        }
    } call{layout.exploration_regions, country, navy, &coast, &sea};
    return call_game_once(calls().exploration_regions, "exploration_regions", "exploration_regions",
                          call);
}

// Reading its own process through ReadProcessMemory turns a bad address into a failed call instead
// of an access violation. A partial copy also counts as failure, so the destination is to be used
// only after true.
bool read_memory(uint64_t source, void* destination, size_t bytes) {
    SIZE_T read = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(source),
                             destination, bytes, &read) != 0 &&
           read == bytes;
}

}  // namespace trevn_game
