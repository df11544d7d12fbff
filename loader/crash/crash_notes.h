#pragma once
// Crash notes: up to four plugins register a provider that adds lines of its own to a crash
// report. Providers are registered from any thread under a lock; the crash helper thread
// reads them without it (the crashed thread may hold it), trusting a slot only when its
// version was even and unchanged around the read.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "loader/crash/crash_report.h"
#include "trevn/trevn.h"

namespace trevn {

struct LoadedPlugin;
struct CrashRequest;

inline constexpr size_t kCrashNoteSlots = 4;
inline constexpr size_t kCrashNoteCapacity = 4096;

class CrashNoteSlots {
public:
    constexpr CrashNoteSlots() = default;
    CrashNoteSlots(const CrashNoteSlots&) = delete;
    CrashNoteSlots& operator=(const CrashNoteSlots&) = delete;

    // Registers, replaces or (with a null callback) clears the provider of the plugin whose
    // runtime record is `key`; takes the lock. A slot once given to a plugin stays its own.
    // False when a new provider finds every slot taken.
    bool set(const LoadedPlugin* key, TrevnCrashNoteFn callback, void* user);

    // One slot as the crash helper thread sees it, without the lock.
    struct Reading {
        const LoadedPlugin* key = nullptr;
        TrevnCrashNoteFn callback = nullptr;
        void* user = nullptr;
    };
    // False when no consistent reading came in three tries (a writer was busy).
    bool read(size_t index, Reading& out) const;

private:
    struct Slot {
        std::atomic<const LoadedPlugin*> key{nullptr};
        std::atomic<uint32_t> version{0};  // odd while the slot is written
        std::atomic<TrevnCrashNoteFn> callback{nullptr};
        std::atomic<void*> user{nullptr};
    };
    SRWLOCK lock_ = SRWLOCK_INIT;
    Slot slots_[kCrashNoteSlots];
};

// The provider of the plugin behind the handle, in the process's slots. False for a null
// handle, a handle without a runtime record, or when all four slots are taken.
bool set_crash_note(TrevnPlugin* plugin, TrevnCrashNoteFn callback, void* user);

// Calls each registered provider of a loaded (or still loading) plugin under a guard and
// fills `notes` (room for four) with what they wrote, made valid UTF-8; answers how many.
// `collecting` holds the calling thread's id meanwhile, so that faults of providers are not
// taken for crashes of the game. The texts live in static buffers until the next collection.
size_t collect_crash_notes(const CrashNoteSlots& slots, const CrashRequest& request,
                           std::atomic<DWORD>& collecting, CrashNote* notes);

}  // namespace trevn
