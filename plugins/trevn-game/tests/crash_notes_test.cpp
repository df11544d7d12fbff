/*
 * Checks the notes that write_crash_note derives from a crash record. Each test builds a Crash,
 * whose root, registers, fault and stack point at one another, changes what the test is about and
 * compares the text that note() returns. Two kinds of note are covered: a fault address near the
 * province array, turned into a province number, and an address of the idea loop, found in Rip, in
 * the captured frames or on the raw stack. The last test holds the writer to its capacity and to a
 * usable record.
 */
#include "crash_notes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace trevn_game {
namespace {

constexpr uint64_t kEntrySize = 0x2E10;
constexpr uint64_t kArray = 0x7F0000000000;  // never read: only the numbers count
constexpr uintptr_t kImageBase = 0x140000000;
constexpr uintptr_t kIdeaReturn = kImageBase + 0x1234;

const char* const kProvinceTail =
    "The game does not check the province IDs that script or a save gives it: a trigger or "
    "effect with province ";

// A root with a province vector of `entries` pointers and the array's address, a crashed
// thread's registers, its fault and its stack.
struct Crash {
    std::vector<uint8_t> root = std::vector<uint8_t>(0x2000);
    // The inputs get the address of this field, and the field holds the address of root, so the
    // writer follows two steps to reach the vector. Several pointers lead back into this object,
    // so a copied Crash would still refer to the original.
    uintptr_t root_global = 0;
    std::vector<uint64_t> pointers;
    CONTEXT context{};
    EXCEPTION_RECORD fault{};
    std::vector<uint64_t> stack = std::vector<uint64_t>(1024);
    std::vector<uint64_t> frames;
    TrevnCrashContext record{};
    CrashNoteInputs inputs;

    // The pointers stay null: a note has to come from the vector's length and the array address,
    // not from the entries themselves.
    explicit Crash(size_t entries) : pointers(entries) {
        root_global = reinterpret_cast<uintptr_t>(root.data());
        auto put = [&](size_t at, uint64_t value) { std::memcpy(root.data() + at, &value, 8); };
        put(0x1C90, reinterpret_cast<uint64_t>(pointers.data()));
        put(0x1C98, reinterpret_cast<uint64_t>(pointers.data() + pointers.size()));
        put(0x1CA8, kArray);
        inputs.provinces = {reinterpret_cast<uintptr_t>(&root_global), 0x1C90, 0x1C98, 3, 0x1CA8,
                            static_cast<uint32_t>(kEntrySize)};
        inputs.idea_return = kIdeaReturn;
        inputs.image_base = kImageBase;
        // Away from the idea loop's 0x1234, so a loop note appears only after a test changes Rip,
        // the frames or the stack.
        context.Rip = kImageBase + 0x9000;
        context.Rsp = reinterpret_cast<uint64_t>(stack.data());
        record.size = sizeof record;
        record.context = reinterpret_cast<const _CONTEXT*>(&context);
        record.stack_high = reinterpret_cast<uint64_t>(stack.data() + stack.size());
        record.exception = reinterpret_cast<const _EXCEPTION_RECORD*>(&fault);
        record.frames = frames.data();
    }
    // Fills the record as Windows does for an access violation: the first value is 0 for a read, 1
    // for a write and 8 for running code, the second is the address touched.
    void access_violation(uint64_t kind, uint64_t address) {
        fault.ExceptionCode = 0xC0000005;
        fault.NumberParameters = 2;
        fault.ExceptionInformation[0] = kind;
        fault.ExceptionInformation[1] = address;
    }
    std::string note(size_t capacity = 4096) {
        // Set again here because tests fill frames after construction, which can move the vector's
        // storage.
        record.frames = frames.empty() ? nullptr : frames.data();
        record.frame_count = frames.size();
        std::string buffer(capacity, '\0');
        const size_t written = write_crash_note(inputs, &record, buffer.data(), capacity);
        EXPECT_LE(written, capacity);
        buffer.resize(written);
        return buffer;
    }
};

TEST(CrashNotes, AWriteIntoTheSlotPastTheMapNamesThatProvince) {
    Crash crash(6);  // the dummy entry and provinces 1 to 5
    // With 0 here the loop notes must stay out, although every word of this stack is 0 too.
    crash.inputs.idea_return = 0;
    // Six entries have indices 0 to 5, so 6 is the first slot past the end. 6 * 0x2E10 is 0x11460,
    // and 0x40 more gives the 0x114A0 in the expected text.
    crash.access_violation(1, kArray + 6 * kEntrySize + 0x40);
    EXPECT_EQ(crash.note(),
              "The game wrote to 0x7F00000114A0, where the entry of province 6 would be (0x40 "
              "into it), but this map has provinces 1 to 5.\n" +
                  std::string(kProvinceTail) +
                  "6 (such as owns = 6) most likely caused this crash, and the owners of script, "
                  "if listed, say where it ran (trevn#426).\n");
}

TEST(CrashNotes, OnlyFaultsNearTheArrayNameAProvince) {
    struct Case {
        const char* name;
        uint64_t kind;
        uint64_t address;
        const char* start;  // empty: no note
    };
    // The index must round down, not toward zero: 0x10 below the array is entry -1, at 0x2E10 -
    // 0x10 = 0x2E00 into it.
    const Case cases[] = {
        {"a read below the array", 0, kArray - 0x10,
         "The game read 0x7EFFFFFFFFF0, where the entry of province -1 would be (0x2E00 into "
         "it)"},
        {"code run past the array", 8, kArray + 7 * kEntrySize,
         "The game ran code at 0x7F0000014270, where the entry of province 7 would be (0x0 into"},
        {"inside the map", 1, kArray + 3 * kEntrySize, ""},
        {"65,536 entries past", 1, kArray + (6 + 65536) * kEntrySize, ""},
        {"far below", 0, kArray - 65537 * kEntrySize, ""},
    };
    for (const Case& c : cases) {
        Crash crash(6);
        crash.inputs.idea_return = 0;
        crash.access_violation(c.kind, c.address);
        // Only the start is compared, and an empty start matches whatever note comes back, so the
        // cases without a note need the full comparison below.
        EXPECT_EQ(crash.note().substr(0, std::string(c.start).size()), c.start) << c.name;
        if (c.start[0] == '\0') {
            EXPECT_EQ(crash.note(), "") << c.name;
        }
    }
    Crash one(1);  // a map of the dummy entry alone is no map
    one.inputs.idea_return = 0;
    one.access_violation(1, kArray + kEntrySize);
    EXPECT_EQ(one.note(), "");
}

TEST(CrashNotes, TheIdeaLoopIsFoundWhereTheCrashIs) {
    const std::string tail =
        "A save with more ideas taken in an idea group than the group has makes that loop read "
        "ideas past the group's end, and the game does not check that count when it loads a save "
        "(active_idea_groups, trevn#426).\n";
    Crash in_loop(6);
    // A near call with a 32-bit offset is 5 bytes long, so a call that returns to kIdeaReturn
    // would begin here.
    in_loop.context.Rip = kIdeaReturn - 5;
    EXPECT_EQ(in_loop.note(),
              "The crash is in the loop that adds up a country's idea modifiers (eu4.exe+0x1234, "
              "CalcTechAndIdeaModifiers).\n" +
                  tail);

    Crash called(6);
    called.frames = {kImageBase + 0x50, kIdeaReturn};
    EXPECT_EQ(called.note(),
              "The crashed call came from the loop that adds up a country's idea modifiers "
              "(eu4.exe+0x1234, CalcTechAndIdeaModifiers).\n" +
                  tail);
    called.frames = {kImageBase + 0x50};
    EXPECT_EQ(called.note(), "");  // captured frames without the loop: no stack scan

    Crash scanned(6);
    scanned.record.size = 32;  // no captured frames
    // Word 700 lies 5,600 bytes above Rsp, within the 8,192 bytes up to stack_high. Such a word
    // may be stale, hence the more careful wording of the expected note.
    scanned.stack[700] = kIdeaReturn;
    EXPECT_EQ(scanned.note(),
              "The stack holds a return address of the loop that adds up a country's idea "
              "modifiers (eu4.exe+0x1234, CalcTechAndIdeaModifiers), maybe left over from an "
              "earlier call.\n" +
                  tail);
}

TEST(CrashNotes, TheNoteKeepsToItsCapacityAndNeedsARecord) {
    Crash crash(6);
    crash.context.Rip = kIdeaReturn - 1;
    crash.access_violation(1, kArray + 6 * kEntrySize + 0x40);
    const std::string full = crash.note();
    ASSERT_GT(full.size(), 100u);
    // A note that does not fit is cut at the capacity, not dropped.
    EXPECT_EQ(crash.note(10), full.substr(0, 10));
    EXPECT_EQ(crash.note(0), "");
    char buffer[16] = {};
    EXPECT_EQ(write_crash_note(crash.inputs, nullptr, buffer, sizeof buffer), 0u);
    // Too short to be used, while the stack scan test still gets a note with a size of 32.
    crash.record.size = 24;
    EXPECT_EQ(write_crash_note(crash.inputs, &crash.record, buffer, sizeof buffer), 0u);
    // Large enough again, so that the null context is what causes the 0.
    crash.record.size = 56;
    crash.record.context = nullptr;
    EXPECT_EQ(write_crash_note(crash.inputs, &crash.record, buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace trevn_game
