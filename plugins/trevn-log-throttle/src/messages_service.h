#pragma once
// The service trevn-log-throttle.messages version 1: other plugins' reads of the message
// table. The C slots work on the plugin's table; the functions below take the table, so that
// the service's rules can be tried on a table of a test's own.
#include <cstdint>

#include "message_table.h"
#include "trevn/trevn_log_throttle.h"

namespace log_throttle {

// The table registered (read-only data of the plugin).
const TrevnLogThrottleMessagesApi& messages_api();

// The slots' work on `table` (results as the service answers them).
TrevnResult start_counting_of(MessageTable& table, uint64_t now_tick) noexcept;
TrevnResult totals_of(const MessageTable& table, TrevnLogThrottleTotals* out) noexcept;
TrevnResult rows_of(const MessageTable& table, uint64_t from_index, uint64_t since_stamp,
                    TrevnLogThrottleRow* buffer, uint32_t capacity, uint32_t row_size,
                    uint32_t* count, uint64_t* next_index) noexcept;

}  // namespace log_throttle
