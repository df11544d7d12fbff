#pragma once
// The game double: the stand-in's application, root, sessions, front end, speed and GUI
// objects at the game's offsets, its main loop's frames and the script they play.
#include <cstdint>
#include <string>

namespace trevn::standin {

// The game's objects as byte blocks, at these offsets (the game plugin's symbols declare
// them; the assembly in double_sites.cpp uses the same numbers).
namespace offsets {
// The application.
inline constexpr size_t kQuitFlag = 0x83;
inline constexpr size_t kQuitRequest = 0x2F8;
inline constexpr size_t kFrameCounter = 0x320;
inline constexpr size_t kAppSize = 0x400;
// The root.
inline constexpr size_t kDate = 0x1DD0;
inline constexpr size_t kSession = 0x1E00;
inline constexpr size_t kSpeed = 0x1E08;
inline constexpr size_t kIronman = 0x24D0;
inline constexpr size_t kPlayed = 0x1E60;  // the played country's tag
inline constexpr size_t kRootSize = 0x2500;
// An in-game session: its class, network state, speed object and out-of-sync handler.
inline constexpr size_t kNetwork = 0x28;
inline constexpr size_t kSpeedObject = 0x418;
inline constexpr size_t kOosHandler = 0x5C0;
inline constexpr size_t kSessionSize = 0x600;
inline constexpr size_t kMultiplayer = 0x10;  // in the network state
// The speed object.
inline constexpr size_t kOosPause = 0x19;
inline constexpr size_t kPlayerPause = 0x48;
inline constexpr size_t kOtherPause = 0x49;  // an event or a dialog holds the game
inline constexpr size_t kSpeedSize = 0x60;
// The out-of-sync handler.
inline constexpr size_t kOosFlag = 0x8;
// The front end.
inline constexpr size_t kFrontEndState = 0x900;
inline constexpr size_t kFrontEndSize = 0x908;
// The GUI.
inline constexpr size_t kTextReceiver = 0x1A8;
inline constexpr size_t kShortcutEnabled = 0x2C1;
inline constexpr size_t kShortcutListeners = 0x2D8;
inline constexpr size_t kGuiSize = 0x300;
}  // namespace offsets

// The date the root holds while none is set.
inline constexpr int32_t kUnsetDate = 43808760;

// Reads the double's options (--script NAME, -userdir=FOLDER, --load-before-ready,
// --no-write-folder); false with the reason for an unknown script.
bool start_game(int argc, char** argv, std::string& error);
// One outer frame of the main loop, number `frame` (from 1): the application's frame, which
// plays the script's steps for that frame. Nothing once the application left its loop.
void game_frame(int frame);
// Asks the application to quit and runs the frame in which it leaves its main loop.
void quit_game();

// Writes "standin: <text>" and a line end to standard output, except in a benchmark's timed
// frames.
void say(const std::string& text);
// The same in any frame, reading no state of the double's: for the watchdog, whose thread may
// run before the double's C runtime has started, and whose words no start may hold back.
void say_at_any_time(const std::string& text);

}  // namespace trevn::standin
