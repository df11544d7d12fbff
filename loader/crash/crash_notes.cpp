/*
 * Keeps one crash note provider per plugin and, when a report is made, calls them to fill the
 * report's notes. Registration goes through set_crash_note into CrashNoteSlots::set, which writes
 * under a lock and brackets the write with version changes; collect_crash_notes reads the slots
 * without that lock. It takes its frames from report_frames(), so the stack walk has to come
 * first. Frames and note texts lie in static arrays, so one collection may run at a time.
 */
#include "loader/crash/crash_notes.h"

#include <cstring>

#include "loader/crash/crash_capture.h"
#include "loader/crash/utf8_repair.h"
#include "loader/guarded_call.h"
#include "loader/plugin_manager.h"

namespace trevn {
namespace {

constexpr int kReadTries = 3;

char g_note_buffers[kCrashNoteSlots][kCrashNoteCapacity];
uint64_t g_note_frames[kMaxCrashFrames];

// Bundles a provider's arguments and result, because call_guarded passes on a single pointer.
struct ProviderCall {
    TrevnCrashNoteFn callback;
    void* user;
    const TrevnCrashContext* crash;
    char* buffer;
    size_t answer;
};

void call_provider(void* argument) {
    auto* call = static_cast<ProviderCall*>(argument);
    call->answer = call->callback(call->user, call->crash, call->buffer, kCrashNoteCapacity);
}

// The bytes up to and including the last LF: a provider that faulted keeps its full lines.
size_t through_last_line(const char* buffer) {
    for (size_t at = kCrashNoteCapacity; at > 0; --at) {
        if (buffer[at - 1] == '\n') return at;
    }
    return 0;
}

}  // namespace

// Looks for the plugin's own slot first, so registering again replaces instead of taking a second
// one. Clearing stores a null callback but leaves the key, which keeps the slot reserved for that
// plugin.
bool CrashNoteSlots::set(const LoadedPlugin* key, TrevnCrashNoteFn callback, void* user) {
    AcquireSRWLockExclusive(&lock_);
    Slot* slot = nullptr;
    for (Slot& candidate : slots_) {
        if (candidate.key.load(std::memory_order_relaxed) == key) slot = &candidate;
    }
    if (slot == nullptr) {
        if (callback == nullptr) {
            ReleaseSRWLockExclusive(&lock_);
            return true;  // nothing to clear
        }
        for (Slot& candidate : slots_) {
            if (candidate.key.load(std::memory_order_relaxed) == nullptr) {
                slot = &candidate;
                break;
            }
        }
        if (slot == nullptr) {
            ReleaseSRWLockExclusive(&lock_);
            return false;
        }
    }
    // The version is odd while the slot changes; a reader that sees it odd, or sees it change,
    // does not trust what it read.
    const uint32_t version = slot->version.load(std::memory_order_relaxed);
    // Goes 4, 5, 6 over one change: 5 marks the write in progress, 6 ends it. The release fence
    // keeps the field writes from becoming visible ahead of the odd version, and the release store
    // below keeps them from trailing the even one.
    slot->version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot->key.store(key, std::memory_order_relaxed);
    slot->callback.store(callback, std::memory_order_relaxed);
    slot->user.store(user, std::memory_order_relaxed);
    slot->version.store(version + 2, std::memory_order_release);
    ReleaseSRWLockExclusive(&lock_);
    return true;
}

bool CrashNoteSlots::read(size_t index, Reading& out) const {
    const Slot& slot = slots_[index];
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        const uint32_t before = slot.version.load(std::memory_order_acquire);
        // An odd version means a writer is inside. The attempt is used up rather than waited out,
        // since the writer may be the crashed thread and never finish.
        if ((before & 1) != 0) continue;
        Reading reading;
        reading.key = slot.key.load(std::memory_order_relaxed);
        reading.callback = slot.callback.load(std::memory_order_relaxed);
        reading.user = slot.user.load(std::memory_order_relaxed);
        // Keeps the second look at the version from moving ahead of the field reads; otherwise a
        // change during them could go unseen.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.version.load(std::memory_order_relaxed) != before) continue;
        out = reading;
        return true;
    }
    return false;
}

bool set_crash_note(TrevnPlugin* plugin, TrevnCrashNoteFn callback, void* user) {
    if (plugin == nullptr || plugin->record == nullptr) return false;
    return crash_capture().notes.set(plugin->record, callback, user);
}

size_t collect_crash_notes(const CrashNoteSlots& slots, const CrashRequest& request,
                           std::atomic<DWORD>& collecting, CrashNote* notes) {
    // The addresses the report's stack walk found, as far as they are more than guesses.
    const ReportFrames& walked = report_frames();
    // Stops at the first scanned frame, so nothing after it is passed on, whatever its source.
    size_t frame_count = 0;
    while (frame_count < walked.count && frame_count < kMaxCrashFrames &&
           walked.frames[frame_count].source != kSourceScan) {
        g_note_frames[frame_count] = walked.frames[frame_count].address;
        ++frame_count;
    }
    TrevnCrashContext crash{};
    crash.size = sizeof crash;
    crash.context = request.pointers.ContextRecord;
    crash.stack_low = request.stack_low;
    crash.stack_high = request.stack_high;
    crash.exception = request.pointers.ExceptionRecord;
    crash.frames = g_note_frames;
    crash.frame_count = frame_count;

    // From here on screen_exception ignores faults of this thread.
    collecting.exchange(GetCurrentThreadId());
    size_t kept = 0;
    for (size_t index = 0; index < kCrashNoteSlots; ++index) {
        CrashNoteSlots::Reading slot;
        if (!slots.read(index, slot)) continue;
        if (slot.callback == nullptr || slot.key == nullptr) continue;
        // A plugin whose load has not finished is still asked.
        const PluginOutcome* outcome = slot.key->outcome();
        if (outcome != nullptr && outcome->state != PluginState::loaded) continue;

        // Indexed by notes kept, not by slot, so the notes come out without gaps.
        char* buffer = g_note_buffers[kept];
        std::memset(buffer, 0, kCrashNoteCapacity);
        CrashNote& note = notes[kept];
        note = CrashNote{};
        // Points into the plugin's manifest and is not copied, so the record must outlive the
        // report.
        note.plugin = slot.key->manifest.id.c_str();
        ProviderCall call{slot.callback, slot.user, &crash, buffer, 0};
        uint32_t code = 0;
        if (!call_guarded(call_provider, &call, &code)) {
            note.failed = true;
            note.code = code;
            note.length = through_last_line(buffer);
        } else {
            // The answer is the provider's claim and may exceed the buffer: 5000 becomes 4096.
            note.length = call.answer < kCrashNoteCapacity ? call.answer : kCrashNoteCapacity;
            if (note.length == 0) continue;  // the buffer goes to the next note
        }
        // A cut at the capacity can split a character, and a provider may write any bytes; the
        // report needs valid UTF-8.
        repair_utf8(buffer, note.length);
        note.text = buffer;
        ++kept;
    }
    collecting.exchange(0);
    return kept;
}

}  // namespace trevn
