#pragma once
// The game double's window.
#include <windows.h>

namespace trevn::standin {

inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 800;

// A shown window with a 1280 x 800 client area; null with the reason said when it fails. One
// that is sent clicks and keys stands at the screen's bottom right, apart from the doubles of
// tests running beside it, which stand at the top left.
HWND open_window(bool takes_input);
// Handles the messages waiting for the window's thread.
void pump_window();
bool window_closed();

}  // namespace trevn::standin
