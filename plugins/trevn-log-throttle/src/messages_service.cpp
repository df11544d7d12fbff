/*
 * Answers calls that arrive through a table of C function pointers: start counting, read the
 * totals, read changed rows. The slots only supply the plugin's own message table and, for the
 * start, the current tick. The functions ending in _of check the caller's arguments where there
 * are any, ask the table, and fill the caller's memory, so a failure leaves as a result code.
 */
#include "messages_service.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "plugin_state.h"

namespace log_throttle {
namespace {

// Rows copied out in one go are bounded by the caller's capacity; the working list starts at
// no more than this many.
constexpr uint32_t kReservedRows = 4096;

TrevnResult service_start_counting() {
    return start_counting_of(plugin_state().messages, GetTickCount64());
}

TrevnResult service_totals(TrevnLogThrottleTotals* out) {
    return totals_of(plugin_state().messages, out);
}

TrevnResult service_rows(uint64_t from_index, uint64_t since_stamp, TrevnLogThrottleRow* buffer,
                         uint32_t capacity, uint32_t row_size, uint32_t* count,
                         uint64_t* next_index) {
    return rows_of(plugin_state().messages, from_index, since_stamp, buffer, capacity, row_size,
                   count, next_index);
}

constexpr TrevnLogThrottleMessagesApi kMessagesApi = {
    sizeof(TrevnLogThrottleMessagesApi),
    &service_start_counting,
    &service_totals,
    &service_rows,
};

}  // namespace

const TrevnLogThrottleMessagesApi& messages_api() {
    return kMessagesApi;
}

TrevnResult start_counting_of(MessageTable& table, uint64_t now_tick) noexcept {
    try {
        table.start_counting(now_tick);
        return TREVN_OK;
    } catch (...) {
        // An exception of whatever type gets this one answer; letting it out of a noexcept
        // function would end the process.
        return TREVN_ERROR_OUT_OF_MEMORY;
    }
}

TrevnResult totals_of(const MessageTable& table, TrevnLogThrottleTotals* out) noexcept {
    // The caller must set size before the call. A larger struct is accepted, and only the fields
    // known here are written to it.
    if (out == nullptr || out->size < sizeof(TrevnLogThrottleTotals)) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    const MessageTotals totals = table.totals();
    out->counting = totals.counting ? 1 : 0;
    out->lines = totals.lines;
    out->start_tick = totals.start_tick;
    out->distinct_messages = totals.distinct;
    out->lines_written = totals.written;
    out->lines_only_counted = totals.only_counted;
    out->lines_not_counted = totals.not_counted;
    return TREVN_OK;
}

TrevnResult rows_of(const MessageTable& table, uint64_t from_index, uint64_t since_stamp,
                    TrevnLogThrottleRow* buffer, uint32_t capacity, uint32_t row_size,
                    uint32_t* count, uint64_t* next_index) noexcept {
    // A null buffer is allowed with a capacity of 0 only. A row_size above the struct's size
    // passes, which lets a caller use a longer row.
    if (count == nullptr || next_index == nullptr || (buffer == nullptr && capacity > 0) ||
        row_size < sizeof(TrevnLogThrottleRow)) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    try {
        std::vector<ChangedRow> changed;
        changed.reserve(std::min(capacity, kReservedRows));
        const uint64_t next = table.changed_rows(from_index, since_stamp, capacity, changed);
        auto* bytes = reinterpret_cast<unsigned char*>(buffer);
        for (size_t i = 0; i < changed.size(); ++i) {
            // Rows lie row_size bytes apart, not sizeof row: with a row_size of 96, row 2 starts
            // at byte 192.
            unsigned char* at = bytes + i * row_size;
            // Clearing the whole stride makes bytes past the known fields read as zero in a longer
            // row.
            std::memset(at, 0, row_size);
            TrevnLogThrottleRow row{};
            row.index = changed[i].index;
            row.change_stamp = changed[i].change_stamp;
            row.written = changed[i].written;
            row.only_counted = changed[i].only_counted;
            // The texts are not copied. The pointers lead into the strings of the table's row, so
            // they hold only as long as those strings stay unchanged.
            row.log_name = changed[i].row->log_name.c_str();
            row.source_file = changed[i].row->source_file.c_str();
            row.line = changed[i].row->line;
            row.message = changed[i].row->message.c_str();
            std::memcpy(at, &row, sizeof row);
        }
        *count = static_cast<uint32_t>(changed.size());
        *next_index = next;
        return TREVN_OK;
    } catch (...) {
        *count = 0;
        // The count is zeroed, so rows already copied are not reported, and next_index keeps the
        // caller's value.
        return TREVN_ERROR_OUT_OF_MEMORY;
    }
}

}  // namespace log_throttle
