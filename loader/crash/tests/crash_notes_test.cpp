/*
 * Checks the path of a plugin's crash note, from the slot that holds its provider to the text kept
 * from it. The first test registers through set_crash_note, which fills the process-wide slots of
 * crash_capture(), and then reads those slots back. The collection tests fill slots of their own
 * and hand them to collect_crash_notes, which calls the small providers defined here, some of
 * which fault on purpose. The tests share report_frames(), the walked stack that providers are
 * shown, so a collection test sets its count before collecting.
 */
#include "loader/crash/crash_notes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loader/crash/crash_capture.h"
#include "loader/crash/tests/crash_world.h"
#include "loader/plugin_manager.h"

namespace trevn {
namespace {

// Plugins as crash notes know them: a runtime record behind a handle. Slots keep their
// plugin's record for the life of the process, so these live as long.
struct NotePlugins {
    // The handles point into records of the same object, so a NotePlugins must stay where it was
    // constructed: a copy's handles would still point at the first one's records.
    LoadedPlugin records[5];
    TrevnPlugin handles[5];
    NotePlugins() {
        for (int i = 0; i < 5; ++i) {
            records[i].manifest.id = "plugin-" + std::to_string(i + 1);
            handles[i].record = &records[i];
            handles[i].id = records[i].manifest.id;
        }
    }
};

// Allocated once and never deleted, so no destructor at process exit takes the records away while
// the global slots still point at them.
NotePlugins& note_plugins() {
    static NotePlugins* plugins = new NotePlugins();
    return *plugins;
}

// Writes no terminating zero: the returned length alone says how much of the buffer is text.
size_t says_hello(void*, const TrevnCrashContext*, char* buffer, size_t) {
    std::memcpy(buffer, "hello\n", 6);
    return 6;
}

TEST(SetCrashNote, GivesFourPluginsASlotEachAndKeepsItTheirs) {
    NotePlugins& plugins = note_plugins();
    // A handle without a record is refused just like a null handle, because the record is the key
    // a slot is kept under.
    TrevnPlugin orphan;
    EXPECT_FALSE(set_crash_note(nullptr, says_hello, nullptr));
    EXPECT_FALSE(set_crash_note(&orphan, says_hello, nullptr));
    // Clearing a provider that was never set takes no slot.
    EXPECT_TRUE(set_crash_note(&plugins.handles[4], nullptr, nullptr));

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(set_crash_note(&plugins.handles[i], says_hello, nullptr));
    EXPECT_FALSE(set_crash_note(&plugins.handles[4], says_hello, nullptr));
    // Replacing takes no new slot.
    EXPECT_TRUE(set_crash_note(&plugins.handles[0], says_hello, &plugins));
    // A cleared slot stays its plugin's: the fifth is still refused, the owner sets it again.
    EXPECT_TRUE(set_crash_note(&plugins.handles[1], nullptr, nullptr));
    EXPECT_FALSE(set_crash_note(&plugins.handles[4], says_hello, nullptr));
    EXPECT_TRUE(set_crash_note(&plugins.handles[1], says_hello, nullptr));

    // Slots are read back in the order in which the plugins first took them. The second plugin,
    // cleared and set again in between, is still at index 1.
    const CrashNoteSlots& slots = crash_capture().notes;
    std::vector<const LoadedPlugin*> keys;
    for (size_t i = 0; i < kCrashNoteSlots; ++i) {
        CrashNoteSlots::Reading reading;
        ASSERT_TRUE(slots.read(i, reading));
        keys.push_back(reading.key);
        EXPECT_EQ(reading.callback, says_hello);
    }
    EXPECT_EQ(keys, (std::vector<const LoadedPlugin*>{&plugins.records[0], &plugins.records[1],
                                                      &plugins.records[2], &plugins.records[3]}));
}

// What the providers of the collection test saw.
struct Seen {
    TrevnCrashContext crash{};
    std::vector<uint64_t> frames;
    bool on_collecting_thread = false;
    const std::atomic<DWORD>* collecting = nullptr;
};

// Copies what it was shown before it faults, so the test can look at it afterwards. The return is
// not reached, so the collector gets no length for the three bytes written; it keeps "a" and its
// line end and drops the unfinished "b".
size_t writes_then_faults(void* user, const TrevnCrashContext* crash, char* buffer, size_t) {
    auto* seen = static_cast<Seen*>(user);
    seen->crash = *crash;
    seen->frames.assign(crash->frames, crash->frames + crash->frame_count);
    seen->on_collecting_thread = seen->collecting->load() == GetCurrentThreadId();
    std::memcpy(buffer, "a\nb", 3);
    test::deliberate_fault();
    return 3;
}

// The returned length decides, not the buffer: one byte is written, yet no note comes of it.
size_t writes_nothing(void*, const TrevnCrashContext*, char* buffer, size_t) {
    buffer[0] = 'x';
    return 0;
}

// 0xC0 can't start any valid UTF-8 sequence, so it is replaced by a question mark, while the 0x41
// after it is kept as "A".
size_t writes_bad_utf8(void*, const TrevnCrashContext*, char* buffer, size_t) {
    buffer[0] = static_cast<char>(0xC0);
    buffer[1] = 0x41;
    return 2;
}

size_t claims_too_much(void*, const TrevnCrashContext*, char* buffer, size_t capacity) {
    std::memset(buffer, 'x', capacity);
    return capacity + 1000;
}

size_t faults_at_once(void*, const TrevnCrashContext*, char*, size_t) {
    test::deliberate_fault();
    return 0;
}

// Four providers give two notes: one returns nothing, and the plugin whose outcome is failed adds
// none although its provider would write a line.
TEST(CollectCrashNotes, KeepsWhatEachProviderWroteUnderItsGuard) {
    LoadedPlugin faulting, silent, bad_utf8, failed;
    faulting.manifest.id = "faulting";
    silent.manifest.id = "silent";
    bad_utf8.manifest.id = "bad-utf8";
    failed.manifest.id = "failed";
    PluginOutcome outcome;
    outcome.state = PluginState::loaded;
    faulting.set_outcome(outcome);
    outcome.state = PluginState::failed;
    failed.set_outcome(outcome);
    // bad_utf8 has no outcome yet: a plugin still loading is asked too.

    CrashNoteSlots slots;
    Seen seen;
    // Holds the id of the collecting thread while a provider runs and 0 otherwise, so it is
    // checked from inside a provider and again after the call.
    std::atomic<DWORD> collecting{0};
    seen.collecting = &collecting;
    ASSERT_TRUE(slots.set(&faulting, writes_then_faults, &seen));
    ASSERT_TRUE(slots.set(&silent, writes_nothing, nullptr));
    ASSERT_TRUE(slots.set(&bad_utf8, writes_bad_utf8, nullptr));
    ASSERT_TRUE(slots.set(&failed, says_hello, nullptr));

    ReportFrames& walked = report_frames();
    walked.count = 3;
    walked.frames[0].address = 0x10;
    walked.frames[0].source = kSourceContext;
    walked.frames[1].address = 0x20;
    walked.frames[1].source = kSourceUnwind;
    walked.frames[2].address = 0x30;
    walked.frames[2].source = kSourceScan;
    EXCEPTION_RECORD record{};
    CONTEXT context{};
    CrashRequest request;
    request.pointers = {&record, &context};
    request.stack_low = 0x1000;
    request.stack_high = 0x2000;

    CrashNote notes[kCrashNoteSlots];
    ASSERT_EQ(collect_crash_notes(slots, request, collecting, notes), 2u);
    EXPECT_EQ(collecting.load(), 0u);

    EXPECT_STREQ(notes[0].plugin, "faulting");
    EXPECT_EQ(std::string(notes[0].text, notes[0].length), "a\n");
    EXPECT_TRUE(notes[0].failed);
    EXPECT_EQ(notes[0].code, 0xC0000005u);
    // The silent provider's buffer went to the next note.
    EXPECT_STREQ(notes[1].plugin, "bad-utf8");
    EXPECT_EQ(std::string(notes[1].text, notes[1].length), "?A");
    EXPECT_FALSE(notes[1].failed);

    // Written as a number and not as a sizeof, so a change in the size that providers are told
    // fails here.
    EXPECT_EQ(seen.crash.size, 56u);
    EXPECT_EQ(seen.crash.context, &context);
    EXPECT_EQ(seen.crash.exception, &record);
    EXPECT_EQ(seen.crash.stack_low, 0x1000u);
    EXPECT_EQ(seen.crash.stack_high, 0x2000u);
    // The frames up to the first one found by scanning.
    EXPECT_EQ(seen.frames, (std::vector<uint64_t>{0x10, 0x20}));
    EXPECT_TRUE(seen.on_collecting_thread);
}

TEST(CollectCrashNotes, CutsLongNotesAndKeepsAFailureWithoutALine) {
    LoadedPlugin talkative, crashing;
    talkative.manifest.id = "talkative";
    crashing.manifest.id = "crashing";
    CrashNoteSlots slots;
    ASSERT_TRUE(slots.set(&talkative, claims_too_much, nullptr));
    ASSERT_TRUE(slots.set(&crashing, faults_at_once, nullptr));
    // The frames are shared by the whole process; without this the test could start with frames
    // left by an earlier one.
    report_frames().count = 0;
    CrashRequest request;
    std::atomic<DWORD> collecting{0};
    CrashNote notes[kCrashNoteSlots];
    ASSERT_EQ(collect_crash_notes(slots, request, collecting, notes), 2u);
    // The claimed length is cut to the capacity. The text has no line end and is still kept whole,
    // since only a provider that faulted loses its unfinished last line.
    EXPECT_EQ(notes[0].length, kCrashNoteCapacity);
    EXPECT_EQ(std::string(notes[0].text, notes[0].length), std::string(kCrashNoteCapacity, 'x'));
    EXPECT_TRUE(notes[1].failed);
    EXPECT_EQ(notes[1].length, 0u);
}

}  // namespace
}  // namespace trevn
