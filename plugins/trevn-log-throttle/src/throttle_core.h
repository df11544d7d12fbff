#pragma once
// The throttle: for every line of a selected log, whether the game writes it or it is only
// counted, and the lines that tell the log's reader what was held back (a notice when a
// message starts being counted, reports of its count while the log is written, a last report
// when the game closes the log). Lines for the game are made under the state's lock and
// written after it is released, so the game's write never runs under it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "plugins/common/fnv1a.h"
#include "plugins/common/game_string.h"
#include "trevn/trevn.hpp"

namespace log_throttle {

// The game's write of a file sink: (sink, channel, source file, source line, message).
using SinkWriteFn = void (*)(void* sink, int32_t channel, const trevn::kit::GameString* file,
                             int32_t line, const trevn::kit::GameString* message);

// The settings in effect when a line arrives.
struct ThrottleSettings {
    int64_t repeats = 10;
    uint64_t interval_ms = 60000;
    bool full_log = false;
};

// A line for the game's own write, made under the lock.
struct PendingLine {
    void* sink = nullptr;
    int32_t channel = 0;
    std::string source_file;
    int32_t line = 0;
    std::string text;
    bool name_it = false;       // name the message in trevn.log once written
    size_t message_offset = 0;  // where the message starts in text
};

// A log's counters for its summary in trevn.log.
struct SinkCounts {
    uint64_t lines = 0;
    uint64_t written = 0;
    uint64_t counted = 0;
    uint64_t repeating = 0;   // messages throttled
    uint64_t next_check = 0;  // tick of the next report check
};

// The identity of a message: FNV-1a 64 over the sink, channel, line, the source file's length
// and bytes, and the message's bytes.
uint64_t message_key(const void* sink, int32_t channel, int32_t line, std::string_view source_file,
                     std::string_view message);

// How a line's key is made; tests give one that makes keys collide.
using MessageKeyFn = uint64_t (*)(const void* sink, int32_t channel, int32_t line,
                                  std::string_view source_file, std::string_view message);

class ThrottleState {
public:
    static constexpr uint64_t kKeyBound = 16384;
    explicit ThrottleState(uint64_t key_bound = kKeyBound, MessageKeyFn key_of = &message_key)
        : key_bound_(key_bound), key_of_(key_of) {}
    ThrottleState(const ThrottleState&) = delete;
    ThrottleState& operator=(const ThrottleState&) = delete;

    // Messages named in trevn.log so far, by every log; never goes back.
    std::atomic<int32_t> named{0};

    // Keys held now (seen and throttled messages).
    size_t key_count() const;

    // 0: the game writes the line; 1: it is only counted. Lines for the game's log go to
    // `pending`. Throws on exhausted memory (the caller then writes the line).
    friend int32_t throttle_line(ThrottleState& state, void* sink, int32_t channel,
                                 std::string_view source_file, int32_t line,
                                 std::string_view message, uint64_t now_ms,
                                 const ThrottleSettings& settings,
                                 std::vector<PendingLine>& pending);
    // The last reports of a log the game closes, and its counters (all 0 for a log without
    // a line); forgets everything of the sink.
    friend SinkCounts final_report(ThrottleState& state, void* sink, uint64_t now_ms,
                                   std::vector<PendingLine>& pending);

private:
    struct RepeatRecord {
        void* sink;
        int32_t channel;
        std::string source_file;
        int32_t line;
        std::string message;
        uint64_t repeats = 0;  // since the last report
        uint64_t last_report = 0;
    };
    struct KeySlot {
        void* sink = nullptr;
        uint64_t seen = 0;  // while not throttled
        std::unique_ptr<RepeatRecord> record;
    };
    // Proof that the caller holds lock_.
    using Locked = std::lock_guard<std::mutex>;

    // Report lines of the sink's records with repeats whose interval passed (any, without
    // an interval).
    void report_due(const Locked&, void* sink, uint64_t now, std::optional<uint64_t> interval,
                    std::vector<PendingLine>& pending);
    // Drops the keys of messages only seen; false when the map is still full. Costs one
    // step per key dropped, never a walk of the whole map.
    bool make_room(const Locked&);

    const uint64_t key_bound_;
    const MessageKeyFn key_of_;
    mutable std::mutex lock_;
    std::unordered_map<uint64_t, KeySlot, trevn::kit::Fnv1aKeyHash> keys_;
    // The keys of keys_ without a record: what make_room drops.
    std::unordered_set<uint64_t, trevn::kit::Fnv1aKeyHash> seen_only_;
    std::vector<RepeatRecord*> records_;  // in the order they were made, scanned for reports
    std::unordered_map<void*, SinkCounts> sinks_;
};

int32_t throttle_line(ThrottleState& state, void* sink, int32_t channel,
                      std::string_view source_file, int32_t line, std::string_view message,
                      uint64_t now_ms, const ThrottleSettings& settings,
                      std::vector<PendingLine>& pending);
SinkCounts final_report(ThrottleState& state, void* sink, uint64_t now_ms,
                        std::vector<PendingLine>& pending);

// Writes the pending lines through the game's write, in order, then names each newly
// throttled message in trevn.log (the first 20 of the process; the 21st says no more are
// named). `log_name` is the file name of the lines' log. Throws on exhausted memory.
void write_pending(ThrottleState& state, const std::vector<PendingLine>& pending,
                   std::string_view log_name, SinkWriteFn game_write, const trevn::Host& host);

// The text, or its first 300 bytes and "..." when it is longer.
std::string cut_for_log(std::string_view text);

}  // namespace log_throttle
