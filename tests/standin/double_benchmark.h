#pragma once
// The game double timed: --bench N plays a campaign in which a day passes every frame and
// times N of its frames, each day tick and each paint of the map, then ends its main loop and
// prints, before it quits:
//   "timings: frame N median X us p99 Y us"
//   "timings: day tick N median X us p99 Y us"
//   "timings: map paint N median X us p99 Y us"   (none when the map was not painted)
// A frame is the main loop's work of one frame (the game's frame and its drawing, without the
// wait for the next frame); a day tick is CGameState::HandleDailyTick with whatever detours
// it; a map paint is the game asking the colours of the map mode shown.
#include <cstdint>
#include <string>

#include "tests/standin/double_scripts.h"

namespace trevn::standin {

// The script "benchmark": the game ready, its map data read while the loader's main phase
// runs, a single-player campaign with a province view open (and, with --plugin-map-mode, the
// first map mode a plugin added shown), then a day every frame, timed from frame 200 on when
// benchmarking.
extern const Script kBenchmarkScript;

enum class Timed { frame, day_tick, map_paint };

// Reads --bench N and --plugin-map-mode; false with the reason for a count it cannot use.
bool start_benchmark(int argc, char** argv, std::string& error);
// Whether --bench was given, whether the timed frames have begun, and whether all are done.
bool benchmarking();
bool timing();
bool benchmark_done();
// The performance counter now, and what the span since `start` adds to `what`'s times (while
// timing).
int64_t timer_now();
void add_time(Timed what, int64_t start);
// Prints the lines above.
void report_timings();

}  // namespace trevn::standin
