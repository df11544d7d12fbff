#pragma once
// The per-thread block tables of a profiling span. The timing detours run on every thread that
// runs script, concurrently and without a lock: each writes only its own thread's record.
// Readers on other threads (the owner resolution, the merge) walk `used` and the slots `order`
// names; a slot is complete before its thread raises `used` (release store, acquire load).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace script_profiler {

enum BlockList : std::uint32_t { kTriggerList = 0, kEffectList = 1, kScriptedTriggerList = 2 };

struct BlockEntry {
    std::uint64_t key;  // block address (scripted trigger: address + 1); 0 marks an empty slot
    std::uint64_t calls;
    std::uint64_t total_ticks;
    std::uint64_t max_ticks;
    std::uint32_t caller_rva;  // of the block's first root call on the thread
    std::uint32_t list;        // BlockList
};

inline constexpr std::uint32_t kBlockSlots = 65536;
// Three quarters of the slots at most, so that a probe always ends quickly.
inline constexpr std::uint32_t kMaxUsedSlots = 49152;
inline constexpr std::uint32_t kMaxThreadRecords = 256;

struct ThreadRecord {
    BlockEntry slots[kBlockSlots];
    std::uint32_t order[kMaxUsedSlots];
    std::atomic<std::uint32_t> used;
    std::uint64_t nested_triggers;
    std::uint64_t nested_effects;
    std::uint64_t nested_scripted_triggers;
    std::uint64_t dropped_calls;
    std::uint32_t thread_id;
    std::uint32_t and_depth;
    std::uint32_t effect_depth;
    std::uint32_t scripted_depth;
};

// The calling thread's record, made at its first call (zeroed virtual memory, never freed);
// null for a thread beyond the 256th or whose record could not be allocated: such a thread
// never asks again and runs untimed.
ThreadRecord* thread_record();
std::uint32_t thread_record_count();
ThreadRecord* thread_record_at(std::uint32_t index);

// Counts one root call of a block in the record's table.
void record_root(ThreadRecord& record, std::uint64_t key, std::uint32_t list, std::uint64_t ticks,
                 std::uint32_t caller_rva);
// Clears the used slots and the counters of every record (at a span start).
void reset_records();

struct MergedBlock {
    std::uint64_t key = 0;
    std::uint32_t list = 0;
    std::uint32_t caller_rva = 0;
    std::uint64_t calls = 0;
    std::uint64_t total_ticks = 0;
    std::uint64_t max_ticks = 0;
    std::uint64_t main_ticks = 0;
};

struct MergedTotals {
    std::vector<MergedBlock> blocks;  // in the order keys were first met
    std::uint64_t nested_triggers = 0;
    std::uint64_t nested_effects = 0;
    std::uint64_t nested_scripted_triggers = 0;
    std::uint64_t dropped_calls = 0;
    std::uint32_t threads = 0;  // records with at least one used slot
};

// All records' blocks by key; `main_ticks` holds the time of the record of `main_thread_id`.
MergedTotals merge_threads(std::uint32_t main_thread_id);
// The same over given records (tests).
MergedTotals merge_records(const ThreadRecord* const* records, std::size_t count,
                           std::uint32_t main_thread_id);

}  // namespace script_profiler
