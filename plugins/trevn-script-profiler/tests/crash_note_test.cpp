// The crash note over synthetic stacks: arrays of values standing for the crashed thread's
// stack, pointing to owner objects built in test memory.
#include "crash_note.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "game_objects.h"

namespace script_profiler {
namespace {

using test::GameObjects;
using test::kClassWords;

// The start of each complete note these tests expect; a change to the heading's wording has to be
// made here too.
constexpr const char* kHeading =
    "Owners of script found on the crashed thread's stack, innermost first (a scan of the "
    "stack: an entry may be left from an earlier call):\n";

// Gives each test a fake stack of 64 eight-byte slots and a store for the owner objects its slots
// point to. A test builds objects, puts their addresses into slots and compares the text that
// note() returns.
class CrashNote : public ::testing::Test {
protected:
    void SetUp() override {
        OwnerClasses classes;
        // Registers the same class words the test objects are built with, so that the scan can
        // recognise them.
        for (std::size_t i = 0; i < kOwnerClassCount; ++i) classes[i] = kClassWords[i];
        set_crash_note_facts(classes, 0, 0);
        // Zeroes the slots so that only those a test fills can lead to an owner.
        stack.assign(64, 0);
    }
    // Runs stack_note over the whole fake stack. The buffer is 16 bytes longer than the capacity
    // passed on, and those bytes must still be '#' afterwards, which catches a write past the end.
    // With the default deadline of 0 the scan runs to its end.
    std::string note(std::size_t capacity = 4096, std::uint64_t deadline = 0) {
        std::string buffer(capacity + 16, '#');
        const auto begin = reinterpret_cast<std::uint64_t>(stack.data());
        const std::size_t n =
            stack_note(begin, begin + stack.size() * 8, buffer.data(), capacity, deadline);
        EXPECT_LE(n, capacity);
        EXPECT_EQ(buffer.substr(capacity), std::string(16, '#'));
        return buffer.substr(0, n);
    }
    GameObjects memory;
    std::vector<std::uint64_t> stack;
};

TEST_F(CrashNote, ContextWithoutRoomOrRegistersGivesNothing) {
    char buffer[64];
    TrevnCrashContext context{};
    // The registers are set here, so the size alone must cause the refusal; the next case has a
    // larger size and lacks only the registers.
    context.size = 31;
    CONTEXT registers{};
    context.context = reinterpret_cast<const _CONTEXT*>(&registers);
    EXPECT_EQ(crash_note(nullptr, &context, buffer, sizeof buffer), 0u);
    context.size = 56;
    context.context = nullptr;
    EXPECT_EQ(crash_note(nullptr, &context, buffer, sizeof buffer), 0u);
    EXPECT_EQ(crash_note(nullptr, nullptr, buffer, sizeof buffer), 0u);
}

TEST_F(CrashNote, AStackWithoutScriptSaysNoneFound) {
    // One value that is no address of an object, and below it one that points to readable memory
    // holding no owner.
    stack[3] = 12345;
    stack[4] = reinterpret_cast<std::uint64_t>(&stack[1]);  // into the stack itself
    EXPECT_EQ(note(), std::string(kHeading) + "none found\n");
}

// Owners are listed by the first slot that reaches them, and one reached again gets its further
// roles on the same line. The decision is met in slot 7 without a role and in slot 9 through its
// allow block, which makes the single line "decision a_long_decision_name_here: allow".
TEST_F(CrashNote, EventBlocksOptionsAndOwnersReachedTwice) {
    const std::uint64_t event = memory.object(2048, kClassWords[kEventClass]);
    memory.string(event + 32, "trevn_test.1");
    // Room for two eight-byte option pointers. Options are numbered from 1, so the pointer at
    // offset 8 is option 2.
    const std::uint64_t options = memory.array(event + layout::kEventOptions, 16);
    const std::uint64_t second = memory.object(256);
    memory.put(options, memory.object(256));
    memory.put(options + 8, second);
    const std::uint64_t decision = memory.object(1024, kClassWords[kDecisionClass]);
    memory.string(decision + 16, "a_long_decision_name_here");
    // Gets no name string, which is what "(no name)" in the expected text stands for.
    const std::uint64_t mission = memory.object(1024, kClassWords[kMissionClass]);

    stack[2] = event + 384;                     // the immediate block
    stack[5] = second + layout::kOptionEffect;  // option 2's effect
    stack[7] = decision;                        // the object itself ...
    stack[9] = decision + 168;                  // ... and its allow block
    stack[11] = mission + 112;
    EXPECT_EQ(note(), std::string(kHeading) +
                          "event trevn_test.1: immediate; option 2 effect\n"
                          "decision a_long_decision_name_here: allow\n"
                          "mission (no name): trigger\n");
    // Without a role the option follows the name directly.
    stack[2] = event;
    EXPECT_NE(note().find("\nevent trevn_test.1: option 2 effect\ndecision"), std::string::npos);
}

TEST_F(CrashNote, NoNinthOwnerAndNeverPastTheCapacity) {
    // Nine different events in nine slots: ev.0 to ev.7 are reported, ev.8 is one too many.
    for (int i = 0; i < 9; ++i) {
        const std::uint64_t event = memory.object(2048, kClassWords[kEventClass]);
        memory.string(event + 32, "ev." + std::to_string(i));
        stack[i] = event + 64;
    }
    const std::string full = note();
    EXPECT_NE(full.find("event ev.7: trigger\n"), std::string::npos);
    EXPECT_EQ(full.find("ev.8"), std::string::npos);
    // A shorter note must be an exact prefix of the full one. The heading has 136 characters, so 1
    // and 40 cut inside it, and 150 cuts 14 characters into the first owner's line.
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{40}, std::size_t{150}}) {
        EXPECT_EQ(note(capacity), full.substr(0, capacity));
    }
}

// A scan still running when its 2 s have passed stops and says so with what it found.
TEST_F(CrashNote, AScanPastItsTimeStopsAndSaysSo) {
    const std::uint64_t event = memory.object(2048, kClassWords[kEventClass]);
    memory.string(event + 32, "trevn_test.1");
    stack[2] = event + 384;
    // A deadline of 1 has long passed, so the scan stops before it reaches the event in slot 2 and
    // still closes with "none found".
    EXPECT_EQ(note(4096, 1), std::string(kHeading) +
                                 "(the scan stopped after 2 s; what it found by then)\n"
                                 "none found\n");
    // The same stack without a deadline yields the event, so the time limit alone made the
    // difference above.
    EXPECT_EQ(note(), std::string(kHeading) + "event trevn_test.1: immediate\n");
}

}  // namespace
}  // namespace script_profiler
