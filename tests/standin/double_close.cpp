#include "tests/standin/double_close.h"

#include <windows.h>

#include "tests/standin/double_game.h"

namespace trevn::standin {
namespace {

HWND g_close_window = nullptr;
bool g_close_asked = false;

LRESULT CALLBACK close_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        say("window: asked to close");
        g_close_asked = true;
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Sees every message the thread takes from its queue, before it is dispatched.
LRESULT CALLBACK drop_close(int code, WPARAM wparam, LPARAM lparam) {
    auto* message = reinterpret_cast<MSG*>(lparam);
    if (code == HC_ACTION && wparam == PM_REMOVE && message->message == WM_CLOSE) {
        say("window: WM_CLOSE ignored");
        message->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

bool start_close_window(int argc, char** argv, std::string& error) {
    bool window = false;
    bool ignore_close = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--window") window = true;
        if (argument == "--ignore-close") ignore_close = true;
    }
    if (ignore_close &&
        SetWindowsHookExW(WH_GETMESSAGE, drop_close, nullptr, GetCurrentThreadId()) == nullptr) {
        error = "WM_CLOSE cannot be dropped (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (!window) return true;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = close_window_proc;
    type.hInstance = instance;
    type.lpszClassName = L"TrevnDoubleCloseWindow";
    if (RegisterClassExW(&type) == 0) {
        error = "the window's class cannot be registered (error " + std::to_string(GetLastError()) +
                ")";
        return false;
    }
    g_close_window =
        CreateWindowExW(0, type.lpszClassName, L"Europa Universalis IV", WS_OVERLAPPEDWINDOW, 0, 0,
                        320, 200, nullptr, nullptr, instance, nullptr);
    if (g_close_window == nullptr) {
        error = "the window cannot be made (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    ShowWindow(g_close_window, SW_SHOWNOACTIVATE);
    say("window: open");
    return true;
}

void close_window_frame() {
    if (g_close_window == nullptr) return;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool close_window_closed() {
    return g_close_asked;
}

}  // namespace trevn::standin
