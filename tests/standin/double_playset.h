#pragma once
// The script "big-playset": a start whose playset may be huge, played without the double
// ever waiting inside a frame, so that its frame times (double_frame_times.h) hold only the
// game's and the plugins' work. Each step waits, frame after frame, for what it needs:
//   the game loads its data (frames) until the loader's main phase is done, then is ready in
//   the main menu; once trevn-map has registered a mode of a mod's rule files, the
//   single-player lobby, a new game on 11 November 1444, the first plugin button of tab 4
//   clicked, a day a frame into December, the main menu, and the game quits.
// It says "playset: <what>" for each step, and gives up (says so, and quits) after a wait of
// more than two minutes.
#include "tests/standin/double_scripts.h"

namespace trevn::standin {

extern const Script kBigPlaysetScript;

}  // namespace trevn::standin
