/*
 * Decides for each line whether the game writes it or it is merely counted, and turns the counts
 * into periodic reports. A message starts as a key that was only seen; past the allowed repeats
 * its slot gets a RepeatRecord, and from then on its lines are counted. throttle_line and
 * final_report work under the state's lock and just collect pending lines, which the caller passes
 * to write_pending once the lock is released. `records_` borrows pointers to records the slots
 * own, so a pointer must leave that list before its slot is erased.
 */
#include "throttle_core.h"

#include <algorithm>
#include <optional>

#include "log_selection.h"

namespace log_throttle {
namespace {

// The message must stay the last placeholder: throttle_line finds its start by subtracting its
// length from that of the notice.
constexpr std::string_view kNotice =
    "[trevn-log-throttle] logged {} times; further repeats are counted and reported every {} "
    "s: {}";
constexpr std::string_view kReport =
    "[trevn-log-throttle] repeated {} more times in the last {} s: {}";
constexpr int32_t kNamedMessages = 20;
constexpr size_t kLoggedMessageBytes = 300;

// Whole seconds of a span of milliseconds, rounded up, at least 1.
uint64_t seconds_of(uint64_t ms) {
    // 1000 ms give 1, 1001 ms give 2, and 0 ms still give 1.
    return std::max<uint64_t>(1, (ms + 999) / 1000);
}

}  // namespace

// The sink's address is part of the key, so the same message in two logs is counted separately.
// Different messages can still share a key, which is why throttle_line compares the fields as
// well.
uint64_t message_key(const void* sink, int32_t channel, int32_t line, std::string_view source_file,
                     std::string_view message) {
    trevn::kit::Fnv1a64 hash;
    hash.add_u64(reinterpret_cast<uintptr_t>(sink));
    hash.add_u32(static_cast<uint32_t>(channel));
    hash.add_u32(static_cast<uint32_t>(line));
    // The length marks where the file name ends; without it "ab" with "c" would hash like "a" with
    // "bc".
    hash.add_u64(source_file.size());
    hash.add(source_file);
    hash.add(message);
    return hash.value;
}

size_t ThrottleState::key_count() const {
    std::lock_guard hold(lock_);
    return keys_.size();
}

// The Locked argument shows that the caller holds the lock. Without an interval every record of
// the sink with repeats is reported, however recent its last report.
void ThrottleState::report_due(const Locked&, void* sink, uint64_t now,
                               std::optional<uint64_t> interval,
                               std::vector<PendingLine>& pending) {
    for (RepeatRecord* record : records_) {
        if (record->sink != sink || record->repeats == 0) continue;
        // A time before the last report gives 0, where a plain unsigned subtraction would wrap to
        // a huge span.
        const uint64_t since = now > record->last_report ? now - record->last_report : 0;
        if (interval && (now < record->last_report || since < *interval)) continue;
        pending.push_back(
            {record->sink, record->channel, record->source_file, record->line,
             trevn::format(kReport, record->repeats, seconds_of(since), record->message), false,
             0});
        // Reset only after the line is in `pending`, so a failure while building it keeps the
        // count for a later report.
        record->repeats = 0;
        record->last_report = now;
    }
}

// Forgets every message that was only seen, so its occurrences count from the start again. Counted
// messages stay; when they alone fill the bound, the answer is false.
bool ThrottleState::make_room(const Locked&) {
    // Only the keys that were merely seen are visited: a log full of throttled messages must
    // not cost a walk of the whole map per new line.
    for (auto it = seen_only_.begin(); it != seen_only_.end();) {
        keys_.erase(*it);
        it = seen_only_.erase(it);
    }
    return keys_.size() < key_bound_;
}

int32_t throttle_line(ThrottleState& state, void* sink, int32_t channel,
                      std::string_view source_file, int32_t line, std::string_view message,
                      uint64_t now_ms, const ThrottleSettings& settings,
                      std::vector<PendingLine>& pending) {
    const ThrottleState::Locked held(state.lock_);
    SinkCounts& counts = state.sinks_[sink];
    ++counts.lines;
    // Checked at most once a second per sink, and only when a line arrives: a log gone quiet gets
    // its report with its next line or at closing.
    if (now_ms >= counts.next_check) {
        state.report_due(held, sink, now_ms, settings.interval_ms, pending);
        counts.next_check = now_ms + 1000;
    }
    // Comes after the report above, so repeats counted before the full log was turned on still get
    // reported.
    if (settings.full_log) {
        ++counts.written;
        return 0;
    }

    const uint64_t key = state.key_of_(sink, channel, line, source_file, message);
    auto found = state.keys_.find(key);
    if (found == state.keys_.end()) {
        // With no room left the new message is simply written, untracked; known keys are not
        // affected by the bound.
        if (state.keys_.size() >= state.key_bound_ && !state.make_room(held)) {
            ++counts.written;
            return 0;
        }
        found = state.keys_.emplace(key, ThrottleState::KeySlot{sink, 0, nullptr}).first;
        try {
            state.seen_only_.insert(key);
        } catch (...) {
            // A slot without a record must also be in `seen_only_`, or make_room could never free
            // it; so the first insertion is undone when the second fails.
            state.keys_.erase(found);
            throw;
        }
    }
    ThrottleState::KeySlot& slot = found->second;
    if (slot.record != nullptr) {
        const ThrottleState::RepeatRecord& record = *slot.record;
        // Only an exact match is held back, so a message that merely shares the key is never
        // swallowed.
        if (record.sink == sink && record.channel == channel && record.line == line &&
            record.source_file == source_file && record.message == message) {
            ++slot.record->repeats;
            ++counts.counted;
            return 1;
        }
        ++counts.written;  // another message with the same key
        return 0;
    }
    ++slot.seen;
    // With `repeats` 3, occurrences 1 to 3 are written and the fourth goes on to become a record.
    // A negative setting acts as 0, which counts the very first one.
    if (slot.seen <= static_cast<uint64_t>(std::max<int64_t>(settings.repeats, 0))) {
        ++counts.written;
        return 0;
    }

    // Occurrence repeats + 1: counted from now on. Everything that can fail comes first, so
    // that a failure leaves the message as it was.
    auto record = std::make_unique<ThrottleState::RepeatRecord>(ThrottleState::RepeatRecord{
        sink, channel, std::string(source_file), line, std::string(message), 1, now_ms});
    // Grown by doubling: one more record must not copy the whole list.
    if (state.records_.size() == state.records_.capacity()) {
        // Capacity goes from 0 to 64, then 128. Reserving here means the push_back into `records_`
        // below cannot allocate, and so cannot fail once the notice is pending.
        state.records_.reserve(std::max<size_t>(64, state.records_.capacity() * 2));
    }
    std::string notice =
        trevn::format(kNotice, settings.repeats, seconds_of(settings.interval_ms), message);
    // A notice of 130 bytes with a message of 40 has its message at 90.
    const size_t offset = notice.size() - message.size();
    pending.push_back(
        {sink, channel, std::string(source_file), line, std::move(notice), true, offset});
    // The record stays at its address when its owner moves into the slot, so this pointer remains
    // valid.
    state.records_.push_back(record.get());
    // Two logs' messages may share a key: the slot goes with the log of its record, so that
    // closing the other log leaves the record alone.
    slot.sink = sink;
    slot.record = std::move(record);
    // From here on make_room passes the key over, which keeps the pointer in `records_` from
    // dangling.
    state.seen_only_.erase(key);
    ++counts.counted;
    ++counts.repeating;
    return 1;
}

SinkCounts final_report(ThrottleState& state, void* sink, uint64_t now_ms,
                        std::vector<PendingLine>& pending) {
    const ThrottleState::Locked held(state.lock_);
    // The report of every record of the sink with repeats, whatever the interval.
    state.report_due(held, sink, now_ms, std::nullopt, pending);
    // Runs before the loop below frees the records, since the test reads each record through its
    // pointer.
    std::erase_if(state.records_, [sink](const ThrottleState::RepeatRecord* record) {
        return record->sink == sink;
    });
    for (auto it = state.keys_.begin(); it != state.keys_.end();) {
        const ThrottleState::KeySlot& slot = it->second;
        if (slot.sink != sink) {
            ++it;
            continue;
        }
        if (slot.record == nullptr) {
            state.seen_only_.erase(it->first);
        } else if (slot.record->sink != sink) {
            // The report list must never point at a freed record.
            std::erase(state.records_, slot.record.get());
        }
        it = state.keys_.erase(it);
    }
    SinkCounts counts;
    if (const auto found = state.sinks_.find(sink); found != state.sinks_.end()) {
        counts = found->second;
        // A later sink may get the same address; it then starts with fresh counts.
        state.sinks_.erase(found);
    }
    return counts;
}

// Needs no lock: it reads the caller's list and touches only the `named` counter of the state.
void write_pending(ThrottleState& state, const std::vector<PendingLine>& pending,
                   std::string_view log_name, SinkWriteFn game_write, const trevn::Host& host) {
    for (const PendingLine& line : pending) {
        if (game_write != nullptr) {
            // Both builders live until the game's write returns, as it is given pointers from
            // them.
            const trevn::kit::GameStringBuilder file(line.source_file);
            const trevn::kit::GameStringBuilder text(line.text);
            game_write(line.sink, line.channel, file.get(), line.line, text.get());
        }
        // Set for the notice that starts the counting, not for the periodic reports.
        if (!line.name_it) continue;
        // Each caller gets its own number, so just one of them meets the limit exactly and logs
        // the closing note.
        const int32_t number = state.named.fetch_add(1);
        if (number < kNamedMessages) {
            const std::string_view message =
                without_line_ends(std::string_view(line.text).substr(line.message_offset));
            host.log(TREVN_LOG_INFO, "{}: counting the repeats of [{}:{}]: {}", log_name,
                     file_name_of(line.source_file), line.line, cut_for_log(message));
        } else if (number == kNamedMessages) {
            host.log(TREVN_LOG_INFO, "more messages are counted; trevn.log names no more of them");
        }
    }
}

std::string cut_for_log(std::string_view text) {
    // 300 bytes pass unchanged; 301 become the first 300 plus three dots.
    if (text.size() <= kLoggedMessageBytes) return std::string(text);
    return std::string(text.substr(0, kLoggedMessageBytes)) + "...";
}

}  // namespace log_throttle
