#pragma once
// The loader's state as the overlay shows it, kept in UiState and read again at most once a
// second (refresh_snapshot is declared with the frame's steps).
#include <cstdint>

namespace overlay {

// The newest crash report, asked for once per process; later calls keep the first answer.
void read_crash_once();

// refresh_snapshot with the time given: at most once a second unless forced.
void refresh_snapshot_at(bool force, std::uint64_t now);

// The snapshot, the notices, the panel's message and the release check's members back to
// their first values, for the tests.
void reset_snapshot_and_notices();

}  // namespace overlay
