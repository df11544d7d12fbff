#pragma once
// The game double's own clock of its frames, for tests that bound what a start costs the game
// (--frame-times): each iteration of the main loop (the game's frame with every hooked call,
// the plugins' per-frame events and whatever they run on the main thread, without the wait for
// the next frame), and the call of the game's frame function in which the game became ready
// (where the plugins' ready handlers run). The frame that holds that call is told apart: a
// game's ready step is its loading screen's end, not a frame of play. Before it quits the
// double prints:
//   "frame times: longest X us in frame N of M besides the ready frame, most processor time
//    P us in frame K; ready frame Z us, its ready call Y us in frame R"   (one line)
// The processor time is the main thread's in a frame, by the kernel's own clock of the thread
// under Wine on Linux (Windows' thread times step by 10-16 ms, a third of a frame's work): what
// the frame's work took, not the time it waited for a processor on a busy machine.
// (from "ready frame" on "no ready call" when the game never became ready).
#include <cstdint>

namespace trevn::standin {

// Reads --frame-times.
void start_frame_times(int argc, char** argv);
// Counts a frame of the main loop that began at `start` (timer_now's counter).
void note_frame(int frame, int64_t start);
// Counts the call of the frame function that began at `start`, when it made the game ready.
void note_ready_call(int frame, int64_t start);
// Prints the line above, when asked for.
void report_frame_times();

}  // namespace trevn::standin
