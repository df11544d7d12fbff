#pragma once
// The pointers a plugin passes to a change operation, tried before the registry uses them.
// Every access runs under a structured-exception guard, after a look at the pages' state
// that turns the common bad pointer away without raising an exception at all: a page that
// another thread frees or protects in between answers false instead of ending the game.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/changes/change_records.h"

namespace trevn {

// True when n is 0; false for null; otherwise reads each of the n bytes.
bool probe_readable(const void* p, size_t n);
// True for null (nothing will be written there); otherwise exchanges the 8-byte cell with
// its own value, a write that changes nothing.
bool probe_writable(void* cell);
// True when a NUL lies within the first 4096 bytes; false for null.
bool probe_c_string(const char* s);
// Copies of a plugin's bytes and of its NUL-terminated text (at most `limit` bytes before
// the NUL), taken under the guard; false when they cannot be read.
bool copy_plugin_bytes(const void* from, size_t length, std::vector<uint8_t>& out);
bool copy_c_string(const char* text, std::string& out, size_t limit = 4096);
// The same into the caller's buffer (its NUL included), for paths that must not allocate;
// false also for a text that does not fit (the buffer may then hold some of its bytes).
bool copy_c_string(const char* text, char* buffer, size_t capacity, size_t& length);
// The text up to its NUL or its first capacity - 1 bytes, whichever comes first, NUL-terminated
// in the buffer: for checks that look at no more than a text's first bytes, such as "longer
// than 64". False for null and when those bytes cannot be read (the buffer may then hold some
// of them).
bool copy_c_string_prefix(const char* text, char* buffer, size_t capacity);

// Reads and exchanges of a plugin's 8-byte cell after its probe: the cell is the plugin's
// own memory and may have gone since, so a fault answers false (and stores nothing). The
// page of a cell that was written once is not looked at again.
bool read_plugin_cell(const uint64_t* cell, uint64_t& value);
bool exchange_plugin_cell(uint64_t* cell, uint64_t value);

// Copies between a plugin's record and the loader's, for records the plugin hands over or has
// filled (a size word first, then as many bytes as it says). False for null and when the
// plugin's bytes cannot be read or written; a write that faults part-way may have written the
// first bytes. As for cells, a page written once is not looked at again.
bool read_plugin_bytes(const void* from, void* to, size_t size);
bool write_plugin_bytes(void* to, const void* from, size_t size);
// True when every page of the range can be written now: one byte of each is or-ed with 0 under
// the guard, a write that changes nothing. For records that are filled only after an operation
// changed something, so that the change is not made when its record could not be filled.
bool probe_writable_bytes(void* at, size_t size);

// A target whose expected bytes and mask are the loader's own copies, so that the checks
// under the table lock never read the plugin's memory again.
struct CopiedTarget {
    ChangeTarget target;
    std::vector<uint8_t> expected;
    std::vector<uint8_t> mask;
};
// False when the plugin's expected bytes or mask cannot be read.
bool copy_target(const ChangeTarget& from, CopiedTarget& out);

}  // namespace trevn
