#pragma once
// How the game double takes a request to close its window, for the manager's benchmark:
//
//   --window        a plain top-level window, its messages handled each frame; WM_CLOSE
//                   ends the main loop, as closing the game's window does
//   --ignore-close  WM_CLOSE is dropped before any window procedure sees it, as by a game
//                   that hangs while it shuts down
#include <string>

namespace trevn::standin {

// Reads the options above; false with the reason when the window cannot be made.
bool start_close_window(int argc, char** argv, std::string& error);
// Handles the messages waiting for the main thread.
void close_window_frame();
// The window was asked to close, and the request was not dropped.
bool close_window_closed();

}  // namespace trevn::standin
