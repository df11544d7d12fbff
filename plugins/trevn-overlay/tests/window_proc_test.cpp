#include "window_hooks.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "clipboard.h"
#include "d3d9_hooks.h"
#include "fake_d3d9.h"
#include "input_registry.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "real_device.h"
#include "ui_host.h"
#include "ui_state.h"

namespace overlay::testing {
namespace {

// What the game's own window procedure received.
std::vector<UINT> g_game_messages;

LRESULT CALLBACK game_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    g_game_messages.push_back(message);
    return DefWindowProcW(window, message, wparam, lparam);
}

constexpr LPARAM kRepeat = 1 << 30;

class WindowProcedure : public OverlayTest {
protected:
    WindowProcedure() {
        window = make_window(L"OverlayWindowProcTest", game_procedure);
        {
            const std::lock_guard hold(hook_lock());
            subclass_window(window);
        }
        state().panel_key.store(kCtrlShiftF12);
        g_game_messages.clear();
    }
    ~WindowProcedure() override {
        reset_overlay();
        release_modifiers();
        DestroyWindow(window);
    }

    // The modifiers this thread's key state holds, as GetKeyState reads them.
    void hold(std::initializer_list<int> keys) {
        BYTE state[256] = {};
        for (const int key : keys) state[key] = 0x80;
        SetKeyboardState(state);
    }
    void release_modifiers() { hold({}); }

    // Whether the game's procedure saw the message.
    bool game_saw(UINT message, WPARAM wparam = 0, LPARAM lparam = 0, UINT as = 0) {
        g_game_messages.clear();
        SendMessageW(window, message, wparam, lparam);
        for (const UINT seen : g_game_messages) {
            if (seen == (as != 0 ? as : message)) return true;
        }
        return false;
    }

    HWND window = nullptr;
    // Outlives the UI's hold on it: the fixture lets go of the UI before its members go.
    FakeDevice device;
};

TEST_F(WindowProcedure, AHeldPanelKeyTogglesOnce) {
    State& s = state();
    hold({VK_CONTROL, VK_SHIFT});
    EXPECT_FALSE(game_saw(WM_KEYDOWN, VK_F12));
    EXPECT_TRUE(s.panel_open.get());
    EXPECT_TRUE(s.visible.get());
    EXPECT_TRUE(s.dirty.get());
    for (int i = 0; i < 3; ++i) game_saw(WM_KEYDOWN, VK_F12, kRepeat);
    EXPECT_TRUE(s.panel_open.get());
    // The next press closes it.
    EXPECT_FALSE(game_saw(WM_KEYDOWN, VK_F12));
    EXPECT_FALSE(s.panel_open.get());
    // Other modifiers are another chord; F12 alone reaches the game.
    hold({VK_CONTROL, VK_SHIFT, VK_MENU});
    EXPECT_TRUE(game_saw(WM_KEYDOWN, VK_F12));
    hold({});
    EXPECT_TRUE(game_saw(WM_KEYDOWN, VK_F12));
    EXPECT_FALSE(s.panel_open.get());
}

// The badge and the panel's close button flip the panel on the render thread while the panel
// key flips it on the window's: no toggle is lost between them. The other thread flips for as
// long as the presses run, and every round checks the state against both counts: a lost
// toggle shows as a wrong state in about half of the rounds it happens in, so many rounds of
// many races cannot all hide one.
TEST_F(WindowProcedure, ThePanelKeyAndTheBadgeNeverLoseAToggle) {
    State& s = state();
    hold({VK_CONTROL, VK_SHIFT});
    constexpr int kRounds = 100;
    constexpr int kPresses = 500;
    for (int round = 0; round < kRounds; ++round) {
        const bool open_before = s.panel_open.get();
        std::atomic<bool> pressing{true};
        std::atomic<long> flips{0};
        std::thread badge([&] {
            long flipped = 0;
            while (pressing.load(std::memory_order_relaxed)) {
                s.panel_open.flip();
                flips.store(++flipped, std::memory_order_release);
            }
        });
        // The presses begin once the other thread flips, so that the two overlap.
        while (flips.load(std::memory_order_acquire) == 0) std::this_thread::yield();
        // Wine may sync this thread's key state with the display's when another program's
        // window takes the focus, so a press can reach the game as plain F12: only the presses
        // the overlay took count, and the modifiers are held again after such a press. A busy
        // display can take them often; the round ends once enough presses were taken, or
        // after a bounded number of tries.
        long taken = 0;
        for (int tries = 0; taken < kPresses && tries < 50 * kPresses; ++tries) {
            if (game_saw(WM_KEYDOWN, VK_F12)) {
                hold({VK_CONTROL, VK_SHIFT});
            } else {
                ++taken;
            }
        }
        pressing.store(false);
        badge.join();
        ASSERT_GT(taken, 0) << "round " << round << ": no press reached the overlay";
        const long toggles = taken + flips.load();
        ASSERT_EQ(s.panel_open.get(), open_before != (toggles % 2 == 1))
            << "round " << round << ": " << taken << " presses taken beside " << flips.load()
            << " flips";
    }
}

TEST_F(WindowProcedure, EscClosesThePanelOnlyWithoutAFocusedField) {
    State& s = state();
    s.panel_open.set();
    s.visible.set();
    s.want_keyboard.set();
    s.want_text_input.set();
    // The text field gets it (the game not, the UI has the keyboard); the panel stays.
    EXPECT_FALSE(game_saw(WM_KEYDOWN, VK_ESCAPE));
    EXPECT_TRUE(s.panel_open.get());
    s.want_text_input.clear();
    EXPECT_FALSE(game_saw(WM_KEYDOWN, VK_ESCAPE));
    EXPECT_FALSE(s.panel_open.get());
    // With the panel closed (and drawn so) Esc is the game's.
    s.visible.clear();
    s.want_keyboard.clear();
    EXPECT_TRUE(game_saw(WM_KEYDOWN, VK_ESCAPE));
}

TEST_F(WindowProcedure, WhatTheGameSeesWhileTheUiHoldsTheKeyboardOrTheMouse) {
    State& s = state();
    s.visible.set();
    s.want_keyboard.set();
    hold({VK_MENU});
    EXPECT_TRUE(game_saw(WM_SYSKEYDOWN, VK_F4)) << "Alt+F4 still closes the game";
    EXPECT_FALSE(game_saw(WM_SYSKEYDOWN, 'A'));
    hold({});
    EXPECT_FALSE(game_saw(WM_KEYDOWN, 'A'));
    EXPECT_FALSE(game_saw(WM_CHAR, 'a'));
    EXPECT_TRUE(game_saw(WM_KEYUP, 'A')) << "releases always reach the game";
    EXPECT_TRUE(game_saw(WM_LBUTTONDOWN)) << "the UI does not hold the mouse";

    s.want_keyboard.clear();
    s.want_mouse.set();
    EXPECT_TRUE(game_saw(WM_KEYDOWN, 'A'));
    EXPECT_FALSE(game_saw(WM_LBUTTONDOWN));
    EXPECT_FALSE(game_saw(WM_MOUSEMOVE));
    EXPECT_FALSE(game_saw(WM_MOUSEWHEEL));
    EXPECT_TRUE(game_saw(WM_LBUTTONUP));
    EXPECT_TRUE(game_saw(WM_RBUTTONUP));

    // Hidden, the overlay keeps nothing.
    s.visible.clear();
    EXPECT_TRUE(game_saw(WM_LBUTTONDOWN));
}

TEST_F(WindowProcedure, KeyCapture) {
    State& s = state();
    struct Press {
        std::initializer_list<int> held;
        WPARAM key;
        std::int64_t captured;  // -1: still waiting
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
    };
    const Case cases[] = {
        {"Shift alone waits, then Esc cancels",
         {{{VK_SHIFT}, VK_SHIFT, -1}, {{VK_SHIFT}, VK_LSHIFT, -1}, {{}, VK_ESCAPE, 0}}},
        {"Ctrl+K", {{{VK_CONTROL}, VK_CONTROL, -1}, {{VK_CONTROL}, 'K', 0x24B}}},
        {"Ctrl+Shift+Alt+F5", {{{VK_CONTROL, VK_SHIFT, VK_MENU}, VK_F5, 0x774}}},
        {"the panel key is captured, not toggled",
         {{{VK_CONTROL, VK_SHIFT}, VK_F12, kCtrlShiftF12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.key_capture.set();
        s.captured_key.store(-1);
        s.dirty.clear();
        for (const Press& press : c.presses) {
            hold(press.held);
            EXPECT_FALSE(game_saw(WM_KEYDOWN, press.key)) << press.key;
            EXPECT_EQ(s.captured_key.load(), press.captured) << press.key;
            EXPECT_EQ(s.key_capture.get(), press.captured < 0) << press.key;
        }
        EXPECT_TRUE(s.dirty.get());
        EXPECT_FALSE(s.panel_open.get());
    }
}

TEST_F(WindowProcedure, KeysAndButtonsDownAreTracked) {
    KeyDownTable& keys = input_registry().keys;
    game_saw(WM_KEYDOWN, 'K');
    game_saw(WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2));
    EXPECT_TRUE(keys.is_down('K'));
    EXPECT_TRUE(keys.is_down(6));
    game_saw(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2));
    EXPECT_FALSE(keys.is_down(6));
    game_saw(WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(keys.is_down('K'));
}

TEST_F(WindowProcedure, AButtonReleasedAfterTheOverlayHidReachesTheUi) {
    State& s = state();
    s.window.store(window);
    ASSERT_TRUE(start_imgui(device.get()));
    ImGuiIO& io = ImGui::GetIO();
    s.visible.set();
    s.want_mouse.set();
    EXPECT_FALSE(game_saw(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)));
    EXPECT_TRUE(io.MouseDown[0]);
    s.visible.clear();
    s.want_mouse.clear();
    EXPECT_TRUE(game_saw(WM_LBUTTONUP, 0, MAKELPARAM(10, 10)));
    EXPECT_FALSE(io.MouseDown[0]);
    // A press the UI never got: its release is the game's alone.
    io.MouseDown[1] = true;
    EXPECT_TRUE(game_saw(WM_RBUTTONUP));
    EXPECT_TRUE(io.MouseDown[1]);
    io.MouseDown[1] = false;
}

TEST_F(WindowProcedure, AReusedHandleNeverReachesAStaleProcedure) {
    // The window goes; its record goes with it.
    DestroyWindow(window);
    const HWND gone = window;
    window = nullptr;
    // More windows than the table holds: one warning, the rest still subclassed as room allows.
    HWND others[kMaxSubclassedWindows + 1] = {};
    for (HWND& other : others) {
        other = make_window(L"OverlayWindowProcTestOther", DefWindowProcW);
        const std::lock_guard hold(hook_lock());
        subclass_window(other);
    }
    int subclassed = 0;
    for (HWND other : others) {
        subclassed +=
            GetWindowLongPtrW(other, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&window_proc) ? 1
                                                                                               : 0;
    }
    EXPECT_EQ(subclassed, kMaxSubclassedWindows) << "the destroyed window's place was free again";
    EXPECT_EQ(lines_with("at most").size(), 1u);
    // A message for a handle the overlay does not know goes to Windows' own procedure.
    EXPECT_EQ(window_proc(gone, WM_USER, 0, 0), 0);
    reset_overlay();
    for (HWND other : others) DestroyWindow(other);
}

// The clipboard's text, or what it was asked to hold.
std::wstring clipboard() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void set_clipboard(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

TEST_F(WindowProcedure, APasteReadsTheClipboardAtTheKeyAndACopyGoesThereAfterTheFrame) {
    State& s = state();
    s.visible.set();
    set_clipboard(L"caf\u00e9 pasted");
    hold({VK_CONTROL});
    game_saw(WM_KEYDOWN, 'V');
    EXPECT_EQ(ui_state().clipboard_in, "") << "no text field has the focus";
    s.want_text_input.set();
    game_saw(WM_KEYDOWN, 'V');
    EXPECT_EQ(ui_state().clipboard_in, "caf\xC3\xA9 pasted");
    EXPECT_STREQ(get_clipboard_text(nullptr), "caf\xC3\xA9 pasted");

    set_clipboard_text(nullptr, "copied \xE2\x86\x92");
    EXPECT_EQ(clipboard(), L"caf\u00e9 pasted") << "not before the frame ends";
    write_clipboard();
    EXPECT_EQ(clipboard(), L"copied \u2192");
    EXPECT_FALSE(ui_state().copy_requested);
}

TEST(MouseButtonCode, EachButtonsMessages) {
    struct Case {
        UINT message;
        WPARAM wparam;
        int code;
    };
    for (const Case& c :
         {Case{WM_LBUTTONDOWN, 0, 1}, Case{WM_LBUTTONUP, 0, 1}, Case{WM_LBUTTONDBLCLK, 0, 1},
          Case{WM_RBUTTONDOWN, 0, 2}, Case{WM_RBUTTONUP, 0, 2}, Case{WM_MBUTTONDBLCLK, 0, 4},
          Case{WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 5},
          Case{WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), 6},
          Case{WM_XBUTTONDBLCLK, MAKEWPARAM(0, 7), 5}, Case{WM_MOUSEWHEEL, 0, 0},
          Case{WM_MOUSEMOVE, 0, 0}, Case{WM_KEYDOWN, 0, 0}}) {
        EXPECT_EQ(mouse_button_code(c.message, c.wparam), c.code) << std::hex << c.message;
    }
}

using KeyStatePolling = OverlayTest;

SHORT WINAPI all_keys_down(int) {
    return static_cast<SHORT>(0x8001);
}

TEST_F(KeyStatePolling, TheGameSeesUpForWhatTheUiHolds) {
    host.import_originals["GetKeyState"] = reinterpret_cast<void*>(all_keys_down);
    host.import_originals["GetAsyncKeyState"] = reinterpret_cast<void*>(all_keys_down);
    replace_key_state_imports(trevn::Host{});
    State& s = state();
    struct Case {
        const char* name;
        bool mouse;
        bool keyboard;
        int key;
        SHORT expected;
    };
    for (const Case& c :
         {Case{"nothing held", false, false, VK_LBUTTON, SHORT(0x8001)},
          Case{"the mouse held: left", true, false, VK_LBUTTON, 0},
          Case{"the mouse held: X2", true, false, VK_XBUTTON2, 0},
          Case{"the mouse held: a key", true, false, 'A', SHORT(0x8001)},
          Case{"the keyboard held: a key", false, true, VK_SPACE, 0},
          Case{"the keyboard held: middle", false, true, VK_MBUTTON, SHORT(0x8001)}}) {
        SCOPED_TRACE(c.name);
        s.want_mouse.put(c.mouse);
        s.want_keyboard.put(c.keyboard);
        EXPECT_EQ(hooked_get_key_state(c.key), c.expected);
        EXPECT_EQ(hooked_get_async_key_state(c.key), c.expected);
    }
}

}  // namespace
}  // namespace overlay::testing
