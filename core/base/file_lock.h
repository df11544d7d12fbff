#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/unique_handle.h"

namespace trevn {

// How long an editor waits for another program's edit of the same file before giving up.
inline constexpr uint32_t kFileLockWaitMs = 10000;

// The name of the cross-process lock of a file: a named mutex in the session's namespace,
// derived from what the file is rather than how its path is spelled: the volume serial
// number and file id of its folder (the nearest one that exists), and the lower-cased long
// names below it. So every spelling of one path (relative, forward slashes, other case,
// "\\?\" prefix, 8.3 short names, a substituted drive, a linked folder) gives one name. The
// key is hashed to keep the name short.
std::wstring file_lock_name(const std::filesystem::path& file);

// Owns one file's cross-process lock while alive. Every read-modify-write of a file that
// both the game's loader and the manager edit runs under it, re-reading the file inside,
// so that neither program's edit is lost. The lock belongs to the thread that took it: the
// owner must be destroyed on that thread. Taking the same file's lock again on a thread that
// already holds it nests and succeeds at once.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file, uint32_t wait_ms = kFileLockWaitMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }
    // Why the lock is not held; empty while it is.
    const std::string& error() const { return error_; }

private:
    UniqueHandle mutex_;
    bool held_ = false;
    std::string error_;
};

}  // namespace trevn
