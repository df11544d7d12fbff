/*
 * Queues synthetic keyboard and mouse input by frame number and plays it into a window. The
 * schedule functions only append entries to one shared list; nothing reaches the system until
 * send_input is called with a frame that has come due. Each call sends at most one entry, so it
 * has to be called frame after frame for a click or drag to play out. The list has no lock of its
 * own. Separately, poll_keys reports changes of the left button as the key state functions show
 * them.
 */
#include "tests/standin/double_input.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/standin/double_game.h"
#include "tests/standin/double_numbers.h"

namespace trevn::standin {
namespace {

// One step of the queue: its inputs go out together in a single SendInput call. Absolute mouse
// points stay in client pixels while the entry waits.
struct Pending {
    int frame = 0;
    std::vector<INPUT> inputs;
    std::string what;
};
// In order of scheduling, not sorted by frame: among due entries the earliest added goes first.
std::vector<Pending> g_pending;
// The state last reported, so a button held at the very first poll counts as a change.
bool g_left_down = false;

// The virtual-key code of a key's name: a letter, a digit, F1 to F24, or one of a few named
// keys; 0 for any other name.
WORD key_code(const std::string& name) {
    if (name.size() == 1 &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
        return static_cast<WORD>(name[0]);
    }
    long long number = 0;
    // A lone "F" was already taken as a letter above; "F12" gives VK_F1 + 11.
    if (name.size() >= 2 && name[0] == 'F' && whole_number(name.substr(1), 1, 24, number)) {
        return static_cast<WORD>(VK_F1 + number - 1);
    }
    static const std::pair<const char*, WORD> kNamed[] = {
        {"Escape", VK_ESCAPE}, {"Enter", VK_RETURN},  {"Space", VK_SPACE},
        {"Tab", VK_TAB},       {"Insert", VK_INSERT}, {"Delete", VK_DELETE}};
    for (const auto& [text, code] : kNamed) {
        if (name == text) return code;
    }
    return 0;
}

INPUT key_input(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

INPUT mouse_input(DWORD flags, LONG x = 0, LONG y = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = x;
    input.mi.dy = y;
    input.mi.dwFlags = flags;
    return input;
}

// Absolute mouse coordinates run from 0 to 65535 across the primary screen.
LONG normalised(int pixel, int extent) {
    // Rounded up, so that scaling back lands on the same pixel: pixel 1 of 1920 gives 35, while 34
    // would fall just short of it. The product is 64-bit because an int overflows from pixel 32768
    // on.
    return static_cast<LONG>((static_cast<long long>(pixel) * 65536 + extent - 1) / extent);
}

void schedule_move(int frame, int x, int y) {
    // The point is turned into screen coordinates when the move is sent.
    g_pending.push_back(Pending{frame,
                                {mouse_input(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y)},
                                "move to " + std::to_string(x) + "," + std::to_string(y)});
}

}  // namespace

bool schedule_keys(int frame, const std::string& chord) {
    // "Ctrl+Shift+F12": modifiers, then the key.
    std::vector<WORD> modifiers;
    std::string rest = chord;
    // A "+" at the very end does not split: "Ctrl+" stays whole, key_code answers 0 and the chord
    // is refused.
    for (size_t plus = rest.find('+'); plus != std::string::npos && plus + 1 < rest.size();
         plus = rest.find('+')) {
        const std::string modifier = rest.substr(0, plus);
        if (modifier == "Ctrl") {
            modifiers.push_back(VK_CONTROL);
        } else if (modifier == "Shift") {
            modifiers.push_back(VK_SHIFT);
        } else if (modifier == "Alt") {
            modifiers.push_back(VK_MENU);
        } else {
            return false;
        }
        rest = rest.substr(plus + 1);
    }
    const WORD key = key_code(rest);
    if (key == 0) return false;
    Pending pending{frame, {}, "keys " + chord};
    for (const WORD modifier : modifiers) pending.inputs.push_back(key_input(modifier, false));
    pending.inputs.push_back(key_input(key, false));
    pending.inputs.push_back(key_input(key, true));
    // Released in reverse, so the modifiers enclose the key: Ctrl+F12 sends Ctrl down, F12 down,
    // F12 up, Ctrl up.
    for (auto at = modifiers.rbegin(); at != modifiers.rend(); ++at) {
        pending.inputs.push_back(key_input(*at, true));
    }
    g_pending.push_back(std::move(pending));
    return true;
}

void schedule_click(int frame, int x, int y) {
    schedule_press(frame, x, y, 3);
}

void schedule_press(int frame, int x, int y, int held) {
    schedule_move(frame, x, y);
    g_pending.push_back(
        Pending{frame + 1, {mouse_input(MOUSEEVENTF_LEFTDOWN)}, "left button down"});
    // At least one frame lies between press and release, even for a `held` of 0 or less. With
    // frame 10 and held 3: move at 10, press at 11, release at 14.
    g_pending.push_back(Pending{
        frame + 1 + std::max(1, held), {mouse_input(MOUSEEVENTF_LEFTUP)}, "left button up"});
}

void schedule_drag(int frame, int x, int y, int dx, int dy, int steps) {
    schedule_move(frame, x, y);
    g_pending.push_back(
        Pending{frame + 1, {mouse_input(MOUSEEVENTF_LEFTDOWN)}, "left button down"});
    // At least one step, which also keeps the division below from dividing by zero.
    const int count = std::max(1, steps);
    for (int step = 1; step <= count; ++step) {
        // Multiplying before dividing makes the last step land exactly on the end: dx 10 in 3
        // steps gives 3, 6, 10.
        schedule_move(frame + 1 + step, x + dx * step / count, y + dy * step / count);
    }
    g_pending.push_back(
        Pending{frame + 2 + count, {mouse_input(MOUSEEVENTF_LEFTUP)}, "left button up"});
}

void schedule_wheel(int frame, int x, int y, int notches) {
    schedule_move(frame, x, y);
    INPUT wheel = mouse_input(MOUSEEVENTF_WHEEL);
    // A negative count wraps to the unsigned field's two's complement, which Windows reads back as
    // signed.
    wheel.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
    g_pending.push_back(
        Pending{frame + 1, {wheel}, "wheel turned " + std::to_string(notches) + " notch(es)"});
}

void send_input(HWND window, int frame) {
    bool due = false;
    for (const Pending& pending : g_pending) due = due || pending.frame <= frame;
    // With nothing due, the foreground window is left alone.
    if (!due || window == nullptr) return;
    if (GetForegroundWindow() != window) SetForegroundWindow(window);
    // Asked again because Windows may refuse the switch.
    if (GetForegroundWindow() != window) {
        say("input: waits, the window is not in the foreground (frame " + std::to_string(frame) +
            ")");
        // The whole queue shifts, keeping its order: at frame 20, entries for 18 and 23 move to 21
        // and 24.
        for (Pending& pending : g_pending) pending.frame = std::max(pending.frame, frame) + 1;
        return;
    }
    // Only the first due entry goes now: a click's steps each get a frame of their own.
    for (auto at = g_pending.begin(); at != g_pending.end(); ++at) {
        if (at->frame > frame) continue;
        for (const INPUT& input : at->inputs) {
            if (input.type != INPUT_MOUSE) continue;
            // A click goes only where this window is the one under the point: a window of
            // another program there would take it. So would it take a button or the wheel at the
            // pointer, where such a window can come between the move and the press.
            POINT point{input.mi.dx, input.mi.dy};
            if ((input.mi.dwFlags & MOUSEEVENTF_ABSOLUTE) != 0) {
                ClientToScreen(window, &point);
            } else if (!GetCursorPos(&point)) {
                continue;
            }
            if (WindowFromPoint(point) != window) {
                say("input: waits, another window is at the click's point (frame " +
                    std::to_string(frame) + ")");
                for (Pending& later : g_pending) later.frame = std::max(later.frame, frame) + 1;
                return;
            }
        }
        // Taken out before the erase, which invalidates the iterator; the loop must not go on
        // after it.
        Pending pending = std::move(*at);
        g_pending.erase(at);
        for (INPUT& input : pending.inputs) {
            if (input.type == INPUT_MOUSE && (input.mi.dwFlags & MOUSEEVENTF_ABSOLUTE) != 0) {
                POINT point{input.mi.dx, input.mi.dy};
                // Converted only now, so a window that moved while the entry waited is still hit
                // at the right client point.
                ClientToScreen(window, &point);
                input.mi.dx = normalised(point.x, GetSystemMetrics(SM_CXSCREEN));
                input.mi.dy = normalised(point.y, GetSystemMetrics(SM_CYSCREEN));
            }
        }
        // An entry leaves the queue even if fewer inputs were accepted; the count is only logged.
        const UINT sent = SendInput(static_cast<UINT>(pending.inputs.size()), pending.inputs.data(),
                                    sizeof(INPUT));
        say("input: " + pending.what + " (frame " + std::to_string(frame) + ", " +
            std::to_string(sent) + " of " + std::to_string(pending.inputs.size()) + " sent)");
        return;
    }
}

// A negative answer has the high bit set, which means the button is down; either function saying
// so is enough.
void poll_keys(int frame) {
    // Both functions through the game's imports, as the game polls them.
    const bool down = GetAsyncKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_LBUTTON) < 0;
    if (down == g_left_down) return;
    g_left_down = down;
    say(std::string("polled: left button ") + (down ? "down" : "up") + " (frame " +
        std::to_string(frame) + ")");
}

}  // namespace trevn::standin
