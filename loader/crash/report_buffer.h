#pragma once
// Fixed buffers that crash reports are formatted into. Crash-time code cannot use the process
// heap (the crashed thread may hold its lock), so everything here writes into memory the
// caller owns and never allocates.
#include <cstddef>
#include <cstdint>

namespace trevn {

// A byte buffer of fixed capacity. What does not fit is dropped: a report that is too large
// ends where its buffer is full.
struct ReportBuffer {
    char* data = nullptr;
    size_t capacity = 0;
    size_t length = 0;
};

// Copies as many of the bytes as still fit.
void append(ReportBuffer& buffer, const char* bytes, size_t size);
// A NUL-terminated text; nothing for null.
void append(ReportBuffer& buffer, const char* text);

// One formatted piece of at most 511 bytes (longer ones are cut), appended as above. The
// format is printf's, limited to the conversions d, u, X, s and f (precision only), the flags
// "-" and "0", a width, and the lengths l, ll and z; it never allocates, unlike the runtime's
// printf, which may for floating-point numbers.
void append_format(ReportBuffer& buffer, const char* format, ...)
    __attribute__((format(gnu_printf, 2, 3)));

inline constexpr size_t kPieceCapacity = 512;

// A JSON string: the bytes between double quotes, with tab, LF, CR, double quote and
// backslash escaped by a backslash, other bytes below 0x20 as \u00XX, every other byte as it
// is (valid UTF-8 stays valid).
void append_json_string(ReportBuffer& buffer, const char* text, size_t size);
void append_json_string(ReportBuffer& buffer, const char* text);

// A ReportBuffer over an array of the caller's.
template <size_t N>
ReportBuffer buffer_over(char (&storage)[N]) {
    return ReportBuffer{storage, N, 0};
}

}  // namespace trevn
