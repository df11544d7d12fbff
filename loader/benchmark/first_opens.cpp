/*
 * Stands between the game and CreateFileW while the game starts up. The import is pointed at a
 * wrapper that passes each call on, measures the qualifying ones and gives path hash and duration
 * to the timing object, which sums them under its lock. The wrapper finds that object and the next
 * function through two globals, since its signature leaves no room for context. Both are atomic
 * because the game may open files on several threads at once.
 */
#include "loader/benchmark/first_opens.h"

namespace trevn {
namespace {

// The object is not owned here and must live for as long as the wrapper can be called.
std::atomic<FirstOpenTiming*> g_timing{nullptr};
// What the import held: the system's CreateFileW, or whatever leads on to it. The change
// registry writes it by an atomic exchange; it is read the same way.
uint64_t g_next = 0;

// Either bit is enough, so an open for both reading and writing counts as a read.
constexpr DWORD kReadAccess = GENERIC_READ | FILE_READ_DATA;

CreateFileFn next_create_file() {
    return reinterpret_cast<CreateFileFn>(std::atomic_ref<uint64_t>(g_next).load());
}

int64_t opens_counter_now() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

// Only the first open of a hash adds its time: A with 300 ticks, B with 200 and A again with 50
// give 2 files and 500 ticks. Paths whose hashes collide count as one file.
void FirstOpenTiming::count(uint64_t hash, int64_t ticks) {
    std::lock_guard<std::mutex> hold(lock_);
    // Checked again under the lock: an open still in flight when the game became ready is
    // dropped.
    if (!is_open() || !seen_.insert(hash).second) return;
    ++files_;
    ticks_ += ticks;
}

std::pair<uint64_t, double> FirstOpenTiming::read(int64_t qpc_frequency) const {
    std::lock_guard<std::mutex> hold(lock_);
    const double ms = qpc_frequency > 0 ? static_cast<double>(ticks_) * 1000.0 /
                                              static_cast<double>(qpc_frequency)
                                        : 0.0;
    return {files_, ms};
}

// The path is hashed as it was passed: "C:/Data/A.PAK" and "c:\data\a.pak" agree, but a relative
// and a full path to one file do not. The path must not be null.
uint64_t open_path_hash(const wchar_t* path) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (; *path != L'\0'; ++path) {
        uint16_t unit = static_cast<uint16_t>(*path);
        if (unit == u'/') {
            unit = u'\\';
        } else if (unit >= u'A' && unit <= u'Z') {
            unit = static_cast<uint16_t>(unit - u'A' + u'a');
        }
        hash ^= unit;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

void use_first_open_timing(FirstOpenTiming* timing, CreateFileFn next) {
    std::atomic_ref<uint64_t>(g_next).store(reinterpret_cast<uint64_t>(next));
    g_timing.store(timing, std::memory_order_release);
}

ChangeStatus time_game_first_opens(ChangeRegistry& registry, uint32_t owner, const void* image,
                                   FirstOpenTiming& timing) {
    // Set before the import changes, because another thread may enter the wrapper as soon as it
    // does. The registry fills g_next with the function it displaced.
    g_timing.store(&timing, std::memory_order_release);
    return registry.replace_import(owner, image, "KERNEL32.dll", "CreateFileW",
                                   reinterpret_cast<uint64_t>(&timed_create_file), &g_next,
                                   nullptr);
}

HANDLE WINAPI timed_create_file(LPCWSTR path, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE template_file) {
    const CreateFileFn next = next_create_file();
    FirstOpenTiming* timing = g_timing.load(std::memory_order_acquire);
    // Whatever is not measured takes this path, including every call after game ready, as the
    // import is not restored then. The backup flag is what Windows requires for opening a folder,
    // so it marks the opens to leave out.
    if (path == nullptr || timing == nullptr || !timing->is_open() || (access & kReadAccess) == 0 ||
        disposition != OPEN_EXISTING || (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0) {
        return next(path, access, share, security, disposition, flags, template_file);
    }
    // The two readings enclose only the real call, so hashing and the wait for the lock do not
    // enter the time.
    const int64_t before = opens_counter_now();
    HANDLE handle = next(path, access, share, security, disposition, flags, template_file);
    const int64_t after = opens_counter_now();
    if (handle == INVALID_HANDLE_VALUE) return handle;
    // Hashing, locking and the set's allocation can change the thread's last error. A successful
    // open may carry one that the game reads, such as ERROR_ALREADY_EXISTS for other dispositions,
    // so it is saved here and put back.
    const DWORD error = GetLastError();
    try {
        timing->count(open_path_hash(path), after - before);
    } catch (...) {
        // Not counted; the game's open goes on as the system answered it.
    }
    SetLastError(error);
    return handle;
}

}  // namespace trevn
