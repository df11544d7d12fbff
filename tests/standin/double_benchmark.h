#pragma once
// The game double timed: --bench N plays a campaign in which a day passes every frame and
// times N of its frames, each day tick and each paint of the map, then ends its main loop and
// prints, before it quits:
//   "timings: frame N median X us p99 Y us"
//   "timings: day tick N median X us p99 Y us"
//   "timings: map paint N median X us p99 Y us"   (none when the map was not painted)
//   "timings: hooked calls N median X us p99 Y us"
//   "timings: game calls N median X us p99 Y us"
//   "timings: frame detours N median X us p99 Y us"
// A frame is the main loop's work of one frame (the game's frame and its drawing, without the
// wait for the next frame); a day tick is CGameState::HandleDailyTick with whatever detours
// it and the day's script blocks; a map paint is the game asking the colours of the map mode
// shown. A frame's hooked calls are its time inside the calls Trevn can detour (the main
// loop's frame check, the game's frame function with the day, events and map paints it runs,
// and IDirect3DDevice9::EndScene): the frame without Direct3D's other work and the window's
// messages, whose time under a software renderer varies far more than Trevn's work. Its game
// calls are the hooked calls without those into Windows (EndScene and the polled keys), whose
// time follows the machine's load. Its frame detours are the time of the game's frame
// function outside the function's own body: what the detours placed on it take (the game
// plugin's frame work, with the subscribers of the events it publishes), so that what the
// game calls gain can be told apart from what a plugin's frame work costs.
#include <cstdint>
#include <string>

#include "tests/standin/double_scripts.h"

namespace trevn::standin {

// The script "benchmark": the game ready, its map data read while the loader's main phase
// runs, a single-player campaign with a province view open (and, with --plugin-map-mode, the
// first map mode a plugin added shown), then a day every frame, timed from frame 200 on when
// benchmarking.
extern const Script kBenchmarkScript;

enum class Timed { frame, day_tick, map_paint, hooked_calls, game_calls, frame_detours };
inline constexpr int kTimedKinds = 6;

// Reads --bench N and --plugin-map-mode; false with the reason for a count it cannot use.
bool start_benchmark(int argc, char** argv, std::string& error);
// The frames --bench times (0 without it). Whether --bench was given, whether the timed frames run (the double says nothing while they
// do), and whether all are done.
int benchmark_frames();
bool benchmarking();
bool timing();
bool benchmark_done();
// The performance counter now, and what the span since `start` adds to `what`'s times (while
// timing).
int64_t timer_now();
void add_time(Timed what, int64_t start);
// Adds the span since `start` to the frame's hooked calls (while timing), and to its game
// calls unless the call went into Windows.
void add_hooked_time(int64_t start, bool into_windows);
// Adds the span since `start` of the game's frame function to the frame's detours, and the
// span of its body (measured inside it) back out of them.
void add_frame_function_time(int64_t start);
void add_frame_body_time(int64_t start);
// Prints the lines above.
void report_timings();

}  // namespace trevn::standin
