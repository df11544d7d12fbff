/*
 * Takes a mode's legend from a plugin and later draws it in an overlay window. set_legend checks
 * and copies the caller's entries into the mode's record; the frame step calls sync_legend_window,
 * which compares the record's legend version with the one last drawn and sends new rows when they
 * differ. The two meet only in the record, so a plugin's call never touches the overlay.
 * state.no_colour_squares remembers for every mode that the overlay takes text rows only.
 */
#include "legends.h"

#include <cstring>
#include <new>

#include "map_state.h"
#include "plugins/common/number_text.h"
#include "plugins/common/table_slot.h"
#include "trevn/trevn.hpp"

namespace trevn_map {
namespace {

constexpr uint32_t kRowStride = sizeof(TrevnPanelRow);

// The rows of a legend: colour squares, or, for an overlay that draws none, text rows with the
// colour as "#RRGGBB". The texts point into `entries` and `values`.
std::vector<TrevnPanelRow> legend_rows(const std::vector<LegendEntry>& entries, bool squares,
                                       std::vector<std::string>& values) {
    std::vector<TrevnPanelRow> rows(entries.size());
    values.clear();
    // Needed for correctness, not just speed: rows keep c_str() pointers into `values`, and growth
    // of the vector would move the strings and leave those pointers dangling.
    values.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        TrevnPanelRow& row = rows[i];
        // Fields not set below, such as `value` in a colour row, are thus null or 0.
        std::memset(&row, 0, sizeof row);
        row.text = entries[i].label.c_str();
        if (squares) {
            row.kind = TREVN_PANEL_ROW_COLOUR;
            row.colour = entries[i].colour;
        } else {
            row.kind = TREVN_PANEL_ROW_TEXT;
            values.push_back(hex_colour_text(entries[i].colour));
            row.value = values.back().c_str();
        }
    }
    return rows;
}

}  // namespace

CheckedLegend check_legend(const TrevnMapLegendEntry* entries, uint32_t count,
                           uint32_t entry_size) {
    CheckedLegend checked;
    // NULL with a count of 0 is accepted and gives an empty legend, which is how a caller removes
    // one.
    if (entries == nullptr && count > 0) {
        checked.reason = "entries is NULL";
        return checked;
    }
    if (count > TREVN_MAP_MAX_LEGEND) {
        checked.reason = "more than 32 entries";
        return checked;
    }
    // A larger entry_size is welcome: the loop steps by the caller's size and reads just the part
    // known here. At 24 bytes an entry, entry 2 starts at byte 48.
    if (count > 0 && entry_size < sizeof(TrevnMapLegendEntry)) {
        checked.reason = "entry_size is too small";
        return checked;
    }
    checked.entries.reserve(count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(entries);
    for (uint32_t i = 0; i < count; ++i) {
        TrevnMapLegendEntry entry;
        // memcpy works for any alignment, and the cast makes the offset a size_t product instead
        // of a 32-bit one.
        std::memcpy(&entry, bytes + static_cast<size_t>(i) * entry_size, sizeof entry);
        if (entry.colour > 0xFFFFFF) {
            checked.reason =
                "entry " + std::to_string(i) + ": the colour is not TREVN_MAP_RGB(...)";
            // One bad entry refuses the whole legend; the entries already copied are dropped.
            checked.entries.clear();
            return checked;
        }
        // Looks one byte past the limit to tell a full label from one too long: 64 bytes give 64,
        // anything longer gives 65 and is refused. A NULL label counts as length 0.
        const size_t length =
            entry.label != nullptr ? strnlen(entry.label, TREVN_MAP_MAX_LABEL + 1) : 0;
        if (length == 0 || length > TREVN_MAP_MAX_LABEL ||
            !trevn::is_valid_utf8({entry.label, length})) {
            checked.reason =
                "entry " + std::to_string(i) + ": the label is not UTF-8 of 1 to 64 bytes";
            checked.entries.clear();
            return checked;
        }
        checked.entries.push_back({entry.colour, std::string(entry.label, length)});
    }
    return checked;
}

TrevnResult set_legend(TrevnMapMode* mode, const TrevnMapLegendEntry* entries, uint32_t count,
                       uint32_t entry_size) {
    ModeRecord* record = map_state().registry.registered(mode);
    if (record == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    // Exceptions are turned into result codes, so none crosses the table into the calling plugin.
    try {
        CheckedLegend checked = check_legend(entries, count, entry_size);
        if (!checked.reason.empty()) {
            trevn::Host{}.log(TREVN_LOG_WARNING, "set_legend {}: {}", record->id, checked.reason);
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        // Reached only by an accepted legend; a refused one leaves the former entries in place.
        record->set_legend_entries(std::move(checked.entries));
        return TREVN_OK;
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return TREVN_ERROR_INTERNAL;
    }
}

std::string hex_colour_text(uint32_t colour) {
    // Padded to six digits, so 255 gives "#0000FF".
    return "#" + trevn::kit::hex_digits(colour & 0xFFFFFF, 6);
}

bool sync_legend_window(ModeRecord& record) {
    MapState& state = map_state();
    using Api = TrevnOverlayPanelApi;
    // Leaves before drawn_version is touched, so the legend still counts as undrawn if the service
    // turns up later.
    if (!trevn::kit::has_slot(state.panel, &Api::create_panel) ||
        !trevn::kit::has_slot(state.panel, &Api::set_rows)) {
        return false;
    }
    const TrevnOverlayPanelApi& panel = *state.panel;
    const trevn::Host host;
    if (record.legend_version() == record.drawn_version) return false;
    LegendCopy legend = record.legend_entries();
    // Takes the version that came with the copy, so a change made after the copy still differs
    // next frame. Being set before the window is made, it also means a failed attempt is not
    // repeated each frame but waits for the next change of the legend.
    record.drawn_version = legend.version;
    if (record.window == nullptr) {
        // No window is made for an empty legend, but one that exists goes on to receive zero rows.
        if (legend.entries.empty()) return false;
        TrevnOverlayPanel* window = nullptr;
        const TrevnResult made = panel.create_panel(record.label.c_str(), &window);
        if (made != TREVN_OK || window == nullptr) {
            host.log(TREVN_LOG_WARNING, "the legend of {}: the overlay made no window ({})",
                     record.id, made);
            return false;
        }
        record.window = window;
    }
    const auto count = static_cast<uint32_t>(legend.entries.size());
    std::vector<std::string> values;
    TrevnResult result = TREVN_OK;
    if (!state.no_colour_squares) {
        const std::vector<TrevnPanelRow> rows = legend_rows(legend.entries, true, values);
        result = panel.set_rows(record.window, rows.data(), count, kRowStride);
        if (result == TREVN_ERROR_INVALID_ARGUMENT) {
            // An overlay before 1.26.0 knows no colour rows.
            host.log(TREVN_LOG_INFO,
                     "the overlay draws no colour squares (before 1.26.0): legends show #RRGGBB");
            // Falls into the block below, so the same legend is sent again as text at once; later
            // legends skip the colour attempt.
            state.no_colour_squares = true;
        }
    }
    if (state.no_colour_squares) {
        const std::vector<TrevnPanelRow> rows = legend_rows(legend.entries, false, values);
        result = panel.set_rows(record.window, rows.data(), count, kRowStride);
    }
    if (result != TREVN_OK) {
        host.log(TREVN_LOG_WARNING, "the legend of {}: the overlay refused its rows ({})",
                 record.id, result);
        // With 0 rows show_frame closes the window. The answer is still true, as that step acts on
        // a change.
        record.rows_shown = 0;
    } else {
        record.rows_shown = count;
    }
    return true;
}

}  // namespace trevn_map
