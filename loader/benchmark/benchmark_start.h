#pragma once
// The benchmark's steps in start-up and in the phases.
#include <cstdint>

namespace trevn {

struct LoaderState;

// In an armed start: replaces the game's import of CreateFileW to time its first opens; a
// failure is a warning and leaves the record's first opens null.
void time_first_opens(LoaderState& state);

// Creates the benchmark service (in every start) and registers trevn.benchmark version 1.
void register_benchmark_service(LoaderState& state);

// After a phase: its plugins that failed to load are no longer participants, nor are their
// modules.
void drop_failed_participants(LoaderState& state, uint32_t phase);

}  // namespace trevn
