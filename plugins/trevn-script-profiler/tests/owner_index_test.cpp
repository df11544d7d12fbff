// The owner index over owner objects built in test memory.
#include "owner_index.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "game_objects.h"

namespace script_profiler {
namespace {

using test::GameObjects;
using test::kClassWords;

// Tests how a script block's address is traced back to the object that owns it. Fake owners are
// laid out in zeroed memory, an address inside one goes to lookup, and the answer's kind, name,
// option and role are compared. The list number says how the address was met: 0 as a trigger, 1 as
// an effect, 2 as a use of a scripted trigger, whose key is the object's address plus 1. Looking
// up an event's own block also registers its option and modifier blocks, so those tests look up
// event + 64 first. An index remembers answers, even "no owner", so the order of lookups matters.
OwnerClasses all_classes() {
    OwnerClasses classes;
    // kClassWords holds nine words, so a tenth owner class needs a tenth word there, or this loop
    // reads past the array.
    for (std::size_t i = 0; i < kOwnerClassCount; ++i) classes[i] = kClassWords[i];
    return classes;
}

TEST(OwnerIndex, EachRoleRowFindsItsOwnerNameAndRole) {
    // Memory and index are new for each row, so an answer remembered for one row cannot satisfy
    // the next.
    for (const BlockRole& row : block_roles) {
        SCOPED_TRACE(row.role);
        GameObjects memory;
        OwnerIndex index(all_classes());
        // 2048 bytes have to cover the largest block offset in the table and the whole 32-byte
        // name record; a row that reaches further needs a larger object.
        const std::uint64_t owner = memory.object(2048, kClassWords[row.owner_class]);
        memory.string(owner + row.name_offset, "owner_name");
        const OwnerInfo& answer = index.lookup(owner + row.block_offset, row.effect ? 1 : 0, true);
        EXPECT_EQ(answer.owner_kind, row.kind);
        EXPECT_EQ(answer.owner, owner);
        EXPECT_EQ(answer.name, "owner_name");
        EXPECT_EQ(answer.role, row.role);
        EXPECT_EQ(answer.option, 0);
        // The other list never matches this block.
        OwnerIndex other(all_classes());
        // A block at offset 0 starts at the owner object itself, as a scripted trigger's own block
        // does; such rows are left out of this check.
        if (row.block_offset != 0) {
            EXPECT_EQ(other.lookup(owner + row.block_offset, row.effect ? 0 : 1, true).owner_kind,
                      OwnerKind::none);
        }
    }
}

TEST(OwnerIndex, FirstMatchingRowWinsAndAbsentClassesAreNeverFound) {
    GameObjects memory;
    // One block 64 bytes into an event and 48 bytes into a decision.
    const std::uint64_t event = memory.object(256, kClassWords[kEventClass]);
    // event + 64 is also (event + 16) + 48, so one block address fits both an event row and a
    // decision row, and only the order of the rows decides.
    memory.put(event + 16, kClassWords[kDecisionClass]);
    memory.string(event + 32, "first");
    OwnerIndex index(all_classes());
    EXPECT_EQ(index.lookup(event + 64, 0, true).owner_kind, OwnerKind::event);

    OwnerClasses without_events = all_classes();
    // A zero word marks a class as absent. The event's first word then belongs to no known class,
    // so the same address falls through to the decision.
    without_events[kEventClass] = 0;
    OwnerIndex second(without_events);
    EXPECT_EQ(second.lookup(event + 64, 0, true).owner_kind, OwnerKind::decision);
}

TEST(OwnerIndex, LongStringsAreReadThroughTheirPointerAndBadOnesLeaveTheNameEmpty) {
    GameObjects memory;
    const std::uint64_t event = memory.object(2048, kClassWords[kEventClass]);
    OwnerIndex index(all_classes());
    // At 28 characters the text is past the 15 that fit inline, so it is read through the pointer;
    // the line break comes back as a space.
    memory.string(event + 32, "a_rather_long_event_name.1\nx");
    EXPECT_EQ(index.lookup(event + 64, 0, true).name, "a_rather_long_event_name.1 x");
    // Length is at +16 and capacity at +24 of the string record. Capacity 400 still covers length
    // 300, so only the limit of 256 can reject this one.
    memory.put(event + 32 + 16, 300);  // size above 256
    memory.put(event + 32 + 24, 400);
    // A new index has to read the changed string; the first one has already answered for this
    // block.
    EXPECT_EQ(OwnerIndex(all_classes()).lookup(event + 64, 0, true).name, "");
    memory.put(event + 32 + 16, 20);  // capacity below size
    memory.put(event + 32 + 24, 19);
    EXPECT_EQ(OwnerIndex(all_classes()).lookup(event + 64, 0, true).name, "");
}

TEST(OwnerIndex, UnreadableMemoryGivesNoOwner) {
    // The page is committed but any read of it faults, so lookup has to survive the fault and not
    // just test for null.
    void* page = VirtualAlloc(nullptr, 65536, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    ASSERT_NE(page, nullptr);
    OwnerIndex index(all_classes());
    const auto address = reinterpret_cast<std::uint64_t>(page);
    // 4096 bytes in, the address stays inside the unreadable region even after a block offset is
    // subtracted to reach the supposed owner.
    EXPECT_EQ(index.lookup(address + 4096, 0, true).owner_kind, OwnerKind::none);
    EXPECT_EQ(index.lookup(address + 4096 + 1, 2, true).owner_kind, OwnerKind::none);
    // 0x20 is smaller than offsets such as 64, so subtracting one of those would wrap around below
    // zero.
    EXPECT_EQ(index.lookup(0x20, 1, true).owner_kind, OwnerKind::none);
    VirtualFree(page, 0, MEM_RELEASE);
}

// An event named trevn_test.1 with the given number of options. Each option is an object of its
// own without a class word, so its blocks can be tied to the event only through the event's option
// list.
struct EventFixture {
    GameObjects memory;
    std::uint64_t event = 0;
    std::vector<std::uint64_t> options;

    explicit EventFixture(std::size_t option_count) {
        event = memory.object(2048, kClassWords[kEventClass]);
        memory.string(event + 32, "trevn_test.1");
        // The list holds 8-byte pointers. With no options its begin and end are null and the loop
        // below writes nothing.
        const std::uint64_t list = memory.array(event + layout::kEventOptions, option_count * 8);
        for (std::size_t i = 0; i < option_count; ++i) {
            options.push_back(memory.object(256));
            memory.put(list + i * 8, options.back());
        }
    }
};

TEST(OwnerIndex, AnOptionBlockLookedUpBeforeItsEventIsFoundAfterForgetUnowned) {
    EventFixture fixture(2);
    OwnerIndex index(all_classes());
    const std::uint64_t effect = fixture.options[1] + layout::kOptionEffect;
    // The option has no class word and its event has not been seen yet, so "no owner" is the
    // answer, and the index keeps it.
    EXPECT_EQ(index.lookup(effect, 1, true).owner_kind, OwnerKind::none);
    EXPECT_EQ(index.lookup(fixture.event + 64, 0, true).owner_kind, OwnerKind::event);
    // Remembered without owner until forgotten.
    EXPECT_EQ(index.lookup(effect, 1, true).owner_kind, OwnerKind::none);
    // Expanding the event registered the option's blocks, but the remembered "no owner" hides that
    // until it is dropped here.
    index.forget_unowned();
    const OwnerInfo& answer = index.lookup(effect, 1, false);
    EXPECT_EQ(answer.owner_kind, OwnerKind::event_option);
    // The owner is the option object while the name is its event's; options count from 1, so
    // options[1] answers 2.
    EXPECT_EQ(answer.owner, fixture.options[1]);
    EXPECT_EQ(answer.name, "trevn_test.1");
    EXPECT_EQ(answer.option, 2);
    EXPECT_EQ(answer.role, "effect");
    const OwnerInfo& trigger = index.lookup(fixture.options[0] + layout::kOptionTrigger, 0, true);
    EXPECT_EQ(trigger.option, 1);
    EXPECT_EQ(trigger.role, "trigger");
}

TEST(OwnerIndex, ModifierListsRegisterBothBlocksOfEach240ByteElement) {
    struct Case {
        std::size_t bytes;
        bool registered;
    };
    // A list counts only when its size is a whole, non-zero number of 240-byte elements, at most
    // 256 of them: 61440 bytes pass, 61680 are one element too many, and 250 is no multiple.
    const Case cases[] = {{240, true},        {480, true},  {256 * 240, true},
                          {257 * 240, false}, {250, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EventFixture fixture(0);
        const std::uint64_t begin = fixture.memory.array(
            fixture.event + layout::kEventMeanTime + layout::kModifierArray, c.bytes);
        OwnerIndex index(all_classes());
        index.lookup(fixture.event + 64, 0, true);
        // An empty list has no block to ask about; this case only shows that expanding an event
        // with a null list works.
        if (begin == 0) continue;
        // The second element's second block. It lies past the array when there is just one
        // element, so it is looked up only from 480 bytes on.
        const std::uint64_t second =
            begin + layout::kModifierElement + layout::kModifierSecondBlock;
        const OwnerInfo& first = index.lookup(begin, 0, false);
        EXPECT_EQ(first.owner_kind, c.registered ? OwnerKind::event : OwnerKind::none);
        if (c.registered) {
            EXPECT_EQ(first.role, "mean_time_to_happen");
            EXPECT_EQ(index.lookup(begin + layout::kModifierSecondBlock, 0, false).role,
                      "mean_time_to_happen");
            if (c.bytes >= 480) {
                EXPECT_EQ(index.lookup(second, 0, false).owner, fixture.event);
            }
        }
    }
}

TEST(OwnerIndex, AnEventOfMoreThan256OptionsRegistersNone) {
    // One option over the limit drops the whole list, not just the surplus: with 257 even the
    // first option is unknown.
    for (const std::size_t count : {std::size_t{256}, std::size_t{257}}) {
        EventFixture fixture(count);
        OwnerIndex index(all_classes());
        index.lookup(fixture.event + 64, 0, true);
        const OwnerInfo& answer =
            index.lookup(fixture.options[0] + layout::kOptionEffect, 1, false);
        EXPECT_EQ(answer.owner_kind, count == 256 ? OwnerKind::event_option : OwnerKind::none);
    }
}

TEST(OwnerIndex, FirstRegistrationOfABlockWins) {
    EventFixture fixture(2);
    // Both options share their effect block: it stays the first option's.
    const std::uint64_t list = fixture.memory.array(fixture.event + layout::kEventOptions, 16);
    fixture.memory.put(list, fixture.options[0]);
    fixture.memory.put(list + 8, fixture.options[0]);
    OwnerIndex index(all_classes());
    index.lookup(fixture.event + 64, 0, true);
    EXPECT_EQ(index.lookup(fixture.options[0] + layout::kOptionEffect, 1, false).option, 1);
}

TEST(OwnerIndex, ScriptedTriggerUsesAreNamedByEitherNameSource) {
    GameObjects memory;
    OwnerIndex index(all_classes());
    const std::uint64_t named = memory.object(256, kClassWords[kScriptedTriggerClass]);
    memory.string(named + 104, "is_rich");
    const std::uint64_t second = memory.object(256, kClassWords[kScriptedTriggerClass]);
    const std::uint64_t source = memory.object(64);
    memory.string(source + 16, "has_big_army");
    // The second name source: +168 points to an object with the name at +16, used here because the
    // string at +104 is still zeroed and so empty.
    memory.put(second + 168, source);
    const std::uint64_t nameless = memory.object(256, kClassWords[kScriptedTriggerClass]);

    const OwnerInfo& a = index.lookup(named + 1, 2, true);
    EXPECT_EQ(a.owner_kind, OwnerKind::scripted_trigger);
    EXPECT_EQ(a.name, "is_rich");
    EXPECT_EQ(a.role, "");
    EXPECT_EQ(index.lookup(second + 1, 2, true).name, "has_big_army");
    // With neither source filled in, the use gets no owner at all rather than an owner with an
    // empty name.
    EXPECT_EQ(index.lookup(nameless + 1, 2, true).owner_kind, OwnerKind::none);
    // Its own AND block: row 24, role trigger.
    const OwnerInfo& root = index.lookup(second, 0, true);
    EXPECT_EQ(root.owner_kind, OwnerKind::scripted_trigger);
    EXPECT_EQ(root.name, "has_big_army");
    EXPECT_EQ(root.role, "trigger");
}

TEST(OwnerIndex, ChurchAspectWalkRegistersAspectBlocksAndTheirChildren) {
    GameObjects memory;
    const std::uint64_t database = memory.object(64);
    const std::uint64_t list = memory.array(database + layout::kAspectDatabaseList, 16);
    const std::uint64_t aspect = memory.object(1024, kClassWords[kChurchAspectClass]);
    memory.string(aspect + 16, "aspect_of_tolerance");
    memory.put(list, aspect);
    memory.put(list + 8, memory.object(64, 0x1234));  // not an aspect
    const std::uint64_t children = memory.object(16);
    const std::uint64_t child = memory.object(64);
    memory.put(children, child);
    // Child blocks are stored as a pointer to an array of pointers plus a 32-bit count, not as
    // begin and end. The child has no class word and takes the role of the block that holds it.
    memory.put(aspect + layout::kChurchAspectPotential + layout::kChildArray, children);
    memory.put32(aspect + layout::kChurchAspectPotential + layout::kChildCount, 1);
    OwnerIndex index(all_classes());
    index.walk_church_aspects(database);
    const OwnerInfo& trigger = index.lookup(aspect + 520, 0, false);
    EXPECT_EQ(trigger.owner_kind, OwnerKind::church_aspect);
    EXPECT_EQ(trigger.name, "aspect_of_tolerance");
    EXPECT_EQ(trigger.role, "trigger");
    EXPECT_EQ(index.lookup(child, 0, false).role, "potential");
    OwnerClasses without = all_classes();
    // The walk recognises aspects by their class word, so without that word it registers nothing
    // from the same database.
    without[kChurchAspectClass] = 0;
    OwnerIndex none(without);
    none.walk_church_aspects(database);
    EXPECT_EQ(none.lookup(aspect + 520, 0, false).owner_kind, OwnerKind::none);
}

}  // namespace
}  // namespace script_profiler
