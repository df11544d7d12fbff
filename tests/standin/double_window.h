#pragma once
// The game double's window.
#include <windows.h>

namespace trevn::standin {

inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 800;

// A shown window with a 1280 x 800 client area; null with the reason said when it fails.
HWND open_window();
// Handles the messages waiting for the window's thread.
void pump_window();
bool window_closed();

}  // namespace trevn::standin
