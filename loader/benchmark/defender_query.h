#pragma once
// Whether Microsoft Defender updated its definitions since the previous start: a fresh set of
// definitions makes the next start's file scans slow, so the benchmark labels such a start.
#include <cstdint>
#include <optional>

namespace trevn {

// The creation time (FILETIME) of the newest event 2000 of the Defender log, 0 when the log
// holds none, nothing when it cannot be asked (no event-log library, no such log, an error).
std::optional<uint64_t> defender_definitions_changed();

}  // namespace trevn
