#include "loader/changes/argument_probes.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "loader/guarded_call.h"
#include "loader/memory.h"

namespace trevn {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kMaxString = 4096;
constexpr DWORD kWritable = 0xCC;  // the protections that allow writing, in the low byte

// Pages that a plugin's texts or records were read from, or its cells and records written to,
// before. Plugins keep their names in their own data, which stays mapped, and pass the same
// names, cells and records again and again (every frame, for some): a page looked at once is
// not asked about again, since the system call costs far more than the access. A page that
// changed since is still accessed under the guard only, and the access refused.
class KnownPages {
public:
    bool has(const void* at) const {
        const uint64_t page = page_of(at);
        return slots_[page % kSlots].load(std::memory_order_relaxed) == page;
    }
    void add(const void* at) {
        const uint64_t page = page_of(at);
        slots_[page % kSlots].store(page, std::memory_order_relaxed);
    }
    // Whether [at, at + size) lies in one page.
    static bool one_page(const void* at, size_t size) {
        return size != 0 && page_of(at) == page_of(static_cast<const char*>(at) + size - 1);
    }

private:
    static constexpr size_t kSlots = 256;
    // Page numbers plus one, so that the empty slot (0) names no page.
    static uint64_t page_of(const void* at) { return reinterpret_cast<uint64_t>(at) / kPage + 1; }
    std::atomic<uint64_t> slots_[kSlots] = {};
};

KnownPages g_readable_pages;
KnownPages g_writable_pages;

// The look before the guarded access: committed, no guard page, a writable protection.
bool looks_writable(const void* address, size_t size) {
    MEMORY_BASIC_INFORMATION info{};
    auto at = reinterpret_cast<uint64_t>(address);
    const uint64_t end = at + size;
    if (end < at) return false;
    while (at < end) {
        if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof(info)) == 0) return false;
        if (info.State != MEM_COMMIT || (info.Protect & PAGE_GUARD) != 0 ||
            (info.Protect & 0xFF & kWritable) == 0)
            return false;
        at = reinterpret_cast<uint64_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

// The looks before a guarded read or write, skipped for a range within one page that was read
// (for a read) or written before. A page that can be written can be read.
bool known_readable(const void* at, size_t size) {
    const bool one_page = KnownPages::one_page(at, size);
    if (one_page && (g_readable_pages.has(at) || g_writable_pages.has(at))) return true;
    if (!is_readable_memory(at, size)) return false;
    if (one_page) g_readable_pages.add(at);
    return true;
}

bool known_writable(const void* at, size_t size) {
    const bool one_page = KnownPages::one_page(at, size);
    if (one_page && g_writable_pages.has(at)) return true;
    if (!looks_writable(at, size)) return false;
    if (one_page) g_writable_pages.add(at);
    return true;
}

struct Read {
    const volatile uint8_t* from;
    size_t size;
};

void read_each_byte(void* argument) {
    const auto* read = static_cast<const Read*>(argument);
    for (size_t i = 0; i < read->size; ++i) (void)read->from[i];
}

struct Copy {
    void* to;
    const void* from;
    size_t size;
};

void copy_bytes(void* argument) {
    const auto* copy = static_cast<const Copy*>(argument);
    std::memcpy(copy->to, copy->from, copy->size);
}

struct CellExchange {
    volatile LONG64* cell;
    LONG64 value;
};

void exchange_with_itself(void* argument) {
    auto* exchange = static_cast<CellExchange*>(argument);
    const LONG64 value = *exchange->cell;
    InterlockedCompareExchange64(exchange->cell, value, value);
}

struct Touch {
    volatile uint8_t* at;
    size_t size;
};

// The first byte of each page of the range, or-ed with 0 atomically: a write that leaves any
// other thread's write to the same byte as it was.
void touch_each_page(void* argument) {
    const auto* touch = static_cast<const Touch*>(argument);
    const auto begin = reinterpret_cast<uint64_t>(touch->at);
    for (uint64_t at = begin; at < begin + touch->size; at = (at / kPage + 1) * kPage) {
        __atomic_fetch_or(reinterpret_cast<volatile uint8_t*>(at), 0, __ATOMIC_RELAXED);
    }
}

void exchange_value(void* argument) {
    auto* exchange = static_cast<CellExchange*>(argument);
    InterlockedExchange64(exchange->cell, exchange->value);
}

struct StringScan {
    const char* text;
    size_t limit;
    char* copy;  // where each span goes as it is scanned (up to the NUL), or null
    bool found;
    size_t length;
    bool unreadable;  // the scan stopped at a page that cannot be read
};

// Page by page, each page looked at before it is read, so that a string that runs into an
// unreadable page is answered without an exception in the common case. A copy made on the
// way is exactly what was scanned, in one guarded call.
void scan_for_nul(void* argument) {
    auto* scan = static_cast<StringScan*>(argument);
    for (size_t i = 0; i < scan->limit;) {
        const char* at = scan->text + i;
        const size_t page_left = kPage - (reinterpret_cast<uint64_t>(at) & (kPage - 1));
        const size_t span = std::min(page_left, scan->limit - i);
        if (!known_readable(at, 1)) {
            scan->unreadable = true;
            return;
        }
        // A plain loop that copies as it looks: the names plugins pass every frame are short,
        // and the C library's memchr and memcpy are more pages of code to bring back after
        // the game's idle wait between frames.
        const char* nul = nullptr;
        for (size_t k = 0; k < span; ++k) {
            if (at[k] == 0) {
                nul = at + k;
                break;
            }
            if (scan->copy != nullptr) scan->copy[i + k] = at[k];
        }
        if (nul != nullptr) {
            scan->found = true;
            scan->length = nul - scan->text;
            return;
        }
        i += span;
    }
}

bool copy_guarded(void* to, const void* from, size_t size) {
    if (size == 0) return true;
    if (from == nullptr || !is_readable_memory(from, size)) return false;
    Copy copy{to, from, size};
    return call_guarded(copy_bytes, &copy, nullptr);
}

}  // namespace

bool probe_readable(const void* p, size_t n) {
    if (n == 0) return true;
    if (p == nullptr || !is_readable_memory(p, n)) return false;
    Read read{static_cast<const volatile uint8_t*>(p), n};
    return call_guarded(read_each_byte, &read, nullptr);
}

bool probe_writable(void* cell) {
    if (cell == nullptr) return true;
    if (!looks_writable(cell, 8)) return false;
    CellExchange exchange{static_cast<volatile LONG64*>(cell), 0};
    return call_guarded(exchange_with_itself, &exchange, nullptr);
}

bool probe_c_string(const char* s) {
    if (s == nullptr) return false;
    StringScan scan{s, kMaxString, nullptr, false, 0, false};
    return call_guarded(scan_for_nul, &scan, nullptr) && scan.found;
}

// The text's length before its NUL, when every page up to the NUL can be read.
bool scan_c_string(const char* text, size_t limit, size_t& length) {
    if (text == nullptr) return false;
    StringScan scan{text, limit, nullptr, false, 0, false};
    if (!call_guarded(scan_for_nul, &scan, nullptr) || !scan.found) return false;
    length = scan.length;
    return true;
}

// Every page of the text was looked at by the scan: the copy needs only the guard.
bool copy_scanned(const char* text, size_t length, char* to) {
    Copy bytes{to, text, length};
    return length == 0 || call_guarded(copy_bytes, &bytes, nullptr);
}

bool copy_c_string(const char* text, std::string& out, size_t limit) {
    size_t length = 0;
    if (!scan_c_string(text, limit, length)) return false;
    std::string copy(length, '\0');
    if (!copy_scanned(text, length, copy.data())) return false;
    out = std::move(copy);
    return true;
}

bool copy_c_string(const char* text, char* buffer, size_t capacity, size_t& length) {
    if (text == nullptr || capacity == 0) return false;
    StringScan scan{text, capacity - 1, buffer, false, 0, false};
    if (!call_guarded(scan_for_nul, &scan, nullptr) || !scan.found) return false;
    length = scan.length;
    buffer[length] = '\0';
    return true;
}

bool copy_c_string_prefix(const char* text, char* buffer, size_t capacity) {
    if (text == nullptr || capacity == 0) return false;
    StringScan scan{text, capacity - 1, buffer, false, 0, false};
    if (!call_guarded(scan_for_nul, &scan, nullptr) || scan.unreadable) return false;
    const size_t length = scan.found ? scan.length : capacity - 1;
    buffer[length] = '\0';
    return true;
}

bool read_plugin_cell(const uint64_t* cell, uint64_t& value) {
    uint64_t read = 0;
    if (!read_plugin_bytes(cell, &read, sizeof read)) return false;
    value = read;
    return true;
}

bool exchange_plugin_cell(uint64_t* cell, uint64_t value) {
    if (cell == nullptr || !known_writable(cell, sizeof *cell)) return false;
    CellExchange exchange{reinterpret_cast<volatile LONG64*>(cell), static_cast<LONG64>(value)};
    return call_guarded(exchange_value, &exchange, nullptr);
}

bool read_plugin_bytes(const void* from, void* to, size_t size) {
    if (from == nullptr || !known_readable(from, size)) return false;
    Copy copy{to, from, size};
    return size == 0 || call_guarded(copy_bytes, &copy, nullptr);
}

bool write_plugin_bytes(void* to, const void* from, size_t size) {
    if (to == nullptr || !known_writable(to, size)) return false;
    Copy copy{to, from, size};
    return size == 0 || call_guarded(copy_bytes, &copy, nullptr);
}

bool probe_writable_bytes(void* at, size_t size) {
    if (at == nullptr || !known_writable(at, size)) return false;
    Touch touch{static_cast<volatile uint8_t*>(at), size};
    return size == 0 || call_guarded(touch_each_page, &touch, nullptr);
}

// Looked at before the room is made, so that a length no memory holds is refused.
bool copy_plugin_bytes(const void* from, size_t length, std::vector<uint8_t>& out) {
    if (length != 0 && !is_readable_memory(from, length)) return false;
    out.resize(length);
    return copy_guarded(out.data(), from, length);
}

bool copy_target(const ChangeTarget& from, CopiedTarget& out) {
    out.target = from;
    const size_t length = static_cast<size_t>(from.length);
    if (from.expected != nullptr) {
        if (!copy_plugin_bytes(from.expected, length, out.expected)) return false;
        out.target.expected = out.expected.data();
    }
    if (from.mask != nullptr) {
        if (!copy_plugin_bytes(from.mask, length, out.mask)) return false;
        out.target.mask = out.mask.data();
    }
    return true;
}

}  // namespace trevn
