/*
 * Reads flags, variables and modifiers of countries, provinces and the world out of the game's
 * memory, at the offsets WorldLayout gives. A reader first answers TREVN_ERROR_NOT_DECLARED if the
 * layout value it depends on is zero, then finds its object through country_of, province_entry or
 * the root pointer. The game's arrays, lists and maps are bounded by caps and copied into the
 * caller's containers. A failed read or an impossible shape ends in TREVN_ERROR_INTERNAL, an
 * unknown key, name or index in TREVN_ERROR_NOT_FOUND. No state is kept between calls.
 */
#include "world_scripted.h"

#include <bitset>
#include <cstring>
#include <memory>

#include "world_memory.h"
#include "world_routines.h"
#include "world_text.h"

namespace trevn_game {
namespace {

// 32,768 is also the number of non-negative int16 values and the size of the bitset in
// collect_flags, so these limits belong together.
constexpr uint64_t kFlagIndexBytesCap = 65536;  // 32,768 int16 indexes
constexpr uint64_t kFlagNamesCap = 32768;
constexpr uint64_t kDefinitionsCap = 65536;
// Bounds the province vector and the triggered array, and also the steps along the country's
// linked list, which has no stored count to check.
constexpr uint64_t kTimedCap = 65536;
constexpr uint64_t kVariablesCap = 65536;
// Serves as the stride through the flag names, and in collect_variables as the distance from a
// variable's name to its value.
constexpr uint64_t kGameStringSize = 32;

// find_country also hands back the tag as a number, which the readers here have no use for.
TrevnResult country_of(const WorldLayout& layout, std::string_view tag, uint64_t& country) {
    uint64_t tag_value = 0;
    return find_country(layout, tag, country, tag_value);
}

// The game vector held by two pointers at a place: its begin and element count.
bool game_vector(uint64_t place, uint64_t element, uint64_t cap, uint64_t& begin, uint64_t& count) {
    // The end < begin test has to come before the subtraction, which is unsigned and would wrap.
    // With begin 1000, end 1096 and 32-byte elements the count is 96 / 32 = 3; a remainder means
    // the two pointers do not describe such a vector. Two null pointers pass as an empty vector,
    // so callers must not read at begin when count is 0.
    uint64_t end = 0;
    if (!read_value(place, begin) || !read_value(place + 8, end) || end < begin ||
        (end - begin) % element != 0 || (end - begin) / element > cap) {
        return false;
    }
    count = (end - begin) / element;
    return true;
}

// One timed modifier as the game keeps it.
bool timed_entry(const WorldLayout& layout, uint64_t timed, int32_t never,
                 TimedModifierEntry& entry) {
    uint64_t modifier = 0;
    int32_t start = 0, end = 0;
    uint8_t ruler = 0, hidden = 0;
    // The order matters: both pointers are tested for null before an offset is added to them, and
    // the modifier pointer must be read before the key that lies behind it. One failed field
    // rejects the entry as a whole.
    if (timed == 0 || !read_value(timed + layout.timed_modifier_key.modifier, modifier) ||
        modifier == 0 || !read_game_string(modifier + layout.timed_modifier_key.key, entry.key) ||
        !read_value(timed + layout.timed_modifier_dates.start, start) ||
        !read_value(timed + layout.timed_modifier_dates.end, end) ||
        !read_value(timed + layout.timed_modifier_ruler.ruler, ruler) ||
        !read_value(timed + layout.timed_modifier_hidden.hidden, hidden)) {
        return false;
    }
    // An end date can mean "no end" in two ways, the layout's unset value or the game's own never
    // date, while a start date has only the unset value. The raw numbers are still copied below,
    // so test TREVN_GAME_TIMED_NO_END and TREVN_GAME_TIMED_NO_START before treating end or start
    // as a date.
    const int32_t unset = layout.timed_modifier_dates.unset;
    entry.flags = (hidden != 0 ? TREVN_GAME_TIMED_HIDDEN : 0u) |
                  (ruler != 0 ? TREVN_GAME_TIMED_RULER : 0u) |
                  (end == unset || end == never ? TREVN_GAME_TIMED_NO_END : 0u) |
                  (start == unset ? TREVN_GAME_TIMED_NO_START : 0u);
    entry.start = start;
    entry.end = end;
    return true;
}

// collect_flags appends and skips indexes already in the list, so leftovers from an earlier use
// would hide current flags unless cleared here.
TrevnResult flags_of(const WorldLayout& layout, uint64_t object, std::vector<FlagPair>& flags) {
    flags.clear();
    return collect_flags(layout, object, flags) ? TREVN_OK : TREVN_ERROR_INTERNAL;
}

}  // namespace

// A flags object holds two parallel arrays, int16 indexes and int32 dates, matched by position.
// Both are copied whole, then merged into the list. The list is changed only after the reads have
// succeeded, so a false result leaves it as it was.
bool collect_flags(const WorldLayout& layout, uint64_t object, std::vector<FlagPair>& flags) {
    uint64_t begin = 0, end = 0, dates_begin = 0, dates_end = 0;
    if (!read_value(object + layout.flag_dates.begin, begin) ||
        !read_value(object + layout.flag_dates.end, end) ||
        !read_value(object + layout.flag_dates.dates, dates_begin) ||
        !read_value(object + layout.flag_dates.dates + 8, dates_end)) {
        return false;
    }
    // The index array sets the count: 6 bytes give 3 flags, which need at least 12 bytes of dates.
    // Surplus dates are accepted and ignored, but too few are refused, since the copy below would
    // run past their end.
    if (end < begin || (end - begin) % 2 != 0 || end - begin > kFlagIndexBytesCap ||
        dates_end < dates_begin) {
        return false;
    }
    const uint64_t count = (end - begin) / 2;
    if ((dates_end - dates_begin) / 4 < count) return false;
    std::vector<int16_t> indexes(count);
    std::vector<int32_t> dates(count);
    // An empty array may have null pointers, so nothing is copied for a count of 0.
    if (count > 0 &&
        (!guarded_copy(reinterpret_cast<const void*>(begin), indexes.data(), count * 2) ||
         !guarded_copy(reinterpret_cast<const void*>(dates_begin), dates.data(), count * 4))) {
        return false;
    }
    // One bit for each possible index, 4 KB in all, kept on the heap rather than the stack. It
    // starts with the flags already in the list, which is what lets a second call add only new
    // ones.
    auto seen = std::make_unique<std::bitset<32768>>();
    for (const FlagPair& pair : flags) {
        if (pair.flag >= 0 && pair.flag < 32768) seen->set(static_cast<size_t>(pair.flag));
    }
    for (uint64_t i = 0; i < count; ++i) {
        const int16_t index = indexes[i];
        // A negative index is skipped together with its date, and i still advances through both
        // arrays, so later pairs stay aligned. The sign test must come first, because a negative
        // index cast to size_t would be out of range for the bitset.
        if (index < 0 || seen->test(static_cast<size_t>(index))) continue;
        seen->set(static_cast<size_t>(index));
        flags.push_back(FlagPair{index, dates[i]});
    }
    return true;
}

// A modifier's id is its position in the definitions table, found by scanning from the start. Keys
// are compared byte for byte, unlike flag names, which go through same_name. If a key occurred
// twice, the lower position would win.
TrevnResult find_modifier(const WorldLayout& layout, std::string_view key, int32_t& id) {
    if (layout.modifier_value == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t begin = 0, end = 0;
    if (!read_value(layout.modifier_definitions.definitions, begin) ||
        !read_value(layout.modifier_definitions.definitions_end, end)) {
        return TREVN_ERROR_INTERNAL;
    }
    const uint64_t size = layout.modifier_definitions.definition_size;
    // A size of 0 must be ruled out before it is used as a divisor. A null table counts as a
    // failure here, whereas a non-null table with begin equal to end passes and leads to
    // TREVN_ERROR_NOT_FOUND.
    if (begin == 0 || end < begin || size == 0 || (end - begin) % size != 0 ||
        (end - begin) / size > kDefinitionsCap) {
        return TREVN_ERROR_INTERNAL;
    }
    const uint64_t count = (end - begin) / size;
    std::string stored;
    for (uint64_t i = 0; i < count; ++i) {
        // Each definition begins with its key, so the element's address is also the address of the
        // string.
        if (!read_game_string(begin + i * size, stored)) return TREVN_ERROR_INTERNAL;
        if (stored == key) {
            id = static_cast<int32_t>(i);
            return TREVN_OK;
        }
    }
    return TREVN_ERROR_NOT_FOUND;
}

TrevnResult read_country_modifier(const WorldLayout& layout, std::string_view tag, int32_t id,
                                  int32_t& value) {
    if (layout.modifier_value == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t country = 0;
    if (const TrevnResult found = country_of(layout, tag, country); found != TREVN_OK) {
        return found;
    }
    // The set starts with its int32 state, and the total lies at an offset within the same set, so
    // the state is checked before the total is handed to modifier_value.
    const uint64_t set = country + layout.country_modifier_set;
    int32_t state = 0;
    if (!read_value(set, state)) return TREVN_ERROR_INTERNAL;
    // While the game recalculates the set it would answer from an empty one.
    if (state == static_cast<int32_t>(layout.country_modifiers.calculating)) {
        return TREVN_ERROR_INTERNAL;
    }
    return modifier_value(layout, set + layout.country_modifier_total.total, id, value);
}

// Passes the province's modifier straight to modifier_value; there is no counterpart here to the
// state test that country sets need.
TrevnResult read_province_modifier(const WorldLayout& layout, int32_t province, int32_t id,
                                   int32_t& value) {
    if (layout.modifier_value == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t entry = 0;
    if (const TrevnResult found = province_entry(layout, province, entry); found != TREVN_OK) {
        return found;
    }
    return modifier_value(layout, entry + layout.province_modifier.modifier, id, value);
}

TrevnResult read_country_timed_modifiers(const WorldLayout& layout, std::string_view tag,
                                         std::vector<TimedModifierEntry>& entries) {
    if (layout.timed_modifier_key.key == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t country = 0;
    if (const TrevnResult found = country_of(layout, tag, country); found != TREVN_OK) {
        return found;
    }
    uint64_t node = 0;
    int32_t never = 0;
    if (!read_value(country + layout.country_timed_modifiers.list, node) ||
        !read_value(layout.timed_modifier_never.never, never)) {
        return TREVN_ERROR_INTERNAL;
    }
    entries.clear();
    // The walk ends at a null next pointer. The cap stops a list that loops back on itself, which
    // would otherwise keep the loop running for good.
    for (uint64_t walked = 0; node != 0; ++walked) {
        if (walked >= kTimedCap) return TREVN_ERROR_INTERNAL;
        uint64_t timed = 0;
        TimedModifierEntry entry;
        // node is overwritten by the last read of this condition, so its timed modifier has to be
        // read and decoded before that step.
        if (!read_value(node, timed) || !timed_entry(layout, timed, never, entry) ||
            !read_value(node + layout.country_timed_modifiers.next, node)) {
            return TREVN_ERROR_INTERNAL;
        }
        entries.push_back(std::move(entry));
    }
    return TREVN_OK;
}

TrevnResult read_province_timed_modifiers(const WorldLayout& layout, int32_t province,
                                          std::vector<TimedModifierEntry>& entries) {
    if (layout.timed_modifier_key.key == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t entry = 0;
    if (const TrevnResult found = province_entry(layout, province, entry); found != TREVN_OK) {
        return found;
    }
    int32_t never = 0;
    uint64_t begin = 0, count = 0;
    // Provinces keep their timed modifiers in a vector of 8-byte pointers rather than a linked
    // list; the entries behind them have the same form, so timed_entry decodes both.
    if (!read_value(layout.timed_modifier_never.never, never) ||
        !game_vector(entry + layout.province_timed_modifiers.begin, 8, kTimedCap, begin, count)) {
        return TREVN_ERROR_INTERNAL;
    }
    entries.clear();
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t timed = 0;
        TimedModifierEntry item;
        if (!read_value(begin + 8 * i, timed) || !timed_entry(layout, timed, never, item)) {
            return TREVN_ERROR_INTERNAL;
        }
        entries.push_back(std::move(item));
    }
    return TREVN_OK;
}

// Triggered modifiers have no timed wrapper: the array points directly at the modifiers, so only
// the key is filled and flags, start and end keep their zeros.
TrevnResult read_triggered_modifiers(const WorldLayout& layout, int32_t province,
                                     std::vector<TimedModifierEntry>& entries) {
    if (layout.timed_modifier_key.key == 0 || layout.province_triggered_modifiers.data == 0) {
        return TREVN_ERROR_NOT_DECLARED;
    }
    uint64_t entry = 0;
    if (const TrevnResult found = province_entry(layout, province, entry); found != TREVN_OK) {
        return found;
    }
    uint64_t data = 0;
    int32_t count = 0;
    if (!read_value(entry + layout.province_triggered_modifiers.data, data) ||
        !read_value(entry + layout.province_triggered_modifiers.count, count)) {
        return TREVN_ERROR_INTERNAL;
    }
    // This array is stored as a pointer and a signed count, not as two pointers. The sign is
    // tested before the cast to unsigned, and a null pointer is accepted only with a count of 0.
    if (count < 0 || static_cast<uint64_t>(count) > kTimedCap || (count > 0 && data == 0)) {
        return TREVN_ERROR_INTERNAL;
    }
    entries.clear();
    for (int32_t i = 0; i < count; ++i) {
        uint64_t modifier = 0;
        TimedModifierEntry item;
        if (!read_value(data + 8 * static_cast<uint64_t>(i), modifier) || modifier == 0 ||
            !read_game_string(modifier + layout.timed_modifier_key.key, item.key)) {
            return TREVN_ERROR_INTERNAL;
        }
        entries.push_back(std::move(item));
    }
    return TREVN_OK;
}

TrevnResult read_country_flags(const WorldLayout& layout, std::string_view tag,
                               std::vector<FlagPair>& flags) {
    if (layout.flag_names.names == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t country = 0;
    if (const TrevnResult found = country_of(layout, tag, country); found != TREVN_OK) {
        return found;
    }
    return flags_of(layout, country + layout.country_flags.flags, flags);
}

TrevnResult read_province_flags(const WorldLayout& layout, int32_t province,
                                std::vector<FlagPair>& flags) {
    if (layout.flag_names.names == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t entry = 0;
    if (const TrevnResult found = province_entry(layout, province, entry); found != TREVN_OK) {
        return found;
    }
    // Cleared once, before both calls, so that the second one sees what the first collected. If
    // flag 7 has date 100 in the first object and 200 in the permanent one, the list holds 7 once,
    // with 100.
    flags.clear();
    if (!collect_flags(layout, entry + layout.province_flags_object, flags) ||
        !collect_flags(layout, entry + layout.province_permanent_flags_object, flags)) {
        return TREVN_ERROR_INTERNAL;
    }
    return TREVN_OK;
}

TrevnResult read_global_flags(const WorldLayout& layout, std::vector<FlagPair>& flags) {
    if (layout.flag_names.names == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t root = 0;
    // The root pointer is read anew on each call, and a null root is reported as an error rather
    // than as an empty list of flags.
    if (!read_value(layout.root, root) || root == 0) return TREVN_ERROR_INTERNAL;
    return flags_of(layout, root + layout.global_flags_object, flags);
}

TrevnResult find_flag(const WorldLayout& layout, std::string_view name, int32_t& index) {
    if (layout.flag_names.names == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t begin = 0, count = 0;
    if (!game_vector(layout.flag_names.names, kGameStringSize, kFlagNamesCap, begin, count)) {
        return TREVN_ERROR_INTERNAL;
    }
    if (count == 0) return TREVN_ERROR_NOT_FOUND;
    std::string stored;
    for (uint64_t i = 0; i < count; ++i) {
        if (!read_game_string(begin + i * kGameStringSize, stored)) return TREVN_ERROR_INTERNAL;
        if (same_name(stored, name)) {
            index = static_cast<int32_t>(i);
            return TREVN_OK;
        }
    }
    return TREVN_ERROR_NOT_FOUND;
}

TrevnResult read_flag_name(const WorldLayout& layout, int32_t index, std::string& out) {
    if (layout.flag_names.names == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t begin = 0, count = 0;
    if (!game_vector(layout.flag_names.names, kGameStringSize, kFlagNamesCap, begin, count)) {
        return TREVN_ERROR_INTERNAL;
    }
    // With 3 names the valid indexes are 0 to 2; anything else is answered as not found, before an
    // address is computed from it.
    if (index < 0 || static_cast<uint64_t>(index) >= count) return TREVN_ERROR_NOT_FOUND;
    std::string stored;
    if (!read_game_string(begin + static_cast<uint64_t>(index) * kGameStringSize, stored)) {
        return TREVN_ERROR_INTERNAL;
    }
    // find_flag compares the stored form, but callers receive UTF-8. out is assigned only here, so
    // a failed call leaves it unchanged.
    out = game_text_to_utf8(stored);
    return TREVN_OK;
}

bool collect_variables(const WorldLayout& layout, uint64_t map,
                       std::vector<VariableEntry>& variables) {
    std::vector<uint64_t> nodes;
    // The nodes are gathered first and decoded afterwards. If gathering fails, the caller's list
    // is untouched; if a node fails to decode, the list keeps the entries read so far.
    if (!collect_hash_nodes(map + layout.variable_list.head, kVariablesCap, nodes)) return false;
    variables.clear();
    for (const uint64_t node : nodes) {
        VariableEntry entry;
        // The layout gives only the value's offset; the name is the 32-byte game string that ends
        // where the value begins. For a value offset of 48 the name would start at 16.
        const uint64_t value = node + layout.variable_list.fixed_point;
        if (!read_game_string(value - kGameStringSize, entry.name) ||
            !read_value(value, entry.value)) {
            return false;
        }
        variables.push_back(std::move(entry));
    }
    return true;
}

TrevnResult read_country_variables(const WorldLayout& layout, std::string_view tag,
                                   std::vector<VariableEntry>& variables) {
    if (layout.variable_list.head == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t country = 0;
    if (const TrevnResult found = country_of(layout, tag, country); found != TREVN_OK) {
        return found;
    }
    return collect_variables(layout, country + layout.country_variables.variables, variables)
               ? TREVN_OK
               : TREVN_ERROR_INTERNAL;
}

TrevnResult read_province_variables(const WorldLayout& layout, int32_t province,
                                    std::vector<VariableEntry>& variables) {
    if (layout.variable_list.head == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t entry = 0;
    if (const TrevnResult found = province_entry(layout, province, entry); found != TREVN_OK) {
        return found;
    }
    return collect_variables(layout, entry + layout.province_variables.variables, variables)
               ? TREVN_OK
               : TREVN_ERROR_INTERNAL;
}

// With names ab, cde and f and a capacity of 6, ab takes bytes 0 to 2 and cde would end at byte 7,
// so it is left out. f is left out too, although it would fit, which keeps the packed names a
// gapless prefix of the list. The result is 3 + 4 + 2 = 9, the capacity to ask again with.
uint32_t pack_names(const std::vector<std::string_view>& names, char* buffer, uint32_t capacity) {
    // Converted first, so that an allocation failure leaves the caller's buffer untouched.
    std::vector<std::string> texts;
    texts.reserve(names.size());
    for (const std::string_view name : names) texts.push_back(game_text_to_utf8(name));
    uint64_t offset = 0;
    uint64_t total = 0;
    bool fitted = true;
    for (const std::string& text : texts) {
        // The sum is 64-bit and cannot wrap at the 32-bit capacity. With a capacity of 0 no name
        // fits, since even an empty one needs its NUL, so the buffer is not touched.
        if (fitted && offset + text.size() + 1 <= capacity) {
            std::memcpy(buffer + offset, text.data(), text.size());
            buffer[offset + text.size()] = '\0';
            offset += text.size() + 1;
        } else {
            fitted = false;
        }
        total += text.size() + 1;
    }
    // A total beyond 32 bits is reported as the largest value instead of wrapping to a small one
    // that would look sufficient.
    return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

}  // namespace trevn_game
