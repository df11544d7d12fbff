#include "world_service.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "game_date.h"
#include "game_plugin.h"
#include "world_diplomacy.h"
#include "world_pending.h"
#include "world_readers.h"
#include "world_routines.h"
#include "world_text.h"
#include "world_wars.h"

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

// ---- Wars ----

TrevnResult wars(uint64_t* items, uint32_t capacity, uint32_t* count) {
    return list_result<uint64_t>(items, capacity, count, [&](std::vector<uint64_t>& handles) {
        return list_wars(layout(), handles);
    });
}

TrevnResult war(uint64_t handle, TrevnGameWar* out) {
    return record_result(out,
                         [&](TrevnGameWar& record) { return read_war(layout(), handle, record); });
}

TrevnResult war_name(uint64_t handle, char* buffer, uint32_t capacity, uint32_t* length) {
    return text_result(buffer, capacity, length,
                       [&](std::string& text) { return read_war_name(layout(), handle, text); });
}

TrevnResult war_side(uint64_t handle, uint32_t side, char (*items)[4], uint32_t capacity,
                     uint32_t* count) {
    return list_result<uint32_t>(items, capacity, count, [&](std::vector<uint32_t>& tags) {
        return read_war_side(layout(), handle, side, tags);
    });
}

// ---- Pending events and statistics ----

// The game's entries that stood in its list in the previous and in this frame, in order.
TrevnResult stable_pending_entries(std::vector<PendingEntryKey>& stable) {
    std::vector<PendingEntryKey> entries;
    if (const TrevnResult listed = list_pending_entries(layout(), entries); listed != TREVN_OK) {
        return listed;
    }
    const PendingEventTracker& tracker = game_plugin().events.pending;
    for (const PendingEntryKey& key : entries) {
        if (pending_entry_stable(tracker, key)) stable.push_back(key);
    }
    return TREVN_OK;
}

TrevnResult find_stable_pending_entry(int32_t id, PendingEntryKey& found) {
    std::vector<PendingEntryKey> stable;
    if (const TrevnResult listed = stable_pending_entries(stable); listed != TREVN_OK) {
        return listed;
    }
    for (const PendingEntryKey& key : stable) {
        if (key.id == id) {
            found = key;
            return TREVN_OK;
        }
    }
    return TREVN_ERROR_NOT_FOUND;
}

bool pending_declared() {
    return layout().pending_events.entries != 0;
}

TrevnResult pending_events(const char* tag, int32_t* items, uint32_t capacity, uint32_t* count) {
    return list_result<int32_t>(items, capacity, count, [&](std::vector<int32_t>& ids) {
        if (!pending_declared()) return TrevnResult{TREVN_ERROR_NOT_DECLARED};
        uint32_t wanted = 0;
        if (tag != nullptr) {
            TrevnGameCountry country{};
            if (const TrevnResult read = read_country(layout(), tag_view(tag), country);
                read != TREVN_OK) {
                return read;
            }
            std::memcpy(&wanted, country.tag, sizeof wanted);
        } else if (const TrevnResult read = read_player_tag(layout(), wanted); read != TREVN_OK) {
            return read;
        }
        std::vector<PendingEntryKey> stable;
        if (const TrevnResult listed = stable_pending_entries(stable); listed != TREVN_OK) {
            return listed;
        }
        for (const PendingEntryKey& key : stable) {
            TrevnGamePendingEvent record{};
            if (const TrevnResult read = read_pending_event(layout(), key, record);
                read != TREVN_OK) {
                return read;
            }
            if (std::memcmp(record.country, &wanted, sizeof wanted) == 0) ids.push_back(key.id);
        }
        return TrevnResult{TREVN_OK};
    });
}

TrevnResult pending_event(int32_t id, TrevnGamePendingEvent* out) {
    return record_result(out, [&](TrevnGamePendingEvent& record) {
        if (!pending_declared()) return TrevnResult{TREVN_ERROR_NOT_DECLARED};
        return guarded_alloc([&] {
            PendingEntryKey key;
            if (const TrevnResult found = find_stable_pending_entry(id, key); found != TREVN_OK) {
                return found;
            }
            const TrevnResult read = read_pending_event(layout(), key, record);
            record.auto_select.session = current_session_number();
            return read;
        });
    });
}

// The event's key (which 0) or its title key (1).
TrevnResult pending_event_text(int32_t id, uint32_t which, char* buffer, uint32_t capacity,
                               uint32_t* length) {
    return text_result(buffer, capacity, length, [&](std::string& text) {
        if (!pending_declared()) return TrevnResult{TREVN_ERROR_NOT_DECLARED};
        PendingEntryKey key;
        if (const TrevnResult found = find_stable_pending_entry(id, key); found != TREVN_OK) {
            return found;
        }
        return read_pending_event_text(layout(), key, which, text);
    });
}

TrevnResult pending_event_key(int32_t id, char* buffer, uint32_t capacity, uint32_t* length) {
    return pending_event_text(id, 0, buffer, capacity, length);
}

TrevnResult pending_event_title(int32_t id, char* buffer, uint32_t capacity, uint32_t* length) {
    return pending_event_text(id, 1, buffer, capacity, length);
}

TrevnResult statistics(const char* tag, uint32_t series, uint64_t* items, uint32_t capacity,
                       uint32_t* count) {
    if (tag == nullptr || series > 3) return TREVN_ERROR_INVALID_ARGUMENT;
    return list_result<uint64_t>(items, capacity, count, [&](std::vector<uint64_t>& points) {
        return read_statistics(layout(), tag_view(tag), series, points);
    });
}

// ---- Diplomacy ----

// A date of a relation entry: filled with the session when the game holds one, else zero.
TrevnGameDate relation_date(bool set, int32_t hours, uint64_t session) {
    if (!set) return TrevnGameDate{};
    TrevnGameDate date = date_from_hours(hours);
    date.session = session;
    return date;
}

TrevnResult relations(const char* tag, uint32_t kind, TrevnGameRelationEntry* items,
                      uint32_t capacity, uint32_t* count) {
    if (tag == nullptr || kind > 7) return TREVN_ERROR_INVALID_ARGUMENT;
    return list_result<TrevnGameRelationEntry>(
        items, capacity, count, [&](std::vector<TrevnGameRelationEntry>& entries) {
            std::vector<RelationEntry> found;
            if (const TrevnResult read = read_relations(layout(), tag_view(tag), kind, found);
                read != TREVN_OK) {
                return read;
            }
            const uint64_t session = current_session_number();
            for (const RelationEntry& relation : found) {
                TrevnGameRelationEntry entry{};
                std::memcpy(entry.first, &relation.first, 4);
                std::memcpy(entry.second, &relation.second, 4);
                entry.start = relation_date(relation.start_set, relation.start, session);
                entry.end = relation_date(relation.end_set, relation.end, session);
                entries.push_back(entry);
            }
            return TrevnResult{TREVN_OK};
        });
}

TrevnResult subject_type(const char* overlord, const char* subject, char* buffer, uint32_t capacity,
                         uint32_t* length) {
    if (overlord == nullptr || subject == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return text_result(buffer, capacity, length, [&](std::string& text) {
        return read_subject_type(layout(), tag_view(overlord), tag_view(subject), text);
    });
}

TrevnResult relation(const char* tag, const char* other, TrevnGameRelation* out) {
    if (tag == nullptr || other == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return record_result(out, [&](TrevnGameRelation& record) {
        return read_relation(layout(), tag_view(tag), tag_view(other), record);
    });
}

TrevnResult country_rivals(const char* tag, char (*items)[4], uint32_t capacity, uint32_t* count) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return list_result<uint32_t>(items, capacity, count, [&](std::vector<uint32_t>& tags) {
        return read_country_rivals(layout(), tag_view(tag), tags);
    });
}

TrevnResult country_overlord(const char* tag, char out[4]) {
    if (tag == nullptr || out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    uint32_t text = 0;
    if (const TrevnResult read = read_country_overlord(layout(), tag_view(tag), text);
        read != TREVN_OK) {
        return read;
    }
    std::memcpy(out, &text, sizeof text);
    return TREVN_OK;
}

TrevnResult country_subjects(const char* tag, char (*items)[4], uint32_t capacity,
                             uint32_t* count) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return list_result<uint32_t>(items, capacity, count, [&](std::vector<uint32_t>& tags) {
        return read_country_subjects(layout(), tag_view(tag), tags);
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
TrevnResult country_timed_modifiers(const char* tag, TrevnGameTimedModifier* items,
                                    uint32_t capacity, uint32_t*) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return later_list(items, capacity);
}
TrevnResult province_timed_modifiers(int32_t, TrevnGameTimedModifier* items, uint32_t capacity,
                                     uint32_t*) {
    return later_list(items, capacity);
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
    pending_event_key,
    pending_event_title,
    statistics,
    country_timed_modifiers,
    country_names,
    province_timed_modifiers,
    province_names,
    viewed_province,
    relations,
    subject_type,
    relation,
    country_rivals,
    country_overlord,
    country_subjects,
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
