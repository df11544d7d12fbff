/*
 * Collects script timings in one hash table per thread and adds the tables up by block key. A
 * thread gets its record through a TLS slot on its first call, and `record_root` then updates that
 * record without a lock. New slots are listed in `order` and published by raising `used`, which is
 * the path `merge_records` follows to read them. `reset_records` empties the tables for the next
 * span and must run while no thread is recording, because it writes to other threads' records.
 */
#include "thread_records.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace script_profiler {
namespace {

// Records in creation order; readers walk the first `record_count` entries without the mutex.
ThreadRecord* g_records[kMaxThreadRecords];
std::atomic<std::uint32_t> g_record_count{0};
// Taken only while a record is created; a thread that has its record or was refused returns before
// it.
std::mutex g_creation_mutex;

// A TLS slot per process rather than thread_local: MinGW's thread_local allocates at a
// thread's first use, which here is inside a detour on a game thread. The slot holds the
// record, or the refused mark.
// Taken when the module starts, so the detours' path reads it without a guard.
constexpr std::uintptr_t kRefused = 1;
const DWORD g_tls_index = TlsAlloc();

DWORD tls_index() {
    return g_tls_index;
}

}  // namespace

// The TLS value has three states: 0 for a thread not seen yet, `kRefused` for one that gets no
// record, otherwise the record's address. If the process got no TLS slot, every thread gets null.
ThreadRecord* thread_record() {
    const DWORD index = tls_index();
    if (index == TLS_OUT_OF_INDEXES) return nullptr;
    const auto held = reinterpret_cast<std::uintptr_t>(TlsGetValue(index));
    if (held == kRefused) return nullptr;
    if (held != 0) return reinterpret_cast<ThreadRecord*>(held);
    std::lock_guard lock(g_creation_mutex);
    const std::uint32_t count = g_record_count.load(std::memory_order_relaxed);
    void* memory =
        count < kMaxThreadRecords
            ? VirtualAlloc(nullptr, sizeof(ThreadRecord), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)
            : nullptr;
    if (memory == nullptr) {
        TlsSetValue(index, reinterpret_cast<void*>(kRefused));
        return nullptr;
    }
    // VirtualAlloc's pages come zeroed: every field starts at 0.
    auto* record = static_cast<ThreadRecord*>(memory);
    record->thread_id = GetCurrentThreadId();
    // The pointer is stored before the count is raised, so a reader that sees the new count also
    // sees the pointer.
    g_records[count] = record;
    g_record_count.store(count + 1, std::memory_order_release);
    TlsSetValue(index, record);
    return record;
}

std::uint32_t thread_record_count() {
    return g_record_count.load(std::memory_order_acquire);
}

ThreadRecord* thread_record_at(std::uint32_t index) {
    return index < thread_record_count() ? g_records[index] : nullptr;
}

void record_root(ThreadRecord& record, std::uint64_t key, std::uint32_t list, std::uint64_t ticks,
                 std::uint32_t caller_rva) {
    // The top 16 bits of the product give a slot from 0 to 65535, so the shift must change with
    // `kBlockSlots`. Key 8 starts at slot 40503 and key 16 at 15470. Key 9 also starts at 40503,
    // since the division drops the low three bits; the full key comparison below tells it from key
    // 8.
    std::uint32_t slot = static_cast<std::uint32_t>(((key / 8) * 0x9E3779B97F4A7C15ull) >> 48);
    for (;;) {
        BlockEntry& entry = record.slots[slot];
        if (entry.key == key) {
            ++entry.calls;
            entry.total_ticks += ticks;
            entry.max_ticks = std::max(entry.max_ticks, ticks);
            return;
        }
        if (entry.key == 0) break;
        // Steps to the next slot and wraps from 65535 to 0. The loop ends because at least 16384
        // slots stay empty.
        slot = (slot + 1) & (kBlockSlots - 1);
    }
    // Only this thread writes `used`, so a relaxed read of it is its own last store.
    const std::uint32_t used = record.used.load(std::memory_order_relaxed);
    // A full table refuses new blocks only; blocks already in it were counted above and go on
    // adding up.
    if (used >= kMaxUsedSlots) {
        ++record.dropped_calls;
        return;
    }
    BlockEntry& entry = record.slots[slot];
    entry.calls = 1;
    entry.total_ticks = ticks;
    entry.max_ticks = ticks;
    entry.caller_rva = caller_rva;
    entry.list = list;
    entry.key = key;
    record.order[used] = slot;
    record.used.store(used + 1, std::memory_order_release);
}

// Clears just the slots named by `order`, so 300 used slots cost 300 writes, not 65536. `order` is
// read before `used` drops to 0. The thread id and the depth fields keep their values.
void reset_records() {
    const std::uint32_t count = thread_record_count();
    for (std::uint32_t i = 0; i < count; ++i) {
        ThreadRecord& record = *g_records[i];
        const std::uint32_t used = record.used.load(std::memory_order_acquire);
        for (std::uint32_t n = 0; n < used; ++n) record.slots[record.order[n]] = BlockEntry{};
        record.used.store(0, std::memory_order_release);
        record.nested_triggers = 0;
        record.nested_effects = 0;
        record.nested_scripted_triggers = 0;
        record.dropped_calls = 0;
    }
}

MergedTotals merge_records(const ThreadRecord* const* records, std::size_t count,
                           std::uint32_t main_thread_id) {
    MergedTotals totals;
    // Maps a key to an index in `totals.blocks`, not to a pointer, because the vector moves its
    // elements as it grows.
    std::unordered_map<std::uint64_t, std::size_t> position;
    for (std::size_t i = 0; i < count; ++i) {
        const ThreadRecord& record = *records[i];
        const std::uint32_t used =
            std::min(record.used.load(std::memory_order_acquire), kMaxUsedSlots);
        if (used > 0) ++totals.threads;
        const bool main = record.thread_id == main_thread_id;
        for (std::uint32_t n = 0; n < used; ++n) {
            const BlockEntry& entry = record.slots[record.order[n] & (kBlockSlots - 1)];
            if (entry.key == 0) continue;
            // `size()` is taken before the push below, so it is the index the new block will have.
            auto [at, added] = position.try_emplace(entry.key, totals.blocks.size());
            if (added) {
                MergedBlock block;
                block.key = entry.key;
                block.list = entry.list;
                block.caller_rva = entry.caller_rva;
                totals.blocks.push_back(block);
            }
            // A block with 3 calls and 900 ticks on one thread and 1 call and 200 ticks on the
            // main thread ends with 4 calls, 1100 ticks and 200 main ticks. `list` and
            // `caller_rva` stay those of the first record that held the key.
            MergedBlock& block = totals.blocks[at->second];
            block.calls += entry.calls;
            block.total_ticks += entry.total_ticks;
            block.max_ticks = std::max(block.max_ticks, entry.max_ticks);
            if (main) block.main_ticks += entry.total_ticks;
        }
        // Added for records without used slots too, though these do not count in `threads`.
        totals.nested_triggers += record.nested_triggers;
        totals.nested_effects += record.nested_effects;
        totals.nested_scripted_triggers += record.nested_scripted_triggers;
        totals.dropped_calls += record.dropped_calls;
    }
    return totals;
}

MergedTotals merge_threads(std::uint32_t main_thread_id) {
    const std::uint32_t count = thread_record_count();
    return merge_records(g_records, count, main_thread_id);
}

}  // namespace script_profiler
