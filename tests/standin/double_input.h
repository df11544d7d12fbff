#pragma once
// The player's keys and clicks, sent to the double's window, and the key state the game
// polls each frame.
#include <windows.h>

#include <cstdint>
#include <string>

namespace trevn::standin {

// A chord to press and release at a frame; false for a chord that does not read.
bool schedule_keys(int frame, const std::string& chord);
// A click at a point of the window's client area: the move at the frame, the press one frame
// later, the release three after that.
void schedule_click(int frame, int x, int y);
// A press of the left button at a point of the window's client area: the move at the frame,
// the press one frame later, held `held` frames, then the release.
void schedule_press(int frame, int x, int y, int held);
// A drag with the left button: pressed at a point (the move at the frame, the press one frame
// later), moved by (dx, dy) in `steps` even steps, one a frame, then released.
void schedule_drag(int frame, int x, int y, int dx, int dy, int steps);
// The mouse wheel turned at a point of the window's client area: the move at the frame, then
// `notches` notches one frame later (negative: towards the player, which scrolls down).
void schedule_wheel(int frame, int x, int y, int notches);

// Sends what is due at this frame (waiting while the window is not the foreground window).
void send_input(HWND window, int frame);
// Polls the left button with GetAsyncKeyState and GetKeyState, as the game polls its keys,
// and says when what they answer changes.
void poll_keys(int frame);

}  // namespace trevn::standin
