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
#include "world_results.h"
#include "world_routines.h"
#include "world_script_slots.h"
#include "world_text.h"

namespace trevn_game {
namespace {

using namespace world_forms;

const WorldLayout& layout() {
    return game_plugin().world;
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
    script_slots::modifier_id,
    script_slots::country_modifier,
    script_slots::province_modifier,
    script_slots::country_units,
    script_slots::unit,
    script_slots::unit_name,
    script_slots::unit_leader_name,
    script_slots::selected_units,
    script_slots::monarch,
    script_slots::monarch_name,
    script_slots::monarch_dynasty,
    script_slots::flag_id,
    script_slots::flag_name,
    script_slots::country_flags,
    script_slots::province_flags,
    script_slots::monarch_flags,
    script_slots::global_flags,
    script_slots::country_variable,
    script_slots::province_variable,
    script_slots::country_variable_names,
    script_slots::province_variable_names,
    pending_events,
    pending_event,
    pending_event_text,
    pending_event_text,
    statistics,
    script_slots::country_timed_modifiers,
    script_slots::country_timed_modifier_keys,
    script_slots::province_timed_modifiers,
    script_slots::province_timed_modifier_keys,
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
    script_slots::exploration_regions,
    script_slots::region_name,
    script_slots::region_key,
    script_slots::province_triggered_modifier_keys,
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
