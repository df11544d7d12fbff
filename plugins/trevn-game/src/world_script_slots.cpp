/*
 * Serves the plugins' questions about modifiers, units, rulers, flags, variables and regions. Each
 * function checks some arguments itself, then passes a lambda around the matching reader to a
 * shared helper that delivers a number, a record, a list or text. The helpers defined here also
 * translate: hours become dates stamped with the current session number, and lists of strings are
 * packed into one caller buffer. Where the steps are spelled out, arguments are checked first,
 * then whether the world is readable, and the caller's output is written only after the read
 * succeeded.
 */
#include "world_script_slots.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "game_date.h"
#include "game_plugin.h"
#include "world_results.h"
#include "world_routines.h"
#include "world_rulers.h"
#include "world_scripted.h"
#include "world_service.h"
#include "world_text.h"
#include "world_units.h"

namespace trevn_game::script_slots {
namespace {

using namespace world_forms;

// A reference to the plugin's own layout, not a copy. The lambdas ask for it when they run, so
// none of them keeps one.
const WorldLayout& layout() {
    return game_plugin().world;
}

// Null has to be tested first, since the second test reads through the pointer.
bool empty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

// A date the game holds in hours, as plugins get it, with the current session's number.
TrevnGameDate dated(int32_t hours, uint64_t session) {
    TrevnGameDate date = date_from_hours(hours);
    date.session = session;
    return date;
}

// Turns the reader's pairs of flag and hours into the records plugins get. The read argument fills
// a vector of FlagPair, and an error from it is passed on before any record is built.
template <class Read>
TrevnResult flag_list(TrevnGameFlag* items, uint32_t capacity, uint32_t* count, Read read) {
    return list_result<TrevnGameFlag>(
        items, capacity, count, [&](std::vector<TrevnGameFlag>& entries) {
            std::vector<FlagPair> flags;
            if (const TrevnResult result = read(flags); result != TREVN_OK) {
                return result;
            }
            // Taken once after the read, so all dates of one answer carry the same session number.
            const uint64_t session = current_session_number();
            entries.reserve(flags.size());
            for (const FlagPair& pair : flags) {
                TrevnGameFlag flag{};
                flag.flag = pair.flag;
                flag.date = dated(pair.date, session);
                entries.push_back(flag);
            }
            return TrevnResult{TREVN_OK};
        });
}

// Names one after another in the caller's buffer; the reader gives them in the game's text.
template <class Read>
TrevnResult names_result(char* buffer, uint32_t capacity, uint32_t* needed, Read read) {
    // A null buffer is fine with a capacity of 0, which lets a caller ask only for the size. With
    // a capacity above 0 it is refused before the world is touched.
    if (capacity > 0 && buffer == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    // The vectors and strings can throw when memory runs out, so everything that allocates stays
    // inside guarded_alloc.
    return guarded_alloc([&] {
        std::vector<std::string> names;
        if (const TrevnResult result = read(names); result != TREVN_OK) return result;
        // The views point into the strings of names, which must stay alive and unchanged until
        // pack_names returns.
        const std::vector<std::string_view> views(names.begin(), names.end());
        const uint32_t total = pack_names(views, buffer, capacity);
        // The total is not compared with the capacity here and the answer is TREVN_OK either way,
        // so a caller has to compare the two itself.
        if (needed != nullptr) *needed = total;
        return TrevnResult{TREVN_OK};
    });
}

// Runs the same kind of reader as variable_value but keeps the names alone, in the reader's order
// and with any duplicates. The entries are local and dropped afterwards, so their strings can be
// moved out.
template <class Read>
TrevnResult variable_names(char* buffer, uint32_t capacity, uint32_t* needed, Read read) {
    return names_result(buffer, capacity, needed, [&](std::vector<std::string>& names) {
        std::vector<VariableEntry> variables;
        if (const TrevnResult result = read(variables); result != TREVN_OK) return result;
        for (VariableEntry& variable : variables) names.push_back(std::move(variable.name));
        return TrevnResult{TREVN_OK};
    });
}

// Keeps one key per entry in the reader's order, with nothing sorted or dropped. That is what lets
// a caller match key number i with item number i of timed_list, as long as the game state did not
// change between the two calls.
template <class Read>
TrevnResult modifier_keys(char* buffer, uint32_t capacity, uint32_t* needed, Read read) {
    return names_result(buffer, capacity, needed, [&](std::vector<std::string>& names) {
        std::vector<TimedModifierEntry> entries;
        if (const TrevnResult result = read(entries); result != TREVN_OK) return result;
        for (TimedModifierEntry& entry : entries) names.push_back(std::move(entry.key));
        return TrevnResult{TREVN_OK};
    });
}

// The value of the first variable whose name matches.
template <class Read>
TrevnResult variable_value(const char* name, int32_t* out, Read read) {
    // A missing variable and one that holds 0 stay apart: the first answers not found and leaves
    // the output alone, the second answers TREVN_OK and writes 0.
    if (empty(name) || out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    return guarded_alloc([&] {
        std::vector<VariableEntry> variables;
        if (const TrevnResult result = read(variables); result != TREVN_OK) return result;
        for (const VariableEntry& variable : variables) {
            if (same_name(variable.name, name)) {
                *out = variable.value;
                return TrevnResult{TREVN_OK};
            }
        }
        return TrevnResult{TREVN_ERROR_NOT_FOUND};
    });
}

// The counterpart of modifier_keys: it passes on flags and dates but not the key, one item for
// each entry in the same order. Skipping an entry here would shift the items against their keys.
template <class Read>
TrevnResult timed_list(TrevnGameTimedModifier* items, uint32_t capacity, uint32_t* count,
                       Read read) {
    return list_result<TrevnGameTimedModifier>(
        items, capacity, count, [&](std::vector<TrevnGameTimedModifier>& out) {
            std::vector<TimedModifierEntry> entries;
            if (const TrevnResult result = read(entries); result != TREVN_OK) return result;
            const uint64_t session = current_session_number();
            out.reserve(entries.size());
            for (const TimedModifierEntry& entry : entries) {
                // Starts zeroed, so a start or end that the flags mark as absent stays an all-zero
                // date. Callers should test the flags and not the date, and the hours of an absent
                // date are never converted.
                TrevnGameTimedModifier timed{};
                timed.flags = entry.flags;
                if ((entry.flags & TREVN_GAME_TIMED_NO_START) == 0) {
                    timed.start = dated(entry.start, session);
                }
                if ((entry.flags & TREVN_GAME_TIMED_NO_END) == 0) {
                    timed.end = dated(entry.end, session);
                }
                out.push_back(timed);
            }
            return TrevnResult{TREVN_OK};
        });
}

// The value of which goes straight to the reader: region_name passes 0 and region_key passes 1.
TrevnResult region_text(int32_t region, uint32_t which, char* buffer, uint32_t capacity,
                        uint32_t* length) {
    return text_result(buffer, capacity, length, [&](std::string& text) {
        return read_region_text(layout(), region, which, text);
    });
}

// Shared by monarch_name and monarch_dynasty, which differ only in the reader chosen. The tag
// becomes a string_view on the way to either reader, and building one from a null pointer is
// undefined, so null is refused first.
TrevnResult monarch_text(const char* tag, uint32_t kind, bool dynasty, char* buffer,
                         uint32_t capacity, uint32_t* length) {
    if (tag == nullptr || kind > 2) return TREVN_ERROR_INVALID_ARGUMENT;
    return text_result(buffer, capacity, length, [&](std::string& text) {
        return dynasty ? read_monarch_dynasty(layout(), tag, kind, text)
                       : read_monarch_name(layout(), tag, kind, text);
    });
}

}  // namespace

// A null key and an empty one are both refused here, before the lookup.
TrevnResult modifier_id(const char* key, int32_t* out) {
    if (empty(key)) return TREVN_ERROR_INVALID_ARGUMENT;
    return value_result(out, [&](int32_t& id) { return find_modifier(layout(), key, id); });
}

TrevnResult country_modifier(const char* tag, int32_t modifier, int32_t* out) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return value_result(
        out, [&](int32_t& value) { return read_country_modifier(layout(), tag, modifier, value); });
}

// Both numbers are passed on as they came, so a province or modifier that does not exist has to be
// answered by the reader.
TrevnResult province_modifier(int32_t province, int32_t modifier, int32_t* out) {
    return value_result(out, [&](int32_t& value) {
        return read_province_modifier(layout(), province, modifier, value);
    });
}

// The ids are to be kept together with the tag, because unit, unit_name and unit_leader_name ask
// for both.
TrevnResult country_units(const char* tag, uint64_t* items, uint32_t capacity, uint32_t* count) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return list_result<uint64_t>(items, capacity, count, [&](std::vector<uint64_t>& ids) {
        return read_country_units(layout(), tag, ids);
    });
}

// Inside the body the name unit means the id parameter, which hides the function itself.
TrevnResult unit(const char* tag, uint64_t unit, TrevnGameUnit* out) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return record_result(
        out, [&](TrevnGameUnit& record) { return read_unit_record(layout(), tag, unit, record); });
}

TrevnResult unit_name(const char* tag, uint64_t unit, char* buffer, uint32_t capacity,
                      uint32_t* length) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return text_result(buffer, capacity, length, [&](std::string& text) {
        return read_unit_name(layout(), tag, unit, text);
    });
}

// Takes the tag and id of the unit, not anything that names the leader.
TrevnResult unit_leader_name(const char* tag, uint64_t unit, char* buffer, uint32_t capacity,
                             uint32_t* length) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return text_result(buffer, capacity, length, [&](std::string& text) {
        return read_unit_leader_name(layout(), tag, unit, text);
    });
}

// Needs no tag, since each entry carries its own tag, kind and unit id. An entry of kind 1 has the
// form exploration_regions accepts as its fleet.
TrevnResult selected_units(TrevnGameUnitRef* items, uint32_t capacity, uint32_t* count) {
    return list_result<TrevnGameUnitRef>(
        items, capacity, count,
        [&](std::vector<TrevnGameUnitRef>& units) { return read_selected_units(layout(), units); });
}

// The kind is unsigned, so a negative number from a caller arrives as a huge one and is refused by
// the same test as 3. An empty or malformed tag is not caught here; find_country rejects it during
// the read.
TrevnResult monarch(const char* tag, uint32_t kind, TrevnGameMonarch* out) {
    if (tag == nullptr || kind > 2) return TREVN_ERROR_INVALID_ARGUMENT;
    return record_result(out, [&](TrevnGameMonarch& record) {
        const TrevnResult result = read_monarch(layout(), tag, kind, record);
        // read_monarch fills the birth date without a session number, so it is added here, and
        // only to a record that was read in full.
        if (result == TREVN_OK) record.birth.session = current_session_number();
        return result;
    });
}

TrevnResult monarch_name(const char* tag, uint32_t kind, char* buffer, uint32_t capacity,
                         uint32_t* length) {
    return monarch_text(tag, kind, false, buffer, capacity, length);
}

// Under a regency this can be the dynasty of the country's heir and not of the person asked for,
// as dynasty_of decides. A person without a dynasty gives not found, not an empty text.
TrevnResult monarch_dynasty(const char* tag, uint32_t kind, char* buffer, uint32_t capacity,
                            uint32_t* length) {
    return monarch_text(tag, kind, true, buffer, capacity, length);
}

TrevnResult flag_id(const char* name, int32_t* out) {
    if (empty(name)) return TREVN_ERROR_INVALID_ARGUMENT;
    if (out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    return guarded_alloc([&] {
        // The search writes to a local, so a failed one cannot leave a half-meant number in the
        // caller's variable.
        int32_t index = 0;
        const TrevnResult result = find_flag(layout(), name, index);
        if (result == TREVN_OK) *out = index;
        return result;
    });
}

// Goes the other way from flag_id, from a number to its text.
TrevnResult flag_name(int32_t flag, char* buffer, uint32_t capacity, uint32_t* length) {
    return text_result(buffer, capacity, length,
                       [&](std::string& text) { return read_flag_name(layout(), flag, text); });
}

TrevnResult country_flags(const char* tag, TrevnGameFlag* items, uint32_t capacity,
                          uint32_t* count) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return flag_list(items, capacity, count, [&](std::vector<FlagPair>& flags) {
        return read_country_flags(layout(), tag, flags);
    });
}

TrevnResult province_flags(int32_t province, TrevnGameFlag* items, uint32_t capacity,
                           uint32_t* count) {
    return flag_list(items, capacity, count, [&](std::vector<FlagPair>& flags) {
        return read_province_flags(layout(), province, flags);
    });
}

// Kinds above 2 are stopped before the reader, which has no range check of its own.
TrevnResult monarch_flags(const char* tag, uint32_t kind, TrevnGameFlag* items, uint32_t capacity,
                          uint32_t* count) {
    if (tag == nullptr || kind > 2) return TREVN_ERROR_INVALID_ARGUMENT;
    return flag_list(items, capacity, count, [&](std::vector<FlagPair>& flags) {
        return read_monarch_flags(layout(), tag, kind, flags);
    });
}

// Has neither a tag nor an id to check, so it goes straight to the shared helper.
TrevnResult global_flags(TrevnGameFlag* items, uint32_t capacity, uint32_t* count) {
    return flag_list(items, capacity, count, [&](std::vector<FlagPair>& flags) {
        return read_global_flags(layout(), flags);
    });
}

// Only the tag is checked here; variable_value checks the name and the output pointer.
TrevnResult country_variable(const char* tag, const char* name, int32_t* out) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return variable_value(name, out, [&](std::vector<VariableEntry>& variables) {
        return read_country_variables(layout(), tag, variables);
    });
}

// Reads the province's whole list for every call, so asking for many variables one by one repeats
// that work each time.
TrevnResult province_variable(int32_t province, const char* name, int32_t* out) {
    return variable_value(name, out, [&](std::vector<VariableEntry>& variables) {
        return read_province_variables(layout(), province, variables);
    });
}

// The tag is checked ahead of the phase, so a null one is an invalid argument even while the world
// cannot be read.
TrevnResult country_variable_names(const char* tag, char* buffer, uint32_t capacity,
                                   uint32_t* needed) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return variable_names(buffer, capacity, needed, [&](std::vector<VariableEntry>& variables) {
        return read_country_variables(layout(), tag, variables);
    });
}

TrevnResult province_variable_names(int32_t province, char* buffer, uint32_t capacity,
                                    uint32_t* needed) {
    return variable_names(buffer, capacity, needed, [&](std::vector<VariableEntry>& variables) {
        return read_province_variables(layout(), province, variables);
    });
}

// Gives flags and dates only. The matching keys come from country_timed_modifier_keys, which uses
// the same reader and so the same order.
TrevnResult country_timed_modifiers(const char* tag, TrevnGameTimedModifier* items,
                                    uint32_t capacity, uint32_t* count) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return timed_list(items, capacity, count, [&](std::vector<TimedModifierEntry>& entries) {
        return read_country_timed_modifiers(layout(), tag, entries);
    });
}

// Must keep using the reader of country_timed_modifiers, or the keys would no longer line up with
// its items.
TrevnResult country_timed_modifier_keys(const char* tag, char* buffer, uint32_t capacity,
                                        uint32_t* needed) {
    if (tag == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    return modifier_keys(buffer, capacity, needed, [&](std::vector<TimedModifierEntry>& entries) {
        return read_country_timed_modifiers(layout(), tag, entries);
    });
}

// Pairs with province_timed_modifier_keys by position, in the same way as the two country
// functions.
TrevnResult province_timed_modifiers(int32_t province, TrevnGameTimedModifier* items,
                                     uint32_t capacity, uint32_t* count) {
    return timed_list(items, capacity, count, [&](std::vector<TimedModifierEntry>& entries) {
        return read_province_timed_modifiers(layout(), province, entries);
    });
}

TrevnResult province_timed_modifier_keys(int32_t province, char* buffer, uint32_t capacity,
                                         uint32_t* needed) {
    return modifier_keys(buffer, capacity, needed, [&](std::vector<TimedModifierEntry>& entries) {
        return read_province_timed_modifiers(layout(), province, entries);
    });
}

TrevnResult exploration_regions(const TrevnGameUnitRef* fleet, uint32_t mission, int32_t* items,
                                uint32_t capacity, uint32_t* count) {
    // The null test stands first because the last condition reads through the pointer. Only
    // missions 2 and 3 and a reference of kind 1 get past this check, so the reader sees no other
    // combination.
    if (fleet == nullptr || !list_arguments_ok(items, capacity) || (mission != 2 && mission != 3) ||
        fleet->kind != 1) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    // Works on a copy, so the tag and unit id stay fixed during the call even if the caller's list
    // overlaps the reference.
    const TrevnGameUnitRef ref = *fleet;
    // The tag array may be full with no terminator, so the length is capped at its size: "ABC"
    // followed by a zero byte gives 3. The view points into ref, which therefore has to outlive
    // the read.
    const std::string_view tag(ref.tag, strnlen(ref.tag, sizeof ref.tag));
    return list_result<int32_t>(items, capacity, count, [&](std::vector<int32_t>& regions) {
        return read_exploration_regions(layout(), tag, ref.unit, mission, regions);
    });
}

TrevnResult region_name(int32_t region, char* buffer, uint32_t capacity, uint32_t* length) {
    return region_text(region, 0, buffer, capacity, length);
}

TrevnResult region_key(int32_t region, char* buffer, uint32_t capacity, uint32_t* length) {
    return region_text(region, 1, buffer, capacity, length);
}

// Borrows the entry type of the timed modifiers, but only the key of each entry reaches the
// caller; its flags and dates are dropped.
TrevnResult province_triggered_modifier_keys(int32_t province, char* buffer, uint32_t capacity,
                                             uint32_t* needed) {
    return modifier_keys(buffer, capacity, needed, [&](std::vector<TimedModifierEntry>& entries) {
        return read_triggered_modifiers(layout(), province, entries);
    });
}

}  // namespace trevn_game::script_slots
