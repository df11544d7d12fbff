#pragma once
// Text between the UI library and the Windows clipboard. The library asks for the clipboard
// inside the frame, where opening it could wait on another program, so a paste reads it on
// the window thread at the key press and a copy writes it after the frame.

namespace overlay {

// Window thread, at Ctrl+V or Shift+Insert in a text field: the clipboard's text becomes
// what the library's paste reads (empty when there is none).
void read_clipboard();

// After the frame, outside the render lock: text the frame copied goes to the clipboard.
void write_clipboard();

// The library's callbacks.
void set_clipboard_text(void* user, const char* text);
const char* get_clipboard_text(void* user);

}  // namespace overlay
