#include "loader/hooks/thread_freeze.h"

#include <tlhelp32.h>

#include <atomic>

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

constexpr ACCESS_MASK kThreadAccess = THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT |
                                      THREAD_SET_CONTEXT | THREAD_QUERY_LIMITED_INFORMATION;

constexpr LONG kNoMoreEntries = static_cast<LONG>(0x8000001A);

// Walks the process's own threads, handle by handle. Where the system has it, it is much
// cheaper than a Toolhelp snapshot, which lists every thread of every process (under Wine a
// walk over one costs tens of milliseconds).
using NextThreadFunction = LONG(NTAPI*)(HANDLE process, HANDLE thread, ACCESS_MASK access,
                                        ULONG attributes, ULONG flags, HANDLE* next);
using QueryThreadFunction = LONG(NTAPI*)(HANDLE thread, int information_class, void* out,
                                         ULONG size, ULONG* returned);

// The system calls a freeze makes, looked up once before the first thread is held: looking a
// function up takes the loader's lock, which a held thread may own (one starting or ending, or
// loading a library), and the freeze would then wait for ever.
struct NtFunctions {
    NextThreadFunction next_thread = nullptr;
    QueryThreadFunction query_thread = nullptr;
};

const NtFunctions& nt_functions() {
    static const NtFunctions functions = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        NtFunctions found;
        found.next_thread = reinterpret_cast<NextThreadFunction>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtGetNextThread")));
        found.query_thread = reinterpret_cast<QueryThreadFunction>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationThread")));
        return found;
    }();
    return functions;
}

// Room for the thread handles, learned from earlier freezes: taking a thread snapshot just to
// count would cost as much as the freeze itself.
std::atomic<size_t> g_capacity{64};

}  // namespace

FrozenThreads::FrozenThreads() {
    nt_functions();
    // The handle list is sized before any thread stops; a list that turns out too small
    // releases everything and tries again with more room.
    size_t capacity = g_capacity.load();
    while (!freeze(capacity)) capacity *= 2;
    if (capacity > g_capacity.load()) g_capacity.store(capacity);
}

FrozenThreads::~FrozenThreads() {
    release();
}

bool FrozenThreads::freeze(size_t capacity) {
    threads_.clear();
    threads_.reserve(capacity);
    const DWORD self_id = GetCurrentThreadId();
    if (NextThreadFunction next = nt_functions().next_thread) {
        // Handles that are not kept (this thread's, or one that would not stop) are closed
        // once the walk has moved past them.
        HANDLE previous = nullptr;
        bool previous_kept = true;
        for (;;) {
            HANDLE thread = nullptr;
            const LONG status = next(GetCurrentProcess(), previous, kThreadAccess, 0, 0, &thread);
            if (previous != nullptr && !previous_kept) CloseHandle(previous);
            if (status == kNoMoreEntries) return true;
            if (status != 0) {
                // A walk that fails half-way cannot be trusted to have held every thread.
                release();
                break;
            }
            previous = thread;
            previous_kept = false;
            if (GetThreadId(thread) == self_id) continue;
            if (threads_.size() == threads_.capacity()) {
                CloseHandle(thread);
                release();
                return false;
            }
            if (SuspendThread(thread) == static_cast<DWORD>(-1)) continue;
            threads_.push_back(thread);
            previous_kept = true;
        }
    }
    Snapshot snapshot;
    if (!snapshot.valid()) return true;
    const DWORD process = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot.handle, &entry); more;
         more = Thread32Next(snapshot.handle, &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self_id) continue;
        if (threads_.size() == threads_.capacity()) {
            release();
            return false;
        }
        HANDLE thread = OpenThread(kThreadAccess, FALSE, entry.th32ThreadID);
        if (thread == nullptr) continue;
        if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
            CloseHandle(thread);
            continue;
        }
        threads_.push_back(thread);
    }
    return true;
}

bool FrozenThreads::has_run(HANDLE thread) {
    // A thread learns its own block (TEB) address only when it first reports to the system,
    // before it runs any code of the process. Under Wine, a thread whose creator was held
    // before that point has none yet; Windows fills it in at creation, so there every live
    // thread counts as run.
    struct BasicInformation {
        LONG exit_status;
        void* teb;
        void* process_id;
        void* thread_id;
        KAFFINITY affinity;
        LONG priority;
        LONG base_priority;
    };
    const QueryThreadFunction query = nt_functions().query_thread;
    constexpr int kThreadBasicInformation = 0;
    BasicInformation basic{};
    if (query == nullptr ||
        query(thread, kThreadBasicInformation, &basic, sizeof(basic), nullptr) != 0)
        return true;  // nothing known: ask for the context as before
    return basic.teb != nullptr;
}

void FrozenThreads::release() {
    for (HANDLE thread : threads_) {
        ResumeThread(thread);
        CloseHandle(thread);
    }
    threads_.clear();
}

}  // namespace trevn::hooks
