#pragma once
// The game window and the game's key polling while the overlay runs: the window's procedure
// is replaced so the overlay sees keys and the mouse first, hands them to the UI and keeps
// from the game what the UI takes; the game's imports of GetAsyncKeyState and GetKeyState
// answer "up" for what the UI holds.
#include <windows.h>

#include "trevn/trevn.hpp"

namespace overlay {

// How many game windows the overlay follows at most.
inline constexpr int kMaxSubclassedWindows = 4;

// Installs window_proc on the window once; nothing for null. Called with hook_lock held.
void subclass_window(HWND window);

// The game window's procedure while the overlay runs.
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The mouse messages of a button going down: presses and double clicks.
bool is_button_down_message(UINT message);
// The mouse messages of a button going up.
bool is_button_up_message(UINT message);

// 1 left, 2 right, 4 middle, 5 and 6 the X buttons, for the mouse-button messages; else 0.
int mouse_button_code(UINT message, WPARAM wparam);

// Start-up: replaces the game's imports of GetAsyncKeyState and GetKeyState; a refusal throws.
void replace_key_state_imports(const trevn::Host& host);
SHORT WINAPI hooked_get_async_key_state(int key);
SHORT WINAPI hooked_get_key_state(int key);

// Gives every subclassed window its own procedure back and takes the import replacements
// out, for the tests.
void reset_window_hooks();

}  // namespace overlay
