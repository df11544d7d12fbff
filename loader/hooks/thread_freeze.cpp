#include "loader/hooks/thread_freeze.h"

#include <tlhelp32.h>

namespace trevn::hooks {
namespace {

// Owner of a Toolhelp snapshot handle.
struct Snapshot {
    HANDLE handle = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    ~Snapshot() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
};

size_t count_own_threads() {
    Snapshot snapshot;
    if (!snapshot.valid()) return 0;
    const DWORD process = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    size_t count = 0;
    for (BOOL more = Thread32First(snapshot.handle, &entry); more;
         more = Thread32Next(snapshot.handle, &entry)) {
        if (entry.th32OwnerProcessID == process) ++count;
    }
    return count;
}

}  // namespace

FrozenThreads::FrozenThreads() {
    // The handle list is sized before any thread stops; a list that turns out too small
    // (threads started in between) releases everything and tries again with more room.
    size_t capacity = count_own_threads() + 16;
    while (!freeze(capacity)) capacity *= 2;
}

FrozenThreads::~FrozenThreads() {
    release();
}

bool FrozenThreads::freeze(size_t capacity) {
    threads_.clear();
    threads_.reserve(capacity);
    Snapshot snapshot;
    if (!snapshot.valid()) return true;
    const DWORD process = GetCurrentProcessId();
    const DWORD self = GetCurrentThreadId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot.handle, &entry); more;
         more = Thread32Next(snapshot.handle, &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
        if (threads_.size() == threads_.capacity()) {
            release();
            return false;
        }
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT |
                                       THREAD_QUERY_INFORMATION,
                                   FALSE, entry.th32ThreadID);
        if (thread == nullptr) continue;
        if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
            CloseHandle(thread);
            continue;
        }
        threads_.push_back(thread);
    }
    return true;
}

void FrozenThreads::release() {
    for (HANDLE thread : threads_) {
        ResumeThread(thread);
        CloseHandle(thread);
    }
    threads_.clear();
}

}  // namespace trevn::hooks
