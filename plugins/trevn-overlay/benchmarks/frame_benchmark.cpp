// What the overlay costs the game's frame. Not a test: run it by hand under Wine, in an X
// server (CI runs it once with a few frames, only to show it runs).
//
//   trevn_overlay_frame_benchmark [--frames N]
//
// On a Direct3D 9 device of the system's d3d9.dll (Wine's on Mesa here), 1280 x 800, the
// overlay takes the device as from the game's CreateDevice; each frame clears the back
// buffer, begins a scene, ends it and presents it. Reported, as the median over N frames
// after a warm-up:
//   (a) the EndScene call on the game's render thread: the device's own, then through the
//       overlay's detour with nothing to show, then with the panel open (the UI library's
//       frame, its drawing and its draw calls);
//   (b) the whole frame (clear to present) in the same three states;
//   (c) the game's key-state polls through the overlay's replacement and directly.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "d3d9_hooks.h"
#include "fake_overlay_host.h"
#include "overlay_state.h"
#include "real_device.h"
#include "window_hooks.h"

namespace {

using overlay::testing::RealDevice;

double now_us() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Timing {
    double end_scene_us = 0;
    double frame_us = 0;
};

// N frames of the game with one way of ending the scene.
Timing measure(IDirect3DDevice9* device, int frames,
               const std::function<HRESULT(IDirect3DDevice9*)>& end_scene) {
    std::vector<double> end_scenes;
    std::vector<double> whole;
    const int warm_up = std::max(5, frames / 10);
    for (int i = 0; i < warm_up + frames; ++i) {
        const double start = now_us();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF285A96, 1.0f, 0);
        device->BeginScene();
        const double before = now_us();
        end_scene(device);
        const double after = now_us();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        const double end = now_us();
        if (i < warm_up) continue;
        end_scenes.push_back(after - before);
        whole.push_back(end - start);
    }
    return {median(end_scenes), median(whole)};
}

SHORT WINAPI real_get_key_state(int key) {
    return GetKeyState(key);
}

double poll_ns(SHORT(WINAPI* poll)(int)) {
    // Wine asks its server for the key state: tens of microseconds a call.
    constexpr int kPolls = 5000;
    volatile SHORT sink = 0;
    const double start = now_us();
    for (int i = 0; i < kPolls; ++i) sink = static_cast<SHORT>(sink + poll(VK_LBUTTON));
    return (now_us() - start) * 1000.0 / kPolls;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 600;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
    }
    overlay::testing::FakeOverlayHost host;
    host.import_originals["GetKeyState"] = reinterpret_cast<void*>(real_get_key_state);
    host.import_originals["GetAsyncKeyState"] = reinterpret_cast<void*>(real_get_key_state);
    RealDevice device(1280, 800);
    if (!device.error().empty()) {
        std::printf("no device: %s\n", device.error().c_str());
        return 1;
    }
    IDirect3DDevice9* d3d = device.get();
    // The fake host hands out the hooked function itself as the original: the detour calls the
    // device's own EndScene, as in the game.
    overlay::hook_device(d3d, device.window(), &device.parameters(), false);
    overlay::State& s = overlay::state();

    const Timing direct = measure(d3d, frames, [](IDirect3DDevice9* d) { return d->EndScene(); });
    s.dirty.clear();
    const Timing closed = measure(d3d, frames, overlay::hooked_end_scene);
    s.panel_open.set();
    s.visible.set();
    const Timing open = measure(d3d, frames, overlay::hooked_end_scene);
    s.panel_open.clear();

    std::printf("overlay frame cost, median of %d frames (1280 x 800):\n", frames);
    std::printf(
        "  EndScene call: device alone %.1f us, panel closed %.1f us (+%.1f), panel open "
        "%.1f us (+%.1f)\n",
        direct.end_scene_us, closed.end_scene_us, closed.end_scene_us - direct.end_scene_us,
        open.end_scene_us, open.end_scene_us - direct.end_scene_us);
    std::printf("  whole frame:   device alone %.1f us, panel closed %.1f us, panel open %.1f us\n",
                direct.frame_us, closed.frame_us, open.frame_us);

    overlay::replace_key_state_imports(trevn::Host{});
    const double polled_direct = poll_ns(real_get_key_state);
    const double polled_hooked = poll_ns(overlay::hooked_get_key_state);
    std::printf("  GetKeyState poll: %.1f ns direct, %.1f ns through the overlay\n", polled_direct,
                polled_hooked);
    overlay::reset_window_hooks();
    overlay::reset_d3d9_hooks();
    return 0;
}
