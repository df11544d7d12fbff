/*
 * Reads the events that wait for the player's choice, and the yearly statistics, out of the game's
 * memory through guarded reads. A caller lists the entries first and keeps their keys. Each later
 * read hands a key back, and the entry is looked up again before the event and scope addresses in
 * that key are followed. Statistics take another path: from the root to one hash map per series,
 * then over its nodes to the country's two parallel vectors.
 */
#include "world_pending.h"

#include <cstring>

#include "game_date.h"
#include "world_memory.h"
#include "world_readers.h"
#include "world_text.h"

namespace trevn_game {
namespace {

constexpr uint64_t kOptionBytesCap = 8192;  // 1,024 options
constexpr uint64_t kSeriesNodeCap = 65536;
// Counts 4-byte elements, not bytes, so an accepted vector may span up to 400,000 bytes.
constexpr uint64_t kPointCap = 100000;

bool pending_declared(const WorldLayout& layout) {
    // An offset of 0 in the layout marks the whole group as absent.
    return layout.pending_events.entries != 0;
}

uint8_t byte_of(uint64_t value, uint32_t index) {
    // Index 0 is the lowest byte. The bound keeps the shift below 64, beyond which it would be
    // undefined.
    return index < 8 ? static_cast<uint8_t>(value >> (8 * index)) : 0;
}

bool tag_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Begin and end of an int32 vector; false on a fault or an impossible shape.
bool int_vector(uint64_t place, uint64_t& begin, uint64_t& end) {
    // The order test comes before the subtractions, which are unsigned and would wrap. Equal
    // pointers pass as an empty vector.
    return read_value(place, begin) && read_value(place + 8, end) && end >= begin &&
           (end - begin) % 4 == 0 && (end - begin) / 4 <= kPointCap;
}

}  // namespace

bool operator==(const PendingEntryKey& a, const PendingEntryKey& b) {
    return a.id == b.id && a.event == b.event && a.scope == b.scope;
}

TrevnResult list_pending_entries(const WorldLayout& layout, std::vector<PendingEntryKey>& out) {
    if (!pending_declared(layout)) return TREVN_ERROR_NOT_DECLARED;
    uint64_t entries = 0;
    int32_t count = 0;
    if (const TrevnResult found = pending_entry_array(layout, entries, count); found != TREVN_OK) {
        return found;
    }
    // Cleared only once the array is found. A bad entry further on leaves the keys read so far in
    // the list, so the result code decides whether it counts.
    out.clear();
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t at = entries + static_cast<uint64_t>(i) * layout.pending_events.entry_size;
        PendingEntryKey key;
        if (!read_pending_key(layout, at, key)) return TREVN_ERROR_INTERNAL;
        out.push_back(key);
    }
    return TREVN_OK;
}

TrevnResult read_pending_event(const WorldLayout& layout, const PendingEntryKey& key,
                               TrevnGamePendingEvent& out) {
    if (!pending_declared(layout)) return TREVN_ERROR_NOT_DECLARED;
    if (key.event == 0 || key.scope == 0) return TREVN_ERROR_INTERNAL;
    uint64_t entry = 0;
    // The key's addresses date from an earlier listing, so the entry must be found again before
    // anything is read through them.
    if (const TrevnResult found = find_pending_entry(layout, key, entry); found != TREVN_OK) {
        return found;
    }
    int32_t auto_select = 0;
    int32_t province = 0;
    uint64_t country = 0;
    uint64_t override_tag = 0;
    uint8_t override_valid = 0;
    uint64_t options = 0;
    uint64_t options_end = 0;
    uint8_t hidden = 0;
    const uint64_t scope = key.scope;
    const uint64_t event = key.event;
    // Everything goes into locals first, which leaves the caller's record untouched when a read
    // fails.
    if (!read_value(entry + layout.pending_entry.auto_select, auto_select) ||
        !read_value(scope + layout.event_scope_country.province, province) ||
        !read_value(scope + layout.event_scope_country.country, country) ||
        !read_value(scope + layout.event_scope_country.override, override_tag) ||
        !read_value(scope + layout.event_scope_country.override_valid, override_valid) ||
        !read_value(event + layout.event_options.options, options) ||
        !read_value(event + layout.event_options.options_end, options_end) ||
        !read_value(event + layout.event_hidden.hidden, hidden)) {
        return TREVN_ERROR_INTERNAL;
    }
    // Options are 8-byte elements: a span of 24 bytes gives 3, and an empty span gives 0.
    if (options_end < options || (options_end - options) % 8 != 0 ||
        options_end - options > kOptionBytesCap) {
        return TREVN_ERROR_INTERNAL;
    }
    uint64_t province_at = 0;
    // A province that does not resolve is no error here. The record then shows province 0 and
    // there is no owner to fall back on.
    const bool resolved = province_entry(layout, province, province_at) == TREVN_OK;
    // A flagged override replaces the country. Whichever is picked counts only if its valid byte
    // is set, otherwise the province's owner is tried.
    uint64_t tag = override_valid != 0 ? override_tag : country;
    if (byte_of(tag, layout.tag_valid_byte) == 0) {
        tag = 0;
        if (resolved && !read_value(province_at + layout.province_base_tax.owner, tag)) {
            return TREVN_ERROR_INTERNAL;
        }
    }
    out.id = key.id;
    const uint32_t text = tag_text(tag, layout);
    std::memcpy(out.country, &text, sizeof out.country);
    out.province = resolved ? province : 0;
    out.options = static_cast<uint32_t>((options_end - options) / 8);
    out.hidden = hidden != 0 ? 1 : 0;
    out.auto_select = date_from_hours(auto_select);
    return TREVN_OK;
}

TrevnResult read_pending_event_text(const WorldLayout& layout, const PendingEntryKey& key,
                                    uint32_t which, std::string& out) {
    if (!pending_declared(layout)) return TREVN_ERROR_NOT_DECLARED;
    if (which > 1) return TREVN_ERROR_INVALID_ARGUMENT;
    // Only the event is followed for a text, so a zero scope is not refused here.
    if (key.event == 0) return TREVN_ERROR_INTERNAL;
    uint64_t entry = 0;
    if (const TrevnResult found = find_pending_entry(layout, key, entry); found != TREVN_OK) {
        return found;
    }
    std::string text;
    const uint32_t at = which == 0 ? layout.event_key.key : layout.event_title.title;
    if (!read_game_string(key.event + at, text)) return TREVN_ERROR_INTERNAL;
    out = game_text_to_utf8(text);
    return TREVN_OK;
}

TrevnResult read_statistics(const WorldLayout& layout, std::string_view tag, uint32_t series,
                            std::vector<uint64_t>& points) {
    // Arguments are checked before the layout, so a malformed tag is reported as such even when
    // statistics are not declared.
    if (tag.size() != 3) return TREVN_ERROR_INVALID_ARGUMENT;
    for (const char c : tag) {
        if (!tag_character(c)) return TREVN_ERROR_INVALID_ARGUMENT;
    }
    if (series > 3) return TREVN_ERROR_INVALID_ARGUMENT;
    if (layout.statistics_series.head == 0) return TREVN_ERROR_NOT_DECLARED;
    // The order is the series number, and the check above keeps it inside the four places.
    const uint32_t places[4] = {layout.statistics_income.series, layout.statistics_score.series,
                                layout.statistics_nation_size.series,
                                layout.statistics_inflation.series};
    uint64_t root = 0;
    if (!read_value(layout.root, root) || root == 0) return TREVN_ERROR_INTERNAL;
    std::vector<uint64_t> nodes;
    // The whole node list must close properly before any key is compared, so a torn map fails even
    // if the country's node could be reached.
    if (!collect_hash_nodes(root + places[series] + layout.statistics_series.head, kSeriesNodeCap,
                            nodes)) {
        return TREVN_ERROR_INTERNAL;
    }
    for (const uint64_t node : nodes) {
        std::string key;
        if (!read_game_string(node + layout.statistics_key, key)) return TREVN_ERROR_INTERNAL;
        // Keys of another length are skipped, which also keeps the indexing below within the
        // string.
        if (key.size() != 3) continue;
        bool same = true;
        for (size_t i = 0; i < 3; ++i) same = same && upper(key[i]) == upper(tag[i]);
        if (!same) continue;

        uint64_t values = 0, values_end = 0, years = 0, years_end = 0;
        // Value i belongs to year i, so vectors of different lengths cannot be paired.
        if (!int_vector(node + layout.statistics_series.values, values, values_end) ||
            !int_vector(node + layout.statistics_series.years, years, years_end) ||
            values_end - values != years_end - years) {
            return TREVN_ERROR_INTERNAL;
        }
        const size_t count = (values_end - values) / 4;
        std::vector<int32_t> value_list(count);
        std::vector<int32_t> year_list(count);
        // An empty series skips the copies and returns OK without points, unlike a country with no
        // node, which is not found.
        if (count > 0 &&
            (!guarded_copy(reinterpret_cast<const void*>(values), value_list.data(), count * 4) ||
             !guarded_copy(reinterpret_cast<const void*>(years), year_list.data(), count * 4))) {
            return TREVN_ERROR_INTERNAL;
        }
        points.clear();
        for (size_t i = 0; i < count; ++i) {
            // The casts to unsigned stop a negative number from spreading into the other half:
            // year 1500 with value -1 gives 0xFFFFFFFF000005DC.
            points.push_back(static_cast<uint32_t>(year_list[i]) |
                             static_cast<uint64_t>(static_cast<uint32_t>(value_list[i])) << 32);
        }
        return TREVN_OK;
    }
    return TREVN_ERROR_NOT_FOUND;
}

}  // namespace trevn_game
