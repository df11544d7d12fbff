#pragma once
// Calling trevn.control as an older or newer loader may offer it: a slot only when the table
// reaches it, out-records zeroed and sized, texts copied at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "trevn/trevn_control.h"

namespace overlay {

// The table when its size word (its low 32 bits, as the load compares it) covers the slot at
// `offset` with the group of slots it came with, and the slot is set; else null.
const TrevnControlApi* control_with_slot(std::size_t offset);

#define TREVN_CONTROL_SLOT(name) ::overlay::control_with_slot(offsetof(TrevnControlApi, name))

// An out-record as the loader expects it: zeroed, its size word set to its full size.
template <class Record>
Record sized_record() {
    Record record;
    std::memset(&record, 0, sizeof record);
    record.size = static_cast<std::uint32_t>(sizeof record);
    return record;
}

// How many bytes of a record the loader wrote: its answer, never more than the record.
template <class Record>
std::uint32_t written_size(const Record& record) {
    return record.size < sizeof record ? record.size : static_cast<std::uint32_t>(sizeof record);
}

// A text of the loader; null reads as empty.
inline std::string copy_text(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// The callback for texts of open length: replaces the std::string at `user`.
void store_text(void* user, const char* text, std::size_t size);

}  // namespace overlay
