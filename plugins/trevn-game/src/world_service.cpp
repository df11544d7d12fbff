#include "world_service.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "game_plugin.h"
#include "world_readers.h"
#include "world_routines.h"
#include "world_text.h"

namespace trevn_game {
namespace {

const WorldLayout& layout() {
    return game_plugin().world;
}

// Any read that allocates: an allocation failure answers 7 and nothing is copied.
template <class Body>
TrevnResult guarded_alloc(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    }
}

// ---- Result forms ----

template <class Record>
uint32_t caller_size(const Record* out) {
    uint32_t size = 0;
    std::memcpy(&size, out, sizeof size);
    return size;
}

template <class Record, class Read>
TrevnResult record_result(Record* out, Read read) {
    if (out == nullptr || caller_size(out) < 4) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    Record local{};
    if (const TrevnResult result = read(local); result != TREVN_OK) return result;
    const uint32_t size = caller_size(out);
    if (size < 4) return TREVN_ERROR_INVALID_ARGUMENT;
    local.size = size;
    std::memcpy(static_cast<void*>(out), &local, std::min<size_t>(size, sizeof local));
    return TREVN_OK;
}

bool list_arguments_ok(const void* items, uint32_t capacity) {
    return capacity == 0 || items != nullptr;
}

template <class Entry>
void copy_list(const std::vector<Entry>& entries, void* items, uint32_t capacity, uint32_t* count) {
    const size_t copied = std::min<size_t>(entries.size(), capacity);
    if (copied > 0) std::memcpy(items, entries.data(), copied * sizeof(Entry));
    if (count != nullptr) *count = static_cast<uint32_t>(entries.size());
}

template <class Entry, class Read>
TrevnResult list_result(void* items, uint32_t capacity, uint32_t* count, Read read) {
    if (!list_arguments_ok(items, capacity)) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    return guarded_alloc([&] {
        std::vector<Entry> entries;
        if (const TrevnResult result = read(entries); result != TREVN_OK) return result;
        copy_list(entries, items, capacity, count);
        return TrevnResult{TREVN_OK};
    });
}

template <class Read>
TrevnResult text_result(char* buffer, uint32_t capacity, uint32_t* length, Read read) {
    if (capacity > 0 && buffer == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    return guarded_alloc([&] {
        std::string text;
        if (const TrevnResult result = read(text); result != TREVN_OK) return result;
        if (capacity > 0) {
            const size_t fit = utf8_fit(text, capacity);
            std::memcpy(buffer, text.data(), fit);
            buffer[fit] = '\0';
        }
        if (length != nullptr) *length = static_cast<uint32_t>(text.size());
        return TrevnResult{TREVN_OK};
    });
}

// A value written to a caller's pointer.
template <class T, class Read>
TrevnResult value_result(T* out, Read read) {
    if (out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    T value{};
    if (const TrevnResult result = read(value); result != TREVN_OK) return result;
    *out = value;
    return TREVN_OK;
}

// A read whose group this build of trevn-game does not read yet: after the checks and the
// gate it answers as a build without the group does.
TrevnResult not_declared() {
    return world_readable() ? TREVN_ERROR_NOT_DECLARED : TREVN_ERROR_WRONG_PHASE;
}

std::string_view tag_view(const char* tag) {
    return std::string_view(tag);
}

// ---- Provinces, countries, the player ----

TrevnResult player_country(char tag[4]) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    uint32_t text = 0;
    if (const TrevnResult read = read_player_country(layout(), text); read != TREVN_OK) {
        return read;
    }
    std::memcpy(tag, &text, sizeof text);
    return TREVN_OK;
}

uint32_t province_count() {
    return world_readable() ? count_provinces(layout()) : 0;
}

TrevnResult province(int32_t id, TrevnGameProvince* out) {
    return record_result(
        out, [&](TrevnGameProvince& record) { return read_province(layout(), id, record); });
}

TrevnResult province_name(int32_t id, char* buffer, uint32_t capacity, uint32_t* length) {
    return text_result(buffer, capacity, length,
                       [&](std::string& text) { return read_province_name(layout(), id, text); });
}

TrevnResult province_cores(int32_t id, char (*items)[4], uint32_t capacity, uint32_t* count) {
    return list_result<uint32_t>(items, capacity, count, [&](std::vector<uint32_t>& tags) {
        return read_province_cores(layout(), id, tags);
    });
}

TrevnResult country(const char* tag, TrevnGameCountry* out) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return record_result(out, [&](TrevnGameCountry& record) {
        return read_country(layout(), tag_view(tag), record);
    });
}

TrevnResult country_provinces(const char* tag, int32_t* items, uint32_t capacity, uint32_t* count) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return list_result<int32_t>(items, capacity, count, [&](std::vector<int32_t>& ids) {
        return read_country_provinces(layout(), tag_view(tag), ids);
    });
}

TrevnResult viewed_province(int32_t* out) {
    return value_result(out, [&](int32_t& id) { return read_viewed_province(layout(), id); });
}

TrevnResult player(TrevnGamePlayer* out) {
    return record_result(out,
                         [&](TrevnGamePlayer& record) { return read_player(layout(), record); });
}

TrevnResult selected_province(int32_t* out) {
    return value_result(out, [&](int32_t& id) { return read_selected_province(layout(), id); });
}

TrevnResult province_at_point(int32_t x, int32_t y, int32_t* out) {
    return value_result(out, [&](int32_t& id) { return province_at(layout(), x, y, id); });
}

TrevnResult unit_at_point(int32_t x, int32_t y, TrevnGameUnitRef* out) {
    return value_result(out, [&](TrevnGameUnitRef& unit) { return unit_at(layout(), x, y, unit); });
}

TrevnResult province_key(int32_t id, uint32_t kind, char* buffer, uint32_t capacity,
                         uint32_t* length) {
    return text_result(buffer, capacity, length, [&](std::string& text) {
        return read_province_key(layout(), id, kind, text);
    });
}

TrevnResult country_key(const char* tag, uint32_t kind, char* buffer, uint32_t capacity,
                        uint32_t* length) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return text_result(buffer, capacity, length, [&](std::string& text) {
        return read_country_key(layout(), tag_view(tag), kind, text);
    });
}

// ---- Reads that come later: the checks, the gate, then 2 ----

TrevnResult later_list(const void* items, uint32_t capacity) {
    return list_arguments_ok(items, capacity) ? not_declared() : TREVN_ERROR_INVALID_ARGUMENT;
}

template <class Record>
TrevnResult later_record(const Record* out) {
    if (out == nullptr || caller_size(out) < 4) return TREVN_ERROR_INVALID_ARGUMENT;
    return not_declared();
}

TrevnResult later_text(const char* buffer, uint32_t capacity) {
    return capacity > 0 && buffer == nullptr ? TREVN_ERROR_INVALID_ARGUMENT : not_declared();
}

bool empty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

TrevnResult wars(uint64_t* items, uint32_t capacity, uint32_t*) {
    return later_list(items, capacity);
}
TrevnResult war(uint64_t, TrevnGameWar* out) {
    return later_record(out);
}
TrevnResult war_name(uint64_t, char* buffer, uint32_t capacity, uint32_t*) {
    return later_text(buffer, capacity);
}
TrevnResult war_side(uint64_t, uint32_t, char (*items)[4], uint32_t capacity, uint32_t*) {
    return later_list(items, capacity);
}
TrevnResult modifier_id(const char* key, int32_t* out) {
    if (empty(key) || out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return not_declared();
}
TrevnResult country_modifier(const char* tag, int32_t, int32_t* out) {
    if (tag == nullptr || out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return not_declared();
}
TrevnResult province_modifier(int32_t, int32_t, int32_t* out) {
    if (out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return not_declared();
}
TrevnResult country_units(const char* tag, uint64_t* items, uint32_t capacity, uint32_t*) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_list(items, capacity);
}
TrevnResult unit(const char* tag, uint64_t, TrevnGameUnit* out) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_record(out);
}
TrevnResult unit_name(const char* tag, uint64_t, char* buffer, uint32_t capacity, uint32_t*) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_text(buffer, capacity);
}
TrevnResult selected_units(TrevnGameUnitRef* items, uint32_t capacity, uint32_t*) {
    return later_list(items, capacity);
}
TrevnResult monarch(const char* tag, uint32_t kind, TrevnGameMonarch* out) {
    if (tag == nullptr || kind > 2) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_record(out);
}
TrevnResult monarch_text(const char* tag, uint32_t kind, char* buffer, uint32_t capacity,
                         uint32_t*) {
    if (tag == nullptr || kind > 2) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_text(buffer, capacity);
}
TrevnResult flag_id(const char* name, int32_t* out) {
    if (empty(name) || out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return not_declared();
}
TrevnResult flag_name(int32_t, char* buffer, uint32_t capacity, uint32_t*) {
    return later_text(buffer, capacity);
}
TrevnResult country_flags(const char* tag, TrevnGameFlag* items, uint32_t capacity, uint32_t*) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_list(items, capacity);
}
TrevnResult province_flags(int32_t, TrevnGameFlag* items, uint32_t capacity, uint32_t*) {
    return later_list(items, capacity);
}
TrevnResult monarch_flags(const char* tag, uint32_t kind, TrevnGameFlag* items, uint32_t capacity,
                          uint32_t*) {
    if (tag == nullptr || kind > 2) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_list(items, capacity);
}
TrevnResult global_flags(TrevnGameFlag* items, uint32_t capacity, uint32_t*) {
    return later_list(items, capacity);
}
TrevnResult country_variable(const char* tag, const char* name, int32_t* out) {
    if (tag == nullptr || empty(name) || out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return not_declared();
}
TrevnResult province_variable(int32_t, const char* name, int32_t* out) {
    if (empty(name) || out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return not_declared();
}
TrevnResult country_names(const char* tag, char* buffer, uint32_t capacity, uint32_t*) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_text(buffer, capacity);
}
TrevnResult province_names(int32_t, char* buffer, uint32_t capacity, uint32_t*) {
    return later_text(buffer, capacity);
}
TrevnResult pending_events(const char*, int32_t* items, uint32_t capacity, uint32_t*) {
    return later_list(items, capacity);
}
TrevnResult pending_event(int32_t, TrevnGamePendingEvent* out) {
    return later_record(out);
}
TrevnResult pending_event_text(int32_t, char* buffer, uint32_t capacity, uint32_t*) {
    return later_text(buffer, capacity);
}
TrevnResult statistics(const char* tag, uint32_t series, uint64_t* items, uint32_t capacity,
                       uint32_t*) {
    if (tag == nullptr || series > 3) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_list(items, capacity);
}
TrevnResult country_timed_modifiers(const char* tag, TrevnGameTimedModifier* items,
                                    uint32_t capacity, uint32_t*) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_list(items, capacity);
}
TrevnResult province_timed_modifiers(int32_t, TrevnGameTimedModifier* items, uint32_t capacity,
                                     uint32_t*) {
    return later_list(items, capacity);
}
TrevnResult relations(const char* tag, uint32_t kind, TrevnGameRelationEntry* items,
                      uint32_t capacity, uint32_t*) {
    if (tag == nullptr || kind > 7) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_list(items, capacity);
}
TrevnResult subject_type(const char* overlord, const char* subject, char* buffer, uint32_t capacity,
                         uint32_t*) {
    if (overlord == nullptr || subject == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_text(buffer, capacity);
}
TrevnResult relation(const char* tag, const char* other, TrevnGameRelation* out) {
    if (tag == nullptr || other == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_record(out);
}
TrevnResult country_tags(const char* tag, char (*items)[4], uint32_t capacity, uint32_t*) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_list(items, capacity);
}
TrevnResult country_overlord(const char* tag, char out[4]) {
    if (tag == nullptr || out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return not_declared();
}
TrevnResult exploration_regions(const TrevnGameUnitRef* fleet, uint32_t mission, int32_t* items,
                                uint32_t capacity, uint32_t*) {
    if (fleet == nullptr || !list_arguments_ok(items, capacity) || (mission != 2 && mission != 3) ||
        fleet->kind != 1) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    return not_declared();
}
TrevnResult region_text(int32_t, char* buffer, uint32_t capacity, uint32_t*) {
    return later_text(buffer, capacity);
}

constexpr TrevnGameWorldApi kWorldApi = {
    sizeof(TrevnGameWorldApi),
    player_country,
    province_count,
    province,
    province_name,
    province_cores,
    country,
    country_provinces,
    wars,
    war,
    war_name,
    war_side,
    modifier_id,
    country_modifier,
    province_modifier,
    country_units,
    unit,
    unit_name,
    unit_name,
    selected_units,
    monarch,
    monarch_text,
    monarch_text,
    flag_id,
    flag_name,
    country_flags,
    province_flags,
    monarch_flags,
    global_flags,
    country_variable,
    province_variable,
    country_names,
    province_names,
    pending_events,
    pending_event,
    pending_event_text,
    pending_event_text,
    statistics,
    country_timed_modifiers,
    country_names,
    province_timed_modifiers,
    province_names,
    viewed_province,
    relations,
    subject_type,
    relation,
    country_tags,
    country_overlord,
    country_tags,
    player,
    selected_province,
    province_at_point,
    unit_at_point,
    exploration_regions,
    region_text,
    region_text,
    province_names,
    province_key,
    country_key,
};

}  // namespace

const TrevnGameWorldApi& world_api() {
    return kWorldApi;
}

bool world_readable() {
    GamePlugin& plugin = game_plugin();
    const FrameState& frame = plugin.frame;
    const uint32_t main_thread = frame.main_thread_id.load();
    return main_thread != 0 && main_thread == GetCurrentThreadId() && frame.in_frame &&
           plugin.tracker.open() && plugin.shared.read().running &&
           frame.session_swaps.load() == frame.frame_start_swaps;
}

uint64_t current_session_number() {
    const SharedView view = game_plugin().shared.read();
    return view.running ? view.session.number : 0;
}

}  // namespace trevn_game
