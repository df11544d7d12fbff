#pragma once
// How the game double takes a request to close its window, for the manager's benchmark:
//
//   --ignore-close  WM_CLOSE is dropped before the window (--window, double_screen.h) sees it,
//                   as by a game that hangs while it shuts down
#include <string>

namespace trevn::standin {

// Reads the option above; false with the reason when it cannot be followed.
bool start_ignoring_close(int argc, char** argv, std::string& error);

}  // namespace trevn::standin
