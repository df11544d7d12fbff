// Thread records, the block table and the merge, and the timing detours over fake game
// functions on a few threads.
#include "thread_records.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

#include "timing_detours.h"

namespace script_profiler {
namespace {

// Owns one record outside any thread's own. VirtualAlloc hands out zero-filled pages, and that
// stands in for construction: every counter and slot starts at zero without a constructor running.
struct RecordMemory {
    ThreadRecord* record = static_cast<ThreadRecord*>(
        VirtualAlloc(nullptr, sizeof(ThreadRecord), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    // MEM_RELEASE requires a size of 0 and the base address that VirtualAlloc returned; it gives
    // back the whole reservation.
    ~RecordMemory() { VirtualFree(record, 0, MEM_RELEASE); }
};

// Three calls land on two blocks. The first block's calls of 5 and 9 ticks give a total of 14 and
// a maximum of 9, while the caller stays 0x111 because the second call does not overwrite it.
TEST(ThreadRecords, RootCallsOfABlockAddUpAndKeepTheirFirstCaller) {
    RecordMemory memory;
    ThreadRecord& record = *memory.record;
    record_root(record, 0x10000, kTriggerList, 5, 0x111);
    record_root(record, 0x10000, kTriggerList, 9, 0x222);
    record_root(record, 0x20008, kEffectList, 3, 0x333);
    ASSERT_EQ(record.used.load(), 2u);
    // A block's slot is reached through order, which holds slot indexes in the order the blocks
    // were first recorded.
    const BlockEntry& first = record.slots[record.order[0]];
    EXPECT_EQ(first.key, 0x10000u);
    EXPECT_EQ(first.calls, 2u);
    EXPECT_EQ(first.total_ticks, 14u);
    EXPECT_EQ(first.max_ticks, 9u);
    EXPECT_EQ(first.caller_rva, 0x111u);
    EXPECT_EQ(record.slots[record.order[1]].list, kEffectList);
}

TEST(ThreadRecords, TheBlockAfterTheTableIsFullCountsOnlyAsDropped) {
    RecordMemory memory;
    ThreadRecord& record = *memory.record;
    // Keys 8, 16, 24 and so on are all distinct, so this loop uses up exactly kMaxUsedSlots
    // entries; starting at 1 keeps key 0 out.
    for (std::uint64_t i = 1; i <= kMaxUsedSlots; ++i) record_root(record, i * 8, 0, 1, 0);
    EXPECT_EQ(record.used.load(), kMaxUsedSlots);
    EXPECT_EQ(record.dropped_calls, 0u);
    // One key more than the table accepts: the call adds to dropped_calls and takes no slot.
    record_root(record, (kMaxUsedSlots + 1) * 8, 0, 1, 0);
    record_root(record, 8, 0, 4, 0);  // a known block keeps being timed
    EXPECT_EQ(record.used.load(), kMaxUsedSlots);
    EXPECT_EQ(record.dropped_calls, 1u);
    // Key 8 was recorded first, so it is order[0]: 1 tick from the loop plus 4 from the call after
    // the table filled.
    EXPECT_EQ(record.slots[record.order[0]].total_ticks, 5u);
}

// Thread 20 is passed as the main thread. Block 0x1000 has 7 ticks from thread 10 and 3 from
// thread 20, so the merge gives a total of 10, a maximum of 7 and 3 main-thread ticks. Its caller
// comes from the first record that holds it.
TEST(ThreadRecords, MergeSumsThreadsAndCountsMainThreadTime) {
    RecordMemory a;
    RecordMemory b;
    RecordMemory idle;
    a.record->thread_id = 10;
    b.record->thread_id = 20;
    idle.record->thread_id = 30;
    record_root(*a.record, 0x1000, 0, 7, 0xA);
    record_root(*a.record, 0x2000, 1, 1, 0xB);
    record_root(*b.record, 0x1000, 0, 3, 0xC);
    record_root(*b.record, 0x3001, 2, 2, 0xD);
    a.record->nested_triggers = 4;
    b.record->nested_effects = 5;
    idle.record->dropped_calls = 6;
    const ThreadRecord* records[] = {a.record, b.record, idle.record};
    const MergedTotals totals = merge_records(records, 3, 20);
    ASSERT_EQ(totals.blocks.size(), 3u);
    EXPECT_EQ(totals.blocks[0].key, 0x1000u);
    EXPECT_EQ(totals.blocks[0].calls, 2u);
    EXPECT_EQ(totals.blocks[0].total_ticks, 10u);
    EXPECT_EQ(totals.blocks[0].max_ticks, 7u);
    EXPECT_EQ(totals.blocks[0].main_ticks, 3u);
    EXPECT_EQ(totals.blocks[0].caller_rva, 0xAu);
    EXPECT_EQ(totals.blocks[2].list, 2u);
    // The idle record holds no block, so it is not counted as a thread, yet its 6 dropped calls
    // still reach the totals.
    EXPECT_EQ(totals.threads, 2u);
    EXPECT_EQ(totals.nested_triggers, 4u);
    EXPECT_EQ(totals.nested_effects, 5u);
    EXPECT_EQ(totals.dropped_calls, 6u);
}

// The game's functions: an AND block evaluates its child AND blocks through the hooked
// entry; an effect runs its child effects and its trigger blocks; a scripted trigger runs the
// AND evaluation of its own object.
struct FakeBlock {
    // The tests fill both lists by position, triggers first, so the order of these two members
    // matters.
    std::vector<FakeBlock*> triggers;
    std::vector<FakeBlock*> effects;
};

bool fake_and(void* trigger, void* scope) {
    for (FakeBlock* child : static_cast<FakeBlock*>(trigger)->triggers) {
        on_and_trigger_evaluate(child, scope);
    }
    return true;
}
void fake_effect(void* effect, void* scope, std::int32_t flags) {
    auto* block = static_cast<FakeBlock*>(effect);
    for (FakeBlock* child : block->triggers) on_and_trigger_evaluate(child, scope);
    for (FakeBlock* child : block->effects) on_effect_execute(child, scope, flags);
}
// Passes on the same object address, so one call can be recorded twice: as a scripted trigger and
// as an AND block.
bool fake_scripted(void* trigger, void* scope) {
    return on_and_trigger_evaluate(trigger, scope);
}

class Detours : public ::testing::Test {
protected:
    // The detours call on through these pointers, so they must be set before a test calls a
    // detour. The records outlive a single test, hence the reset: without it, counts from an
    // earlier test would add to this one's.
    void SetUp() override {
        and_trigger_hook().original = reinterpret_cast<void*>(&fake_and);
        effect_hook().original = reinterpret_cast<void*>(&fake_effect);
        scripted_trigger_hook().original = reinterpret_cast<void*>(&fake_scripted);
        reset_records();
    }
    // Scripted triggers are recorded under their object's address plus 1, which keeps them apart
    // from the AND block at the same address; pass 1 as plus to find them. The result points into
    // totals and is valid only as long as it is.
    static const MergedBlock* find(const MergedTotals& totals, const void* block,
                                   std::uint64_t plus = 0) {
        for (const MergedBlock& merged : totals.blocks) {
            if (merged.key == reinterpret_cast<std::uint64_t>(block) + plus) return &merged;
        }
        return nullptr;
    }
};

// Nesting is tracked separately for triggers and effects. The call on outer makes inner nested
// once; root_effect then runs outer as a root trigger again, with inner nested a second time, and
// child_effect as the one nested effect. Nested calls only raise a counter and get no block of
// their own.
TEST_F(Detours, NestedBlocksCountAsNestedAndTriggersInARootEffectAreRoots) {
    FakeBlock inner;
    FakeBlock outer{{&inner}, {}};
    FakeBlock child_effect;
    FakeBlock root_effect{{&outer}, {&child_effect}};
    on_and_trigger_evaluate(&outer, nullptr);
    on_effect_execute(&root_effect, nullptr, 0);
    const MergedTotals totals = merge_threads(GetCurrentThreadId());
    ASSERT_NE(find(totals, &outer), nullptr);
    EXPECT_EQ(find(totals, &outer)->calls, 2u);  // once alone, once inside the root effect
    EXPECT_EQ(find(totals, &outer)->list, kTriggerList);
    EXPECT_EQ(find(totals, &inner), nullptr);
    EXPECT_EQ(find(totals, &child_effect), nullptr);
    ASSERT_NE(find(totals, &root_effect), nullptr);
    EXPECT_EQ(find(totals, &root_effect)->list, kEffectList);
    EXPECT_GT(find(totals, &root_effect)->main_ticks, 0u);
    EXPECT_EQ(totals.nested_triggers, 2u);
    EXPECT_EQ(totals.nested_effects, 1u);
}

TEST_F(Detours, AnOutermostScriptedTriggerIsInListTwoAndListZero) {
    FakeBlock scripted;
    FakeBlock holder{{&scripted}, {}};
    on_scripted_trigger_evaluate(&scripted, nullptr);
    // Used inside another AND block it is in list 2 only.
    and_trigger_hook().original = reinterpret_cast<void*>(+[](void* trigger, void* scope) {
        for (FakeBlock* child : static_cast<FakeBlock*>(trigger)->triggers) {
            on_scripted_trigger_evaluate(child, scope);
        }
        return true;
    });
    // Here holder is the root AND block. The scripted detour still records its call, the second in
    // list 2, but the AND evaluation it leads to is now nested, so list 0 stays at the 1 call from
    // before.
    on_and_trigger_evaluate(&holder, nullptr);
    and_trigger_hook().original = reinterpret_cast<void*>(&fake_and);
    const MergedTotals totals = merge_threads(GetCurrentThreadId());
    ASSERT_NE(find(totals, &scripted, 1), nullptr);
    EXPECT_EQ(find(totals, &scripted, 1)->list, kScriptedTriggerList);
    EXPECT_EQ(find(totals, &scripted, 1)->calls, 2u);
    ASSERT_NE(find(totals, &scripted), nullptr);
    EXPECT_EQ(find(totals, &scripted)->calls, 1u);
    EXPECT_EQ(find(totals, &scripted)->list, kTriggerList);
}

TEST_F(Detours, EachThreadWritesItsOwnRecord) {
    FakeBlock shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 1000; ++i) on_and_trigger_evaluate(&shared, nullptr);
        });
    }
    // Joining first means no thread is still writing its record during the merge; what the
    // finished threads recorded can still be read.
    for (std::thread& thread : threads) thread.join();
    const MergedTotals totals = merge_threads(GetCurrentThreadId());
    ASSERT_NE(find(totals, &shared), nullptr);
    EXPECT_EQ(find(totals, &shared)->calls, 4000u);
    // The thread named as main only started and joined the others, so none of the 4 x 1000 calls
    // add to its time.
    EXPECT_EQ(find(totals, &shared)->main_ticks, 0u);
    EXPECT_EQ(totals.threads, 4u);
    EXPECT_GE(thread_record_count(), 4u);
}

}  // namespace
}  // namespace script_profiler
