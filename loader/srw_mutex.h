#pragma once
// The lock of state that the crash path also reads (the log, the change registry).
#include <windows.h>

namespace trevn {

// A non-recursive lock on a slim reader/writer lock. Unlike std::mutex it never allocates,
// and trying it is defined on every thread: the thread that holds it is answered false like
// any other, so code running on a crashed thread that may hold it (crash capture, exception
// guards) can still try it instead of waiting for itself.
struct SrwMutex {
    SRWLOCK srw = SRWLOCK_INIT;
    void lock() { AcquireSRWLockExclusive(&srw); }
    void unlock() { ReleaseSRWLockExclusive(&srw); }
    bool try_lock() { return TryAcquireSRWLockExclusive(&srw) != 0; }
};

}  // namespace trevn
