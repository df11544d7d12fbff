#pragma once
// The result forms of the world operations: a record copied up to the caller's size, a list
// with its full count, a text cut at a whole UTF-8 character, a value. Each checks its
// arguments, asks the read gate, lets the reader fill local memory and copies only on success;
// an allocation failure answers 7.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "trevn/trevn_game.h"
#include "world_service.h"
#include "world_text.h"

namespace trevn_game::world_forms {

// Any read that allocates: an allocation failure answers 7 and nothing is copied.
template <class Body>
TrevnResult guarded_alloc(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    }
}

template <class Record>
uint32_t caller_size(const Record* out) {
    uint32_t size = 0;
    std::memcpy(&size, out, sizeof size);
    return size;
}

template <class Record, class Read>
TrevnResult record_result(Record* out, Read read) {
    if (out == nullptr || caller_size(out) < 4) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    Record local{};
    if (const TrevnResult result = guarded_alloc([&] { return read(local); }); result != TREVN_OK) {
        return result;
    }
    const uint32_t size = caller_size(out);
    if (size < 4) return TREVN_ERROR_INVALID_ARGUMENT;
    local.size = size;
    std::memcpy(static_cast<void*>(out), &local, std::min<size_t>(size, sizeof local));
    return TREVN_OK;
}

inline bool list_arguments_ok(const void* items, uint32_t capacity) {
    return capacity == 0 || items != nullptr;
}

template <class Entry>
void copy_list(const std::vector<Entry>& entries, void* items, uint32_t capacity, uint32_t* count) {
    const size_t copied = std::min<size_t>(entries.size(), capacity);
    if (copied > 0) std::memcpy(items, entries.data(), copied * sizeof(Entry));
    if (count != nullptr) *count = static_cast<uint32_t>(entries.size());
}

template <class Entry, class Read>
TrevnResult list_result(void* items, uint32_t capacity, uint32_t* count, Read read) {
    if (!list_arguments_ok(items, capacity)) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    return guarded_alloc([&] {
        std::vector<Entry> entries;
        if (const TrevnResult result = read(entries); result != TREVN_OK) return result;
        copy_list(entries, items, capacity, count);
        return TrevnResult{TREVN_OK};
    });
}

template <class Read>
TrevnResult text_result(char* buffer, uint32_t capacity, uint32_t* length, Read read) {
    if (capacity > 0 && buffer == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    return guarded_alloc([&] {
        std::string text;
        if (const TrevnResult result = read(text); result != TREVN_OK) return result;
        if (capacity > 0) {
            const size_t fit = utf8_fit(text, capacity);
            std::memcpy(buffer, text.data(), fit);
            buffer[fit] = '\0';
        }
        if (length != nullptr) *length = static_cast<uint32_t>(text.size());
        return TrevnResult{TREVN_OK};
    });
}

// A value written to a caller's pointer.
template <class T, class Read>
TrevnResult value_result(T* out, Read read) {
    if (out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    T value{};
    if (const TrevnResult result = guarded_alloc([&] { return read(value); }); result != TREVN_OK) {
        return result;
    }
    *out = value;
    return TREVN_OK;
}

}  // namespace trevn_game::world_forms
