#include "window_hooks.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "clipboard.h"
#include "input_registry.h"
#include "key_chords.h"
#include "overlay_state.h"
#include "ui_host.h"

namespace overlay {
namespace {

// A subclassed window and the procedure it had. The procedure is written before the window is
// published, and window procedures look the window up without a lock.
struct Subclassed {
    std::atomic<HWND> window{nullptr};
    std::atomic<WNDPROC> previous{nullptr};
};
Subclassed g_subclassed[kMaxSubclassedWindows];
std::atomic<bool> g_table_full_logged{false};

trevn::Hook g_get_async_key_state;
trevn::Hook g_get_key_state;

// Buttons whose press the UI got; their release goes to the UI too, even once it is hidden.
// Only the window procedure touches it.
std::uint32_t g_ui_presses = 0;

using KeyStateFn = SHORT(WINAPI*)(int);

Subclassed* find_subclassed(HWND window) {
    for (Subclassed& entry : g_subclassed) {
        if (entry.window.load(std::memory_order_acquire) == window) return &entry;
    }
    return nullptr;
}

bool is_mouse_message(UINT message) {
    return message >= WM_MOUSEFIRST && message <= 0x20E;
}

// The messages the UI library's Win32 back end reads.
bool is_ui_message(UINT message) {
    return is_mouse_message(message) || message == WM_MOUSELEAVE ||
           (message >= WM_KEYDOWN && message <= WM_SYSCHAR) || message == WM_UNICHAR ||
           message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_INPUTLANGCHANGE;
}

bool key_held(int key) {
    return GetKeyState(key) < 0;
}

// Keeps the key-down table of trevn-overlay.input.
void track_keys(UINT message, WPARAM wparam) {
    KeyDownTable& keys = input_registry().keys;
    if (message == WM_KILLFOCUS || (message == WM_ACTIVATEAPP && wparam == 0)) {
        keys.clear();
    } else if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        keys.set(static_cast<std::uint32_t>(wparam), true);
    } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        keys.set(static_cast<std::uint32_t>(wparam), false);
    } else if (const int button = mouse_button_code(message, wparam); button != 0) {
        keys.set(static_cast<std::uint32_t>(button), is_button_down_message(message));
    }
}

// A key press the overlay answers itself: a key capture, the panel key, Esc closing the
// panel. True when the game must not see it. Pastes read the clipboard first.
bool handle_key_down(WPARAM wparam, LPARAM lparam) {
    State& s = state();
    const auto key = static_cast<std::uint32_t>(wparam);
    const bool shift = key_held(VK_SHIFT);
    const bool ctrl = key_held(VK_CONTROL);
    const bool alt = key_held(VK_MENU);
    if (s.key_capture.get()) {
        std::int64_t result = 0;
        if (key != VK_ESCAPE) {
            result = make_chord(key, shift, ctrl, alt);
            // A modifier or Windows key alone: the capture waits for the key with it.
            if (result == 0) return true;
        }
        s.captured_key.store(result, std::memory_order_release);
        s.key_capture.clear();
        s.dirty.set();
        return true;
    }
    const bool repeat = (lparam & (1 << 30)) != 0;
    if (!repeat && chord_matches(s.panel_key.load(), key, shift, ctrl, alt)) {
        // One step: the badge and the close button flip it on the render thread meanwhile.
        const bool open = s.panel_open.flip();
        if (open) s.visible.set();
        s.dirty.set();
        return true;
    }
    if (key == VK_ESCAPE && s.panel_open.get() && !s.want_text_input.get()) {
        s.panel_open.clear();
        s.dirty.set();
        return true;
    }
    if (s.want_text_input.get() && ((ctrl && key == 'V') || (shift && key == VK_INSERT))) {
        read_clipboard();
    }
    return false;
}

// Whether the game must not see the message while the overlay is visible.
bool hidden_from_game(UINT message, WPARAM wparam, LPARAM lparam) {
    const State& s = state();
    const bool mouse = s.want_mouse.get();
    const bool keyboard = s.want_keyboard.get();
    if (mouse && is_mouse_message(message) && !is_button_up_message(message)) return true;
    if (keyboard) {
        // Alt+F4 still closes the game; key releases always reach it.
        if (message == WM_KEYDOWN) return true;
        if (message == WM_SYSKEYDOWN) return wparam != VK_F4;
        if (message == WM_CHAR || message == WM_DEADCHAR || message == WM_SYSCHAR ||
            message == WM_UNICHAR) {
            return true;
        }
    }
    if (message == WM_INPUT && (mouse || keyboard)) {
        RAWINPUTHEADER header{};
        UINT size = sizeof header;
        if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_HEADER, &header, &size,
                            sizeof header) == sizeof header) {
            return (header.dwType == RIM_TYPEMOUSE && mouse) ||
                   (header.dwType == RIM_TYPEKEYBOARD && keyboard);
        }
    }
    return false;
}

// The overlay's part of a message; an answer when the game's procedure must not run.
bool overlay_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& answer) {
    track_keys(message, wparam);
    answer = 0;
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && handle_key_down(wparam, lparam)) {
        return true;
    }
    if (on_key_message(window, message, wparam, lparam)) return true;

    bool release_for_ui = false;
    if (is_button_up_message(message)) {
        const std::uint32_t bit = 1u << mouse_button_code(message, wparam);
        release_for_ui = (g_ui_presses & bit) != 0;
        g_ui_presses &= ~bit;
    }
    const State& s = state();
    if (s.visible.get()) {
        if (is_ui_message(message)) {
            forward_to_ui(window, message, wparam, lparam);
            if (is_button_down_message(message))
                g_ui_presses |= 1u << mouse_button_code(message, wparam);
        }
        if (hidden_from_game(message, wparam, lparam)) {
            // Raw input the UI holds is still answered as Windows would, without the game.
            if (message == WM_INPUT) answer = DefWindowProcW(window, message, wparam, lparam);
            return true;
        }
    } else if (release_for_ui || message == WM_MOUSELEAVE) {
        // The UI never keeps a button held that the player let go of.
        forward_to_ui(window, message, wparam, lparam);
    }
    return false;
}

}  // namespace

bool is_button_up_message(UINT message) {
    return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP ||
           message == WM_XBUTTONUP;
}

bool is_button_down_message(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK:
            return true;
        default:
            return false;
    }
}

int mouse_button_code(UINT message, WPARAM wparam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            return 1;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
            return 2;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
            return 4;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
        case WM_XBUTTONDBLCLK:
            return HIWORD(wparam) == XBUTTON2 ? 6 : 5;
        default:
            return 0;
    }
}

void subclass_window(HWND window) {
    if (window == nullptr || find_subclassed(window) != nullptr) return;
    Subclassed* free = find_subclassed(nullptr);
    if (free == nullptr) {
        if (!g_table_full_logged.exchange(true)) {
            log_warning("the overlay follows at most {} game windows; window {} is not followed",
                        kMaxSubclassedWindows, static_cast<void*>(window));
        }
        return;
    }
    SetLastError(0);
    const LONG_PTR previous =
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(window_proc));
    if (previous == 0) {
        log_warning("cannot subclass the game window (error {}); the panel key does not work",
                    static_cast<unsigned long>(GetLastError()));
        return;
    }
    free->previous.store(reinterpret_cast<WNDPROC>(previous), std::memory_order_relaxed);
    free->window.store(window, std::memory_order_release);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Subclassed* entry = find_subclassed(window);
    const WNDPROC previous =
        entry != nullptr ? entry->previous.load(std::memory_order_relaxed) : nullptr;
    if (message == WM_NCDESTROY) {
        // The window's last message: its handle may be reused by a window the overlay never
        // subclassed, which must not reach this procedure's record.
        const LRESULT answer = previous != nullptr
                                   ? CallWindowProcW(previous, window, message, wparam, lparam)
                                   : DefWindowProcW(window, message, wparam, lparam);
        if (entry != nullptr) entry->window.store(nullptr, std::memory_order_release);
        return answer;
    }
    try {
        LRESULT answer = 0;
        if (overlay_message(window, message, wparam, lparam, answer)) return answer;
    } catch (...) {
        // The game's window works on without the overlay's part of this message.
    }
    if (previous != nullptr) return CallWindowProcW(previous, window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

void replace_key_state_imports(const trevn::Host& host) {
    host.replace_import(g_get_async_key_state, "USER32.dll", "GetAsyncKeyState",
                        hooked_get_async_key_state);
    host.replace_import(g_get_key_state, "USER32.dll", "GetKeyState", hooked_get_key_state);
}

namespace {

SHORT key_state(const trevn::Hook& hook, int key) {
    const State& s = state();
    const bool mouse = key == VK_LBUTTON || key == VK_RBUTTON || key == VK_MBUTTON ||
                       key == VK_XBUTTON1 || key == VK_XBUTTON2;
    if (mouse ? s.want_mouse.get() : s.want_keyboard.get()) return 0;
    return reinterpret_cast<KeyStateFn>(hook.original)(key);
}

}  // namespace

SHORT WINAPI hooked_get_async_key_state(int key) {
    return key_state(g_get_async_key_state, key);
}

SHORT WINAPI hooked_get_key_state(int key) {
    return key_state(g_get_key_state, key);
}

void reset_window_hooks() {
    for (Subclassed& entry : g_subclassed) {
        HWND window = entry.window.exchange(nullptr);
        if (window != nullptr && IsWindow(window)) {
            SetWindowLongPtrW(window, GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(entry.previous.load()));
        }
        entry.previous.store(nullptr);
    }
    g_table_full_logged.store(false);
    g_get_async_key_state.remove();
    g_get_key_state.remove();
    g_ui_presses = 0;
}

}  // namespace overlay
