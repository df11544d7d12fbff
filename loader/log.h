#pragma once
// The loader's log, trevn/trevn.log: one file per game start, the previous one kept as
// trevn.prev.log. Lines logged before the file opens are held in memory; warnings and
// errors are also kept in memory for the control service.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loader/srw_mutex.h"
#include "trevn/trevn.h"

namespace trevn {

inline constexpr size_t kMaxPendingLines = 4096;
inline constexpr size_t kMaxStoredProblems = 256;
// While the process this one replaced still holds the log, opening is retried this often
// and for this long (milliseconds).
inline constexpr uint64_t kLogRetryInterval = 250;
inline constexpr uint64_t kLogRetryWindow = 60000;

struct LoaderLog {
    // Never allocates and may be tried by the thread that holds it: code running while the
    // heap may be locked (crash capture) can still try it.
    SrwMutex lock;
    std::vector<std::string> pending;    // finished lines (with CR LF) while no file is open
    std::vector<std::string> problems;   // "[source] text" of warnings and errors
    HANDLE file = INVALID_HANDLE_VALUE;  // the process's stays open until the process ends
    std::wstring path;
    uint64_t retry_deadline = 0;  // tick count after which opening is given up; 0: no retry
    uint64_t next_retry = 0;
    uint64_t first_failure = 0;
    std::atomic<int32_t> threshold{TREVN_LOG_INFO};
    int64_t start_count = 0;
    int64_t counter_frequency = 1;

    // Takes the time origin of every line from the performance counter.
    LoaderLog();
    ~LoaderLog();
    LoaderLog(const LoaderLog&) = delete;
    LoaderLog& operator=(const LoaderLog&) = delete;

    // The following three run with the lock held.
    void write_line(const std::string& line);
    void remember(TrevnLogLevel level, std::string_view source, std::string_view text);
    // Moves the old file to the .prev.log name, creates the file and writes the byte-order
    // mark and the pending lines. On failure the Windows error is left for the caller.
    bool create_file();
};

// The log of the process, created at its first use.
LoaderLog& loader_log();
// The clean-up at process exit: frees the two lists and the path (the file stays open).
// Does nothing and answers false while the lock is held.
bool release_log_memory(LoaderLog& log);
// The handle callers pass to the functions below: the process's one log.
LoaderLog& log_object();

void open_loader_log(LoaderLog& log, const std::wstring& path);
void set_log_level(LoaderLog& log, TrevnLogLevel level);
void log_line(LoaderLog& log, TrevnLogLevel level, std::string_view source, std::string_view text);
// As log_line, but never waits for the lock: false when the line was dropped because the
// lock was held (also by the calling thread itself).
bool try_log_line(LoaderLog& log, TrevnLogLevel level, std::string_view source,
                  std::string_view text);
void log_error(std::string_view text);
void log_warning(std::string_view text);
void log_info(std::string_view text);

// One finished line, CR LF included, timed from the process log's first use.
std::string format_log_line(TrevnLogLevel level, std::string_view source, std::string_view text);
// The same with the milliseconds given.
std::string format_log_line_at(double ms, TrevnLogLevel level, std::string_view source,
                               std::string_view text);
// Milliseconds since the log object was created.
double log_ms(const LoaderLog& log);

size_t log_problem_count(LoaderLog& log);
std::vector<std::string> log_problems(LoaderLog& log);

}  // namespace trevn
