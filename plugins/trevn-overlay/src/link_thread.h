#pragma once
// Opening a link in the player's browser without holding up the frame: a short thread of its
// own, since the shell may take a while and wants COM on its thread.
#include <windows.h>

namespace overlay {

// The thread's body: opens the link with the shell and frees it. `link` is a std::wstring
// made with new, which the thread owns.
DWORD WINAPI open_link_thread(void* link);

}  // namespace overlay
