#pragma once
// How the changes of a site lead on to each other: each chainable change has a next cell
// that holds the entry point of what follows it.
#include <cstdint>

#include "loader/changes/change_records.h"

namespace trevn {

// The 8-byte target of the change's jump slot, or for a pointer swap the plugin's own
// cell; null when the change has neither.
uint64_t* next_cell(const Change& change);
// Where the chain enters the change: its counting stub when it has one, else its function.
uint64_t entry_point(const Change& change);
// Stores the value into the change's next cell by an atomic exchange.
void store_next(const Change& change, uint64_t value);

}  // namespace trevn
