#pragma once
// The messages of the throttled logs, one row per distinct message with how often it was
// written and how often only counted, from the moment counting starts (for the rest of the
// process). Rows never move or go away: the texts handed out stay at their address.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plugins/common/fnv1a.h"

namespace log_throttle {

struct MessageRow {
    std::string log_name;     // the log's file name, e.g. error.log
    std::string source_file;  // the file name of the game's source file
    int32_t line = 0;
    std::string message;  // UTF-8 (clean_text), without trailing line ends
};

struct MessageCounts {
    uint64_t written = 0;
    uint64_t only_counted = 0;
    uint64_t change_stamp = 0;  // the lines counter after the line that last changed the row
    std::string received;       // the message as received when it differs from the row's
};

struct MessageTotals {
    bool counting = false;
    uint64_t lines = 0;
    uint64_t start_tick = 0;
    uint64_t distinct = 0;
    uint64_t written = 0;
    uint64_t only_counted = 0;
    uint64_t not_counted = 0;
};

// One row found by changed_rows: its counts as they were under the lock.
struct ChangedRow {
    uint64_t index = 0;
    uint64_t change_stamp = 0;
    uint64_t written = 0;
    uint64_t only_counted = 0;
    const MessageRow* row = nullptr;
};

class MessageTable {
public:
    static constexpr uint64_t kRowBound = 32768;
    explicit MessageTable(uint64_t row_bound = kRowBound) : row_bound_(row_bound) {}
    MessageTable(const MessageTable&) = delete;
    MessageTable& operator=(const MessageTable&) = delete;

    // Counting on, with the tick of its start; a second call changes nothing.
    void start_counting(uint64_t start_tick);
    // Read without the lock on the game's write path: a line racing with the start may or may
    // not be counted.
    bool counting() const noexcept { return counting_.load(std::memory_order_acquire); }

    // One line of a throttled log, written or only counted. Nothing before counting starts.
    // Throws on exhausted memory (the table stays as it was, but for its line counters).
    void add_line(std::string_view log_name, std::string_view source_file, int32_t line,
                  std::string_view message, bool only_counted);

    MessageTotals totals() const;

    // The rows from from_index on whose change stamp is above since_stamp, at most max_rows of
    // them, appended to out; answers the index of the first row not examined.
    uint64_t changed_rows(uint64_t from_index, uint64_t since_stamp, uint64_t max_rows,
                          std::vector<ChangedRow>& out) const;

private:
    // Needs lock_.
    void count(MessageCounts& counts, bool only_counted);

    const uint64_t row_bound_;
    std::atomic<bool> counting_{false};
    mutable std::mutex lock_;
    std::deque<MessageRow> rows_;  // a deque: appending never moves a row
    std::vector<MessageCounts> counts_;
    std::unordered_map<uint64_t, uint64_t, trevn::kit::Fnv1aKeyHash> index_of_key_;
    MessageTotals totals_;
};

// The text for a row: unchanged when it is valid UTF-8, else read as Windows-1252.
std::string clean_text(std::string_view text);

}  // namespace log_throttle
