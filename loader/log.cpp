/*
 * Turns messages into timed lines and sends them to the log file, or to a bounded list in memory
 * until that file can be opened. log_line and try_log_line format the text, then take the lock,
 * note warnings and errors in the problem list and hand the line to write_line. open_loader_log
 * makes the first attempt to open the file; if another process still holds it, write_line repeats
 * the attempt. The lock guards the lists, the path and the retry times; the threshold is atomic
 * and the time origin is fixed at construction, so neither needs it.
 */
#include "loader/log.h"

#include "core/base/one_line_text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace trevn {
namespace {

// Each word is padded to five characters so that the text after it starts in the same column for
// every level.
const char* level_word(TrevnLogLevel level) {
    switch (level) {
        case TREVN_LOG_DEBUG:
            return "debug";
        case TREVN_LOG_INFO:
            return "info ";
        case TREVN_LOG_WARNING:
            return "WARN ";
        case TREVN_LOG_ERROR:
            return "ERROR";
        default:
            return "?    ";
    }
}

void write_all(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

uint64_t tick_now() {
    return GetTickCount64();
}

}  // namespace

LoaderLog::LoaderLog() {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER count{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    // The fallback of 1 keeps log_ms from dividing by zero.
    counter_frequency = frequency.QuadPart != 0 ? frequency.QuadPart : 1;
    start_count = count.QuadPart;
}

// The process's log is never destroyed (loader_log), so this closes only a log of a shorter
// life: one a test made in a folder it removes afterwards.
LoaderLog::~LoaderLog() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

bool LoaderLog::create_file() {
    std::filesystem::path previous(path);
    // Only the last extension is replaced, so trevn.log becomes trevn.prev.log.
    previous.replace_extension(L".prev.log");
    // Fails when there is no log yet or it is still in use; creating the file decides.
    MoveFileExW(path.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING);
    // Sharing for reading alone lets others view the log while it grows, but a second process that
    // opens it for writing gets a sharing violation, which open_loader_log looks for.
    HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) return false;
    file = created;
    write_all(file, "\xEF\xBB\xBF");
    for (const std::string& line : pending) write_all(file, line);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<std::string>().swap(pending);
    return true;
}

// Retries happen only here, when a line is logged; no timer runs. They come before the line is
// stored, so a successful one puts the pending lines first, then the note, then this line.
void LoaderLog::write_line(const std::string& line) {
    if (file == INVALID_HANDLE_VALUE && retry_deadline != 0) {
        uint64_t now = tick_now();
        if (now >= next_retry) {
            // Set before the attempt, so that a failed one also waits the full interval.
            next_retry = now + kLogRetryInterval;
            if (create_file()) {
                std::string note =
                    "trevn.log was still in use by the process this one replaced (the game's own "
                    "restart); opened " +
                    std::to_string(now - first_failure) + " ms later";
                // Written straight to the file, because log_line would wait for the lock this
                // thread already holds. The note is timed now, so it can show a later time than
                // the line that follows it.
                write_all(file, format_log_line_at(log_ms(*this), TREVN_LOG_INFO, "trevn", note));
                retry_deadline = 0;
            } else if (now >= retry_deadline) {
                // The deadline is checked only after a failed attempt. With a first failure at
                // tick 1000 the deadline is 61000, yet a line logged at 70000 still gets one last
                // try before retrying ends.
                retry_deadline = 0;
            }
        }
    }
    if (file != INVALID_HANDLE_VALUE) {
        write_all(file, line);
    } else if (pending.size() < kMaxPendingLines) {
        // Once the list is full, new lines are dropped and the earliest ones stay.
        pending.push_back(line);
    }
}

void LoaderLog::remember(TrevnLogLevel level, std::string_view source, std::string_view text) {
    // The first problems of a start are the ones kept; later ones are not stored once the limit is
    // reached.
    if (level < TREVN_LOG_WARNING || problems.size() >= kMaxStoredProblems) return;
    problems.push_back("[" + one_line_text(source) + "] " + one_line_text(text));
}

LoaderLog& loader_log() {
    // Never destroyed: threads may still log while the process ends. The clean-up only
    // frees the lists and the path; the file stays open to the end of the process.
    static LoaderLog* log = [] {
        auto* created = new LoaderLog();
        // Registered inside the initializer, so it happens once. The lambda runs at exit, when the
        // static is already set and loader_log just returns it.
        std::atexit([] { release_log_memory(loader_log()); });
        return created;
    }();
    return *log;
}

bool release_log_memory(LoaderLog& log) {
    // By the time the process runs its exit clean-ups, the system has ended every other
    // thread; one ended while it wrote a line holds the lock for good, and waiting for it
    // would hang the game's exit. The memory goes with the process anyway.
    if (!log.lock.try_lock()) return false;
    std::lock_guard<SrwMutex> hold(log.lock, std::adopt_lock);
    std::vector<std::string>().swap(log.pending);
    std::vector<std::string>().swap(log.problems);
    std::wstring().swap(log.path);
    return true;
}

LoaderLog& log_object() {
    return loader_log();
}

void open_loader_log(LoaderLog& log, const std::wstring& path) {
    std::lock_guard<SrwMutex> hold(log.lock);
    // A second call leaves an open log and its path as they are.
    if (log.file != INVALID_HANDLE_VALUE) return;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    log.path = path;
    if (log.create_file()) return;
    // Only a file in use is worth retrying. After any other error retry_deadline stays 0, and
    // lines keep going to the pending list.
    if (GetLastError() == ERROR_SHARING_VIOLATION) {
        uint64_t now = tick_now();
        log.first_failure = now;
        log.retry_deadline = now + kLogRetryWindow;
        log.next_retry = now + kLogRetryInterval;
    }
}

void set_log_level(LoaderLog& log, TrevnLogLevel level) {
    log.threshold.store(level);
}

double log_ms(const LoaderLog& log) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // With a frequency of 10,000,000, a difference of 25,000,000 counts gives 2500.0 ms.
    return static_cast<double>(now.QuadPart - log.start_count) * 1000.0 /
           static_cast<double>(log.counter_frequency);
}

std::string format_log_line_at(double ms, TrevnLogLevel level, std::string_view source,
                               std::string_view text) {
    char head[64];
    // The time is padded to nine characters: 1234.5 ms at warning level from trevn starts the line
    // as "[   1234.5 ms] WARN  [trevn] ".
    std::snprintf(head, sizeof head, "[%9.1f ms] %s ", ms, level_word(level));
    std::string line = head;
    line += '[';
    line += one_line_text(source);
    line += "] ";
    line += one_line_text(text);
    line += "\r\n";
    return line;
}

std::string format_log_line(TrevnLogLevel level, std::string_view source, std::string_view text) {
    return format_log_line_at(log_ms(loader_log()), level, source, text);
}

void log_line(LoaderLog& log, TrevnLogLevel level, std::string_view source, std::string_view text) {
    if (level >= log.threshold.load()) {
        // Formatted before the lock is taken, to keep the time under it short.
        std::string line = format_log_line_at(log_ms(log), level, source, text);
        std::lock_guard<SrwMutex> hold(log.lock);
        log.remember(level, source, text);
        // A warning below the threshold is still remembered: with the threshold at error it misses
        // the file but appears in log_problems.
        log.write_line(line);
    } else if (level > TREVN_LOG_INFO) {
        std::lock_guard<SrwMutex> hold(log.lock);
        log.remember(level, source, text);
    }
}

bool try_log_line(LoaderLog& log, TrevnLogLevel level, std::string_view source,
                  std::string_view text) {
    // A line below the threshold was not wanted, so it does not count as dropped.
    if (level < log.threshold.load()) return true;
    std::string line = format_log_line_at(log_ms(log), level, source, text);
    if (!log.lock.try_lock()) return false;
    // Adopts the lock that try_lock gained, so it is released on return.
    std::lock_guard<SrwMutex> hold(log.lock, std::adopt_lock);
    log.remember(level, source, text);
    log.write_line(line);
    return true;
}

void log_error(std::string_view text) {
    log_line(log_object(), TREVN_LOG_ERROR, "trevn", text);
}
void log_warning(std::string_view text) {
    log_line(log_object(), TREVN_LOG_WARNING, "trevn", text);
}
void log_info(std::string_view text) {
    log_line(log_object(), TREVN_LOG_INFO, "trevn", text);
}

size_t log_problem_count(LoaderLog& log) {
    std::lock_guard<SrwMutex> hold(log.lock);
    return log.problems.size();
}

std::vector<std::string> log_problems(LoaderLog& log) {
    std::lock_guard<SrwMutex> hold(log.lock);
    // Returns a copy made under the lock, so the caller can read it while other threads go on
    // logging.
    return log.problems;
}

}  // namespace trevn
