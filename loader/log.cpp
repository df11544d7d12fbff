#include "loader/log.h"

#include "core/base/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace trevn {
namespace {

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

// Length of the valid UTF-8 prefix of the bytes.
size_t valid_utf8_prefix(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const size_t length = utf8_sequence_length(s, i);
        if (length == 0) break;
        i += length;
    }
    return i;
}

// The escape of the control character at text[at] (valid UTF-8), with its length in bytes;
// none for any other character.
size_t control_length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && at + 1 < text.size() && byte(at + 1) <= 0x9F) return 2;  // C1
    if (c == 0xE2 && at + 2 < text.size() && byte(at + 1) == 0x80 &&
        (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) {
        return 3;  // line and paragraph separators
    }
    return 0;
}

void append_escape(std::string& out, std::string_view text, size_t at, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (length == 1) {
        const unsigned char c = byte(at);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
        return;
    }
    const unsigned code = length == 2 ? byte(at + 1) : 0x2000u | (byte(at + 2) - 0x80u);
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(code >> shift) & 0xF];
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
    counter_frequency = frequency.QuadPart != 0 ? frequency.QuadPart : 1;
    start_count = count.QuadPart;
}

bool LoaderLog::create_file() {
    std::filesystem::path previous(path);
    previous.replace_extension(L".prev.log");
    // Fails when there is no log yet or it is still in use; creating the file decides.
    MoveFileExW(path.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING);
    HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) return false;
    file = created;
    write_all(file, "\xEF\xBB\xBF");
    for (const std::string& line : pending) write_all(file, line);
    std::vector<std::string>().swap(pending);
    return true;
}

void LoaderLog::write_line(const std::string& line) {
    if (file == INVALID_HANDLE_VALUE && retry_deadline != 0) {
        uint64_t now = tick_now();
        if (now >= next_retry) {
            next_retry = now + kLogRetryInterval;
            if (create_file()) {
                std::string note =
                    "trevn.log was still in use by the process this one replaced (the game's own "
                    "restart); opened " +
                    std::to_string(now - first_failure) + " ms later";
                write_all(file, format_log_line_at(log_ms(*this), TREVN_LOG_INFO, "trevn", note));
                retry_deadline = 0;
            } else if (now >= retry_deadline) {
                retry_deadline = 0;
            }
        }
    }
    if (file != INVALID_HANDLE_VALUE) {
        write_all(file, line);
    } else if (pending.size() < kMaxPendingLines) {
        pending.push_back(line);
    }
}

void LoaderLog::remember(TrevnLogLevel level, std::string_view source, std::string_view text) {
    if (level < TREVN_LOG_WARNING || problems.size() >= kMaxStoredProblems) return;
    problems.push_back("[" + log_text(source) + "] " + log_text(text));
}

LoaderLog& loader_log() {
    // Never destroyed: threads may still log while the process ends. The clean-up only
    // frees the lists and the path; the file stays open to the end of the process.
    static LoaderLog* log = [] {
        auto* created = new LoaderLog();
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
    if (log.file != INVALID_HANDLE_VALUE) return;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    log.path = path;
    if (log.create_file()) return;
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
    return static_cast<double>(now.QuadPart - log.start_count) * 1000.0 /
           static_cast<double>(log.counter_frequency);
}

std::string format_log_line_at(double ms, TrevnLogLevel level, std::string_view source,
                               std::string_view text) {
    char head[64];
    std::snprintf(head, sizeof head, "[%9.1f ms] %s ", ms, level_word(level));
    std::string line = head;
    line += '[';
    line += log_text(source);
    line += "] ";
    line += log_text(text);
    line += "\r\n";
    return line;
}

std::string format_log_line(TrevnLogLevel level, std::string_view source, std::string_view text) {
    return format_log_line_at(log_ms(loader_log()), level, source, text);
}

void log_line(LoaderLog& log, TrevnLogLevel level, std::string_view source, std::string_view text) {
    if (level >= log.threshold.load()) {
        std::string line = format_log_line_at(log_ms(log), level, source, text);
        std::lock_guard<SrwMutex> hold(log.lock);
        log.remember(level, source, text);
        log.write_line(line);
    } else if (level > TREVN_LOG_INFO) {
        std::lock_guard<SrwMutex> hold(log.lock);
        log.remember(level, source, text);
    }
}

bool try_log_line(LoaderLog& log, TrevnLogLevel level, std::string_view source,
                  std::string_view text) {
    if (level < log.threshold.load()) return true;
    std::string line = format_log_line_at(log_ms(log), level, source, text);
    if (!log.lock.try_lock()) return false;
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
    return log.problems;
}

std::string log_text(std::string_view bytes) {
    std::string text = utf8_or_cp1252(bytes);
    size_t at = 0;
    while (at < text.size() && control_length(text, at) == 0) ++at;
    if (at == text.size()) return text;
    std::string out(text, 0, at);
    while (at < text.size()) {
        const size_t length = control_length(text, at);
        if (length == 0) {
            out += text[at++];
        } else {
            append_escape(out, text, at, length);
            at += length;
        }
    }
    return out;
}

std::string utf8_or_cp1252(std::string_view bytes) {
    size_t valid = valid_utf8_prefix(bytes);
    if (valid == bytes.size()) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    out.append(bytes.substr(0, valid));
    for (size_t i = valid; i < bytes.size(); ++i) {
        append_utf8(out, windows_1252_code_point(static_cast<unsigned char>(bytes[i])));
    }
    return out;
}

}  // namespace trevn
