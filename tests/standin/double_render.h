#pragma once
// The game double's Direct3D 9 frames.
#include <windows.h>

#include <map>
#include <string>

namespace trevn::standin {

struct RenderOptions {
    bool ex = false;           // Direct3DCreate9Ex and CreateDeviceEx
    int reset_at = 0;          // 0: never
    int second_device_at = 0;  // 0: never
    bool offscreen_end_scene = false;
    std::map<int, std::wstring> shots;  // frame -> PNG file
};

// The back buffer's colour before anything is drawn on it: red 40, green 90, blue 150.
inline constexpr unsigned kClearColour = 0xFF285A96;

// Makes the device for the window; false with the reason said.
bool start_render(HWND window, const RenderOptions& options);
// A shot after frame `frame`'s scene besides those of the options.
void add_shot(int frame, const std::wstring& file);
// A reset of the device, or a new device in place of the first, before frame `frame`'s scene.
void schedule_reset(int frame);
void schedule_second_device(int frame);
// Frame `frame`'s scene: reset or a new device when asked, the texture scene, the back
// buffer's scene, a shot, the present.
void render_frame(int frame);

}  // namespace trevn::standin
