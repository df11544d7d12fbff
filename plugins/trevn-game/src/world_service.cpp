/*
 * Implements the world table's operations on provinces, countries, wars, pending events,
 * statistics and diplomacy, and assembles them with the script_slots functions into kWorldApi. An
 * operation typically checks its pointers, then passes a lambda around one reader to
 * record_result, text_result, list_result or value_result, according to the form of the answer.
 * Readers get their offsets from the layout held by the plugin, fetched anew on each use.
 * world_readable decides whether the game's memory may be read at this moment, and
 * current_session_number supplies the session stamped on dates and pending events.
 */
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
#include "world_results.h"
#include "world_routines.h"
#include "world_script_slots.h"
#include "world_text.h"
#include "world_wars.h"

namespace trevn_game {
namespace {

using namespace world_forms;

const WorldLayout& layout() {
    return game_plugin().world;
}

// Building the view measures the text up to its NUL, which is undefined for a null pointer. That
// is why callers test tag before they reach this.
std::string_view tag_view(const char* tag) {
    return std::string_view(tag);
}

// ---- Provinces, countries, the player ----

TrevnResult player_country(char tag[4]) {
    // The parameter is a plain pointer in spite of the [4], so the compiler does not check the
    // size: the caller must provide four writable bytes.
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    uint32_t text = 0;
    if (const TrevnResult read = guarded_alloc([&] { return read_player_country(layout(), text); });
        read != TREVN_OK) {
        return read;
    }
    // A tag is handled as four raw bytes in a uint32_t. It is copied out only after a successful
    // read, so an error leaves the caller's array unchanged.
    std::memcpy(tag, &text, sizeof text);
    return TREVN_OK;
}

// There is no room for an error code here: 0 is also the answer while the world cannot be read.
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
    // The caller's items are char[4] while the reader works in uint32_t; both are four bytes wide,
    // so capacity and count mean the same number of tags in either form.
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
    // Must precede list_result, because the lambda turns tag into a string view. The same holds
    // for the other operations that take a tag, except pending_events, where null has a meaning.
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
    // The handles listed here are what war, war_name and war_side take to name a war.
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

TrevnResult stable_entries(std::vector<PendingEntryKey>& stable) {
    return stable_pending_entries(game_plugin().events.pending, layout(), stable);
}

// Turns a public id into the full key that the pending event readers need. The stable entries are
// listed afresh for each lookup, so an id whose entry has gone since an earlier call gives
// TREVN_ERROR_NOT_FOUND instead of an outdated key.
TrevnResult find_stable_pending_entry(int32_t id, PendingEntryKey& found) {
    std::vector<PendingEntryKey> stable;
    if (const TrevnResult listed = stable_entries(stable); listed != TREVN_OK) {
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

// As elsewhere in the layout, an offset of 0 means that the place was not declared.
bool pending_declared() {
    return layout().pending_events.entries != 0;
}

TrevnResult pending_events(const char* tag, int32_t* items, uint32_t capacity, uint32_t* count) {
    // A null tag asks for the player's own events. The work goes in three steps: settle the wanted
    // tag, list the stable entries, then read each one and keep the ids whose country matches.
    return list_result<int32_t>(items, capacity, count, [&](std::vector<int32_t>& ids) {
        // The type is spelled out because a lambda without a written return type needs the same
        // type in all its return statements.
        if (!pending_declared()) return TrevnResult{TREVN_ERROR_NOT_DECLARED};
        uint32_t wanted = 0;
        if (tag != nullptr) {
            // The tag to compare comes from the country's record rather than the caller's text, so
            // exactly four bytes are compared. A failure of read_country also ends the request
            // here, instead of passing for a country without events.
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
        if (const TrevnResult listed = stable_entries(stable); listed != TREVN_OK) {
            return listed;
        }
        for (const PendingEntryKey& key : stable) {
            TrevnGamePendingEvent record{};
            // One entry that cannot be read fails the whole request, so a caller does not mistake
            // a partial list for a complete one.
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
        PendingEntryKey key;
        if (const TrevnResult found = find_stable_pending_entry(id, key); found != TREVN_OK) {
            return found;
        }
        // The result is held back so that the session can be stamped first; the stamp replaces
        // whatever the reader left in that field. The read's own code is what the caller gets.
        const TrevnResult read = read_pending_event(layout(), key, record);
        record.auto_select.session = current_session_number();
        return read;
    });
}

// The event's key (which 0) or its title key (1).
TrevnResult pending_event_text(int32_t id, uint32_t which, char* buffer, uint32_t capacity,
                               uint32_t* length) {
    // Shared body of the key and title operations, whose table slots have no parameter for which;
    // the two small functions below supply 0 and 1.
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
    // Series 0 to 3 are accepted. A larger number is a caller's mistake and is refused before any
    // reader runs.
    if (tag == nullptr || series > 3) return TREVN_ERROR_INVALID_ARGUMENT;
    return list_result<uint64_t>(items, capacity, count, [&](std::vector<uint64_t>& points) {
        return read_statistics(layout(), tag_view(tag), series, points);
    });
}

// ---- Diplomacy ----

// A date of a relation entry: filled with the session when the game holds one, else zero.
TrevnGameDate relation_date(bool set, int32_t hours, uint64_t session) {
    // hours is ignored when set is false, so whatever number the entry holds in that case is not
    // turned into a date.
    if (!set) return TrevnGameDate{};
    TrevnGameDate date = date_from_hours(hours);
    date.session = session;
    return date;
}

TrevnResult relations(const char* tag, uint32_t kind, TrevnGameRelationEntry* items,
                      uint32_t capacity, uint32_t* count) {
    // Kinds run from 0 to 7 and are passed on to read_relations unchanged.
    if (tag == nullptr || kind > 7) return TREVN_ERROR_INVALID_ARGUMENT;
    return list_result<TrevnGameRelationEntry>(
        items, capacity, count, [&](std::vector<TrevnGameRelationEntry>& entries) {
            std::vector<RelationEntry> found;
            if (const TrevnResult read = read_relations(layout(), tag_view(tag), kind, found);
                read != TREVN_OK) {
                return read;
            }
            // Taken once before the loop, so that the dates of one answer share the same session
            // number.
            const uint64_t session = current_session_number();
            for (const RelationEntry& relation : found) {
                // Value-initialised, so fields not assigned below stay zero.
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
    // The order of the two tags carries meaning: the overlord comes first, here and in
    // read_subject_type.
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
    // Both pointers are checked before the phase, so a bad argument is reported as such even while
    // the world cannot be read.
    if (tag == nullptr || out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    uint32_t text = 0;
    if (const TrevnResult read =
            guarded_alloc([&] { return read_country_overlord(layout(), tag_view(tag), text); });
        read != TREVN_OK) {
        return read;
    }
    // Reached only after a successful read; on failure out keeps its earlier content.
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

// The initialisers are matched to the members by position, so their order must follow
// TrevnGameWorldApi exactly. The compiler catches a swap only where the signatures differ:
// monarch_name and monarch_dynasty share one, and exchanging them would compile and answer the
// wrong question. The first member holds the table's size in bytes.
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
    pending_event_key,
    pending_event_title,
    statistics,
    script_slots::country_timed_modifiers,
    script_slots::country_timed_modifier_keys,
    script_slots::province_timed_modifiers,
    script_slots::province_timed_modifier_keys,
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
    script_slots::exploration_regions,
    script_slots::region_name,
    script_slots::region_key,
    script_slots::province_triggered_modifier_keys,
    province_key,
    country_key,
};

}  // namespace

// Returns a reference to a constant with static storage, so callers may keep its address while the
// module stays loaded.
const TrevnGameWorldApi& world_api() {
    return kWorldApi;
}

bool world_readable() {
    GamePlugin& plugin = game_plugin();
    const FrameState& frame = plugin.frame;
    const uint32_t main_thread = frame.main_thread_id.load();
    // A recorded thread id of 0 means that no main thread is known yet, so the answer is no. The
    // thread comparison comes early, so the frame, tracker and running tests are evaluated only on
    // the main thread. The last test refuses a frame in which the session was swapped: if the
    // count was 4 at the start of the frame and is 5 now, pointers reached earlier in that frame
    // may belong to the old world.
    return main_thread != 0 && main_thread == GetCurrentThreadId() && frame.in_frame &&
           plugin.tracker.open() && plugin.shared.read().running &&
           frame.session_swaps.load() == frame.frame_start_swaps;
}

uint64_t current_session_number() {
    // One copy of the shared view serves both tests, so running and the number come from the same
    // read. 0 stands for no running session.
    const SharedView view = game_plugin().shared.read();
    return view.running ? view.session.number : 0;
}

}  // namespace trevn_game
