#pragma once
// Opening a link in the player's browser without holding up the frame: a short thread of its
// own, since the shell may take a while and wants COM on its thread.
#include <windows.h>

#include <string>

namespace overlay {

// The thread's body: opens the link with the shell and frees it. `link` is a std::wstring
// made with new, which the thread owns.
DWORD WINAPI open_link_thread(void* link);

// Opens a UTF-8 link in the user's browser from a detached thread; an empty or unconvertible
// link, or a thread that cannot start, does nothing.
void open_url(const std::string& link);

// Where open_url hands the converted link; the default starts open_link_thread with it.
// Tests put a recorder here.
using LinkOpener = void (*)(const std::wstring& link);
extern LinkOpener link_opener;
void open_link_on_thread(const std::wstring& link);

}  // namespace overlay
