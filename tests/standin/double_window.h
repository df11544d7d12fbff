#pragma once
// The game double's window.
#include <windows.h>

namespace trevn::standin {

// The client area's size: 1280 x 800 unless set before the window opens.
int window_width();
int window_height();
void set_window_size(int width, int height);

// A shown window with a client area of that size; null with the reason said when it fails. One
// that is sent clicks and keys stands at the screen's bottom right, apart from the doubles of
// tests running beside it, which stand at the top left.
HWND open_window(bool takes_input);
// Handles the messages waiting for the window's thread.
void pump_window();
bool window_closed();

}  // namespace trevn::standin
