#pragma once
// The plugin's hook registry: placements of hook objects against change groups. Placements
// hold the group lock shared, the steps of a change group (begin, commit, cancel) hold it
// exclusively, so that a hook is never placed half inside a group that is just ending. The
// lists of the hooks placed inside each open group are guarded by a mutex of their own,
// never held while the loader is called; when both are taken, the group lock comes first.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "trevn/trevn.h"

namespace trevn {

// The change value of a hook object while a placement runs: the address of an object of the
// SDK, so it is never a change id.
uint64_t busy_change_value() noexcept;

// Marks a hook object busy for one placement and frees it again unless the placement was
// recorded.
class HookBusyGuard {
public:
    explicit HookBusyGuard(std::atomic<uint64_t>& change) : change_(change) {}
    HookBusyGuard(const HookBusyGuard&) = delete;
    HookBusyGuard& operator=(const HookBusyGuard&) = delete;
    ~HookBusyGuard() {
        if (!recorded_) change_.store(0);
    }

    std::atomic<uint64_t>& change() const { return change_; }
    void mark_recorded() { recorded_ = true; }

private:
    std::atomic<uint64_t>& change_;
    bool recorded_ = false;
};

// A slim reader/writer lock, usable with std::shared_lock and std::unique_lock.
class GroupLock {
public:
    void lock() { AcquireSRWLockExclusive(&srw_); }
    void unlock() { ReleaseSRWLockExclusive(&srw_); }
    void lock_shared() { AcquireSRWLockShared(&srw_); }
    void unlock_shared() { ReleaseSRWLockShared(&srw_); }

private:
    SRWLOCK srw_ = SRWLOCK_INIT;
};

class HookRegistry {
public:
    GroupLock& group_lock() { return lock_; }

    // Records a finished placement: the id goes into the hook object, and into the list of
    // the handle's open group when there is one. A list that cannot grow is left as it is.
    void add(HookBusyGuard& guard, uint64_t id, TrevnPlugin* handle) noexcept;
    // Opens the list of the handle's group; may throw when memory runs out.
    void begin(TrevnPlugin* handle);
    // Closes the handle's list. When the group was dropped, its hooks that still hold the id
    // they were listed with become free again: the loader never applied their changes.
    void end(TrevnPlugin* handle, bool dropped) noexcept;
    // Takes a hook object out of every list.
    void forget(const std::atomic<uint64_t>* change) noexcept;

private:
    struct Listed {
        std::atomic<uint64_t>* change;
        uint64_t id;
    };
    struct GroupList {
        TrevnPlugin* handle;
        std::vector<Listed> hooks;
    };

    GroupLock lock_;
    std::mutex mutex_;
    std::vector<GroupList> lists_;  // under mutex_
};

// The registry of this plugin DLL, made on first use and never freed (hook objects are
// statics whose destructors may run after any other static's).
HookRegistry& hook_registry();
// HookRegistry::forget when a group is open: without one no hook is listed, and a hook
// destroyed at process exit does not wait for a mutex that an ended thread may hold.
void forget_listed_hook(const std::atomic<uint64_t>* change) noexcept;

}  // namespace trevn
