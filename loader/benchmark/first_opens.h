#pragma once
// The game's first file opens in a benchmark start: the game's import of CreateFileW is
// replaced by a function that counts each distinct file it opens for reading, and how long
// those opens took, until the game is ready.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "loader/changes/change_registry.h"

namespace trevn {

using CreateFileFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                     HANDLE);

class FirstOpenTiming {
public:
    // Whether opens are still counted; false for good once the game is ready.
    bool is_open() const { return open_.load(std::memory_order_acquire); }
    void close() { open_.store(false, std::memory_order_release); }
    // Counts a successful open of this path hash that took `ticks`, unless the path was
    // counted before or the timing was closed meanwhile.
    void count(uint64_t hash, int64_t ticks);
    // The files counted and their milliseconds (0 for a frequency not above 0).
    std::pair<uint64_t, double> read(int64_t qpc_frequency) const;

private:
    std::atomic<bool> open_{true};
    mutable std::mutex lock_;  // guards the three below
    std::unordered_set<uint64_t> seen_;
    uint64_t files_ = 0;
    int64_t ticks_ = 0;
};

// FNV-1a (64 bits) over the path's UTF-16 units, each taken whole after "/" became "\" and
// A-Z became a-z: the same file named with either slash or in any ASCII case hashes alike.
uint64_t open_path_hash(const wchar_t* path);

// Replaces the game's import of KERNEL32.dll!CreateFileW with timed_create_file, counting
// into `timing`, as a change of `owner`; the registry's status.
ChangeStatus time_game_first_opens(ChangeRegistry& registry, uint32_t owner, const void* image,
                                   FirstOpenTiming& timing);

// Makes timed_create_file count into `timing` and call `next`; time_game_first_opens does
// this with the function the import held.
void use_first_open_timing(FirstOpenTiming* timing, CreateFileFn next);

// The replacement: the call goes on to the system's CreateFileW unchanged, and a successful
// read open of an existing file (not a folder) is counted while the timing is open. The last
// error is the one the system function set.
HANDLE WINAPI timed_create_file(LPCWSTR path, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE template_file);

}  // namespace trevn
