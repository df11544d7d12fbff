#include "tests/standin/double_screen.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/base/unique_handle.h"
#include "tests/standin/double_benchmark.h"
#include "tests/standin/double_game.h"
#include "tests/standin/double_input.h"
#include "tests/standin/double_numbers.h"
#include "tests/standin/double_render.h"
#include "tests/standin/double_window.h"

namespace trevn::standin {
namespace {

HWND g_window = nullptr;
// The file that asks for presses, drags and turns of the wheel (--mouse-when); empty for none.
std::wstring g_mouse_file;
// Shots taken once a file is in place: the file awaited and the PNG file.
std::vector<std::pair<std::wstring, std::wstring>> g_shots_when;

std::wstring wide_of(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(length > 0 ? length : 0));
    return wide;
}

// The frames an option may name: those a start plays.
constexpr long long kLastFrame = 1000000;

// What the options' values are, as the double names them when one is missing or wrong.
constexpr const char* kSizes = "a size from 640x480 to 3840x2160";
constexpr const char* kChord = "a frame and a chord";
constexpr const char* kPoint = "a frame and a point";
constexpr const char* kShot = "a frame and a file";
constexpr const char* kShotWhen = "a file to wait for and a file";

// A frame number from 1, as the options that name a frame take it.
bool frame_number(const std::string& text, int& frame) {
    long long value = 0;
    if (!whole_number(text, 1, kLastFrame, value)) return false;
    frame = static_cast<int>(value);
    return true;
}

// "N=REST": the frame and the rest; false when N is not a frame number from 1.
bool frame_and_rest(const std::string& text, int& frame, std::string& rest) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    rest = text.substr(equals + 1);
    return frame_number(text.substr(0, equals), frame);
}

// "X,Y": a point of the window's client area.
bool point_of(const std::string& text, int& x, int& y) {
    const size_t comma = text.find(',');
    long long read_x = 0;
    long long read_y = 0;
    if (comma == std::string::npos || !whole_number(text.substr(0, comma), 0, 65535, read_x) ||
        !whole_number(text.substr(comma + 1), 0, 65535, read_y)) {
        return false;
    }
    x = static_cast<int>(read_x);
    y = static_cast<int>(read_y);
    return true;
}

// The steps a whole --mouse-when file asks for, from `frame` on, each after the one before;
// nothing while the file is missing or its last line not yet ended.
void take_mouse_file(int frame) {
    if (g_mouse_file.empty()) return;
    std::string text;
    {
        const UniqueHandle file(CreateFileW(g_mouse_file.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
        if (!file.valid()) return;
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
            text.append(buffer, read);
            if (text.size() > 65536) break;
        }
    }
    // Taken once: a file that cannot be removed yet is read again in the next frame.
    if (text.empty() || text.back() != '\n' || !DeleteFileW(g_mouse_file.c_str())) return;
    int at = frame + 1;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        char what[16] = {};
        int used = 0;
        if (std::sscanf(line.c_str(), "%15s %n", what, &used) != 1) {
            say("mouse: a line it cannot read: " + line);
            continue;
        }
        const std::string word = what;
        const std::string rest = line.substr(static_cast<size_t>(used));
        int x = 0;
        int y = 0;
        int count = 0;
        const bool point = std::sscanf(rest.c_str(), "%d,%d %d", &x, &y, &count) == 3;
        if (word == "press" && point) {
            const int held = std::clamp(count, 1, 100000);
            schedule_press(at, x, y, held);
            at += 2 + held;
        } else if (int dx = 0, dy = 0, steps = 0;
                   word == "drag" && std::sscanf(rest.c_str(), "%d,%d %d,%d %d", &x, &y, &dx, &dy,
                                                 &steps) == 5) {
            const int count = std::clamp(steps, 1, 1000);
            schedule_drag(at, x, y, dx, dy, count);
            at += 3 + count;
        } else if (word == "wheel" && point) {
            schedule_wheel(at, x, y, std::clamp(count, -100, 100));
            at += 2;
        } else if (word == "keys" && schedule_keys(at, rest)) {
            at += 1;
        } else if (word == "reset" && rest.empty()) {
            schedule_reset(at);
            at += 1;
        } else if (word == "second-device" && rest.empty()) {
            schedule_second_device(at);
            at += 1;
        } else {
            say("mouse: a line it cannot read: " + line);
        }
    }
}

}  // namespace

bool start_screen(int argc, char** argv, std::string& error) {
    bool window = false;
    bool render = false;
    bool input = false;
    RenderOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string value;
        int frame = 0;
        std::string rest;
        if (argument == "--window") {
            window = true;
        } else if (argument == "--render") {
            window = render = true;
            // Its "ex" is optional: the next argument may be another option or none.
            if (i + 1 < argc && std::string(argv[i + 1]) == "ex") {
                options.ex = true;
                ++i;
            }
        } else if (argument == "--size") {
            if (!option_value(argc, argv, i, kSizes, value, error)) return false;
            const size_t by = value.find('x');
            long long width = 0;
            long long height = 0;
            // The screens players have, up to 4K.
            if (by == std::string::npos || !whole_number(value.substr(0, by), 640, 3840, width) ||
                !whole_number(value.substr(by + 1), 480, 2160, height)) {
                error = "--size " + value + ": not " + kSizes;
                return false;
            }
            set_window_size(static_cast<int>(width), static_cast<int>(height));
        } else if (argument == "--reset-at" || argument == "--second-device-at") {
            long long at = 0;
            if (!option_number(argc, argv, i, 1, kLastFrame, "a frame number", at, error)) {
                return false;
            }
            (argument == "--reset-at" ? options.reset_at : options.second_device_at) =
                static_cast<int>(at);
        } else if (argument == "--offscreen-end-scene") {
            options.offscreen_end_scene = true;
        } else if (argument == "--keys") {
            if (!option_value(argc, argv, i, kChord, value, error)) return false;
            if (!frame_and_rest(value, frame, rest) || !schedule_keys(frame, rest)) {
                error = "--keys " + value + ": not " + kChord;
                return false;
            }
            window = input = true;
        } else if (argument == "--click") {
            if (!option_value(argc, argv, i, kPoint, value, error)) return false;
            int x = 0;
            int y = 0;
            if (!frame_and_rest(value, frame, rest) || !point_of(rest, x, y)) {
                error = "--click " + value + ": not " + kPoint;
                return false;
            }
            schedule_click(frame, x, y);
            window = input = true;
        } else if (argument == "--mouse-when") {
            if (!option_value(argc, argv, i, "a file that asks for presses", value, error)) {
                return false;
            }
            g_mouse_file = wide_of(value);
            window = input = true;
        } else if (argument == "--shot") {
            if (!option_value(argc, argv, i, kShot, value, error)) return false;
            if (!frame_and_rest(value, frame, rest) || rest.empty()) {
                error = "--shot " + value + ": not " + kShot;
                return false;
            }
            options.shots[frame] = wide_of(rest);
            render = window = true;
        } else if (argument == "--shot-when") {
            if (!option_value(argc, argv, i, kShotWhen, value, error)) return false;
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
                error = "--shot-when " + value + ": not " + kShotWhen;
                return false;
            }
            g_shots_when.emplace_back(wide_of(value.substr(0, equals)),
                                      wide_of(value.substr(equals + 1)));
            render = window = true;
        }
    }
    if (!window) return true;
    g_window = open_window(input);
    if (g_window == nullptr) {
        error = "the window cannot be made";
        return false;
    }
    // Windows holds a window to the screen's size: a screen smaller than the size asked for
    // would give a back buffer larger than the window, which no game has.
    RECT client{};
    GetClientRect(g_window, &client);
    if (client.right != window_width() || client.bottom != window_height()) {
        error = "the window is " + std::to_string(client.right) + " x " +
                std::to_string(client.bottom) + ", not " + std::to_string(window_width()) + " x " +
                std::to_string(window_height()) + ": the screen is too small for it";
        return false;
    }
    if (render && !start_render(g_window, options)) {
        error = "Direct3D 9 cannot draw";
        return false;
    }
    return true;
}

void screen_frame(int frame) {
    // Like a game, it polls its keys each frame, window or not.
    // The pictures asked for are looked for before the --mouse-when file: a picture asked for
    // once the file is taken is of a later frame, where its steps begin.
    for (auto shot = g_shots_when.begin(); shot != g_shots_when.end();) {
        if (GetFileAttributesW(shot->first.c_str()) == INVALID_FILE_ATTRIBUTES) {
            ++shot;
            continue;
        }
        add_shot(frame, shot->second);
        shot = g_shots_when.erase(shot);
    }
    if (g_window != nullptr) {
        take_mouse_file(frame);
        send_input(g_window, frame);
        pump_window();
    }
    const int64_t start = timer_now();
    poll_keys(frame);
    add_hooked_time(start, true);
    if (g_window != nullptr) render_frame(frame);
}

bool screen_closed() {
    return g_window != nullptr && window_closed();
}

}  // namespace trevn::standin
