#include "tests/standin/double_window.h"

#include <algorithm>
#include <string>

#include "tests/standin/double_game.h"

namespace trevn::standin {
namespace {

bool g_closed = false;
int g_width = 1280;
int g_height = 800;

// What reaches the game's own window procedure: the overlay keeps some of it away.
LRESULT CALLBACK game_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            say("window: closed");
            g_closed = true;
            return 0;
        case WM_LBUTTONDOWN:
            say("window: left button down at " +
                std::to_string(static_cast<short>(LOWORD(lparam))) + "," +
                std::to_string(static_cast<short>(HIWORD(lparam))));
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if ((lparam & (1 << 30)) == 0) say("window: key down " + std::to_string(wparam));
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int window_width() {
    return g_width;
}

int window_height() {
    return g_height;
}

void set_window_size(int width, int height) {
    g_width = width;
    g_height = height;
}

HWND open_window(bool takes_input) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = game_window_proc;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = L"TrevnDoubleWindow";
    if (RegisterClassExW(&type) == 0) {
        say("window: cannot register its class (error " + std::to_string(GetLastError()) + ")");
        return nullptr;
    }
    RECT frame{0, 0, g_width, g_height};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRect(&frame, style, FALSE);
    // Above every other window: the tests that run beside on the same display open windows of
    // their own (the manager's), which would otherwise take the clicks sent to this one.
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = takes_input ? std::max(0, GetSystemMetrics(SM_CXSCREEN) - width) : 0;
    const int top = takes_input ? std::max(0, GetSystemMetrics(SM_CYSCREEN) - height) : 0;
    // A double that is sent no input never takes the foreground: one that opens while another
    // is sent keys would otherwise take them.
    const DWORD extended = WS_EX_TOPMOST | (takes_input ? 0 : WS_EX_NOACTIVATE);
    HWND window =
        CreateWindowExW(extended, type.lpszClassName, L"Europa Universalis IV", style, left, top,
                        width, height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        say("window: cannot be made (error " + std::to_string(GetLastError()) + ")");
        return nullptr;
    }
    ShowWindow(window, takes_input ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (takes_input) SetForegroundWindow(window);
    UpdateWindow(window);
    RECT client{};
    GetClientRect(window, &client);
    say("window: " + std::to_string(client.right) + " x " + std::to_string(client.bottom));
    return window;
}

void pump_window() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool window_closed() {
    return g_closed;
}

}  // namespace trevn::standin
