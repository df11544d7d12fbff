/*
 * Installs, when asked on the command line, a message hook that turns WM_CLOSE into a harmless
 * message before it is dispatched.
 */
#include "tests/standin/double_close.h"

#include <windows.h>

#include "tests/standin/double_game.h"

namespace trevn::standin {
namespace {

// Sees every message the main thread takes from its queue, before it is dispatched.
LRESULT CALLBACK drop_close(int code, WPARAM wparam, LPARAM lparam) {
    auto* message = reinterpret_cast<MSG*>(lparam);
    // A message only peeked at stays queued and comes through again, so acting on removal alone
    // logs it once.
    if (code == HC_ACTION && wparam == PM_REMOVE && message->message == WM_CLOSE) {
        say("window: WM_CLOSE ignored");
        // The hook cannot take a message away, so it rewrites it in place.
        message->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

bool start_ignoring_close(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--ignore-close") continue;
        // Hooks the calling thread alone, so this must run on the thread that pumps the window's
        // messages.
        if (SetWindowsHookExW(WH_GETMESSAGE, drop_close, nullptr, GetCurrentThreadId()) ==
            nullptr) {
            error = "WM_CLOSE cannot be dropped (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        return true;
    }
    return true;
}

}  // namespace trevn::standin
