#pragma once
// The game double's screen: a window like the game's, Direct3D 9 frames drawn into it, and
// the player's keys and clicks sent to it, for the overlay.
//
//   --window                 a 1280 x 800 window, its messages handled each frame; closing it
//                            ends the main loop
//   --size WxH               the window's client area and back buffer of that size instead
//                            (640 x 480 to 3840 x 2160), as players' screens have
//   --render [ex]            also a Direct3D 9 device (Direct3DCreate9, or Direct3DCreate9Ex
//                            and CreateDeviceEx with "ex"); each frame clears its back buffer to
//                            one colour, begins and ends a scene and presents it
//   --reset-at N             resets the device before frame N's scene
//   --second-device-at N     makes a new device in place of the first before frame N's scene
//   --offscreen-end-scene    each frame also ends a scene drawn into a texture, not the back
//                            buffer
//   --keys N=CHORD           presses and releases a chord ("Ctrl+Shift+F12", "Escape") at
//                            frame N
//   --click N=X,Y            moves the mouse to a point of the window at frame N, presses the
//                            left button at N+1 and releases it at N+4
//   --mouse-when FILE        whenever a file FILE is in place, whole (its last line ended),
//                            reads it, removes it and does what its lines say, from the next
//                            frame on: "press X,Y N" moves the mouse to a point of the window,
//                            presses the left button a frame later, holds it N frames and lets
//                            go; "drag X,Y DX,DY N" presses there the same way, moves the mouse
//                            by DX,DY in N even steps, a frame each, and lets go; "wheel X,Y N"
//                            moves there and turns the wheel N notches a frame
//                            later (negative: towards the player, which scrolls down); "keys
//                            CHORD" presses and releases a chord as --keys does; "reset" resets
//                            the device and "second-device" makes a new one in place of the
//                            first, before the scene; each line after the one before is done (a
//                            test's probe in the game says where, once it knows where its
//                            windows are, or a test once a picture shows what a step is for)
//   --shot N=FILE            writes the back buffer after frame N's scene as a PNG file
//   --shot-when WHEN=FILE    the same after the scene of the first frame that begins with a
//                            file WHEN in place (a test's probe in the game says when); a file
//                            WHEN put in place once a --mouse-when file is taken gives a picture
//                            of a frame after the one that took it
// Keys and clicks go through SendInput to the window, which is made the foreground window
// first, so that the key state the game polls changes as with a player's input. Frames, points
// and sizes are whole numbers in digits alone (frames from 1 to 1000000): any other value, or
// none, ends the start with why and exit code 2.
#include <string>

namespace trevn::standin {

// Reads the options above; false with the reason for one it cannot use.
bool start_screen(int argc, char** argv, std::string& error);
// The screen's part of frame `frame`: messages, input, polling the key state, the scene.
void screen_frame(int frame);
// The window was closed: the main loop ends.
bool screen_closed();

}  // namespace trevn::standin
