/*
 * Counts log lines per distinct message, found through a 64-bit hash of log, source file, line and
 * text. The rows, their counts and the key index grow together under one lock, and a row has the
 * same position in both containers. Each counted line stamps its row with the running line number,
 * by which a reader fetches only what changed since its last pull.
 */
#include "message_table.h"

#include "core/base/utf8.h"
#include "log_selection.h"

namespace log_throttle {
namespace {

uint64_t row_key(std::string_view log_name, std::string_view source_file, int32_t line,
                 std::string_view message) {
    trevn::kit::Fnv1a64 hash;
    // The lengths mark where each text ends: without them "ab" with "c" and "a" with "bc" would
    // feed the same bytes.
    hash.add_u64(log_name.size());
    hash.add(log_name);
    hash.add_u64(source_file.size());
    hash.add(source_file);
    hash.add_u32(static_cast<uint32_t>(line));
    hash.add(message);
    return hash.value;
}

}  // namespace

std::string clean_text(std::string_view text) {
    if (trevn::is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // One invalid sequence makes the whole text read byte by byte: "caf" with the byte E9 becomes
    // "café", 5 bytes instead of 4.
    for (const char c : text) {
        trevn::append_utf8(out, trevn::windows_1252_code_point(static_cast<unsigned char>(c)));
    }
    return out;
}

void MessageTable::start_counting(uint64_t start_tick) {
    std::lock_guard hold(lock_);
    if (totals_.counting) return;
    totals_.counting = true;
    totals_.start_tick = start_tick;
    counting_.store(true, std::memory_order_release);
}

void MessageTable::count(MessageCounts& counts, bool only_counted) {
    ++(only_counted ? counts.only_counted : counts.written);
    // Relies on add_line having raised the counter first: the seventh line stamps 7, which a
    // reader asking since 6 gets and one asking since 7 does not.
    counts.change_stamp = totals_.lines;
}

void MessageTable::add_line(std::string_view log_name, std::string_view source_file, int32_t line,
                            std::string_view message, bool only_counted) {
    if (!counting()) return;
    source_file = file_name_of(source_file);
    message = without_line_ends(message);
    const uint64_t key = row_key(log_name, source_file, line, message);

    std::lock_guard hold(lock_);
    ++totals_.lines;
    ++(only_counted ? totals_.only_counted : totals_.written);
    if (const auto found = index_of_key_.find(key); found != index_of_key_.end()) {
        const MessageRow& row = rows_[found->second];
        MessageCounts& counts = counts_[found->second];
        // A recoded row is compared by its bytes as received, since its shown text would no longer
        // equal the same message coming again.
        const std::string& kept = counts.received.empty() ? row.message : counts.received;
        if (row.line == line && row.log_name == log_name && row.source_file == source_file &&
            kept == message) {
            count(counts, only_counted);
        } else {
            ++totals_.not_counted;  // another message with the same key
        }
        return;
    }
    // Tested after the lookup, so a full table still counts the messages it already has.
    if (rows_.size() >= row_bound_) {
        ++totals_.not_counted;
        return;
    }
    std::string shown = clean_text(message);
    std::string received = shown == message ? std::string() : std::string(message);
    rows_.push_back({std::string(log_name), std::string(source_file), line, std::move(shown)});
    try {
        counts_.push_back({0, 0, 0, std::move(received)});
        index_of_key_.emplace(key, rows_.size() - 1);
    } catch (...) {
        // Equal sizes mean the counts went in and the index failed; otherwise the last counts
        // belong to an older row and must stay.
        if (counts_.size() == rows_.size()) counts_.pop_back();
        rows_.pop_back();
        throw;
    }
    ++totals_.distinct;
    count(counts_.back(), only_counted);
}

MessageTotals MessageTable::totals() const {
    std::lock_guard hold(lock_);
    return totals_;
}

uint64_t MessageTable::changed_rows(uint64_t from_index, uint64_t since_stamp, uint64_t max_rows,
                                    std::vector<ChangedRow>& out) const {
    std::lock_guard hold(lock_);
    uint64_t index = from_index;
    // The limit is on rows added, not examined: if only rows 1 and 3 changed, a limit of 2 from
    // row 0 answers 4, where the next call goes on.
    for (uint64_t added = 0; index < rows_.size() && added < max_rows; ++index) {
        const MessageCounts& counts = counts_[index];
        if (counts.change_stamp <= since_stamp) continue;
        out.push_back(
            {index, counts.change_stamp, counts.written, counts.only_counted, &rows_[index]});
        ++added;
    }
    return index;
}

}  // namespace log_throttle
