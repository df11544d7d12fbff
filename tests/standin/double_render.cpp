/*
 * Draws the double's frames with Direct3D 9, so that an overlay hooked into the device has scenes
 * to draw in. start_render makes the device and, when asked, a texture target; render_frame then
 * carries out a due reset or replacement, ends the texture's scene, clears the back buffer and
 * ends its scene, takes a due picture and presents. The functions share g_renderer without a lock,
 * so their calls belong on one thread. If a replacement device cannot be made, later frames draw
 * nothing.
 */
#include "tests/standin/double_render.h"

#include <d3d9.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <vector>

#include "tests/standin/double_benchmark.h"
#include "tests/standin/double_game.h"
#include "tests/standin/double_window.h"

namespace trevn::standin {
namespace {

// EndScene, where an overlay draws, timed as a hooked call.
void end_scene(IDirect3DDevice9* device) {
    // The clock is read before the call, so that the time a hook on EndScene adds falls inside the
    // measure.
    const int64_t start = timer_now();
    device->EndScene();
    add_hooked_time(start, true);
}

using Microsoft::WRL::ComPtr;

// The texture scene's colour, which the overlay must leave alone.
constexpr D3DCOLOR kOffscreenColour = 0xFF804020;
// The side in pixels: 256 x 256 gives 65536 pixels, the most that shoot can count as changed.
constexpr UINT kOffscreenSize = 256;

// With options.ex, d3d and device are second references to the objects in d3d_ex and device_ex, so
// the drawing code uses device in both cases. Letting go of a device means resetting both
// pointers.
struct Renderer {
    RenderOptions options;
    HWND window = nullptr;
    ComPtr<IDirect3D9> d3d;
    ComPtr<IDirect3D9Ex> d3d_ex;
    ComPtr<IDirect3DDevice9> device;
    ComPtr<IDirect3DDevice9Ex> device_ex;
    ComPtr<IDirect3DSurface9> offscreen;
    // Kept after the device is made, because a reset passes the same parameters again.
    D3DPRESENT_PARAMETERS parameters{};
};
Renderer g_renderer;

std::string hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

bool make_device() {
    Renderer& r = g_renderer;
    // Cleared for each device, because Direct3D may write back into the parameters it was given.
    r.parameters = D3DPRESENT_PARAMETERS{};
    r.parameters.Windowed = TRUE;
    r.parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    r.parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    r.parameters.BackBufferWidth = static_cast<UINT>(window_width());
    r.parameters.BackBufferHeight = static_cast<UINT>(window_height());
    r.parameters.BackBufferCount = 1;
    r.parameters.hDeviceWindow = r.window;
    // Present does not wait for the screen's refresh, so frames follow each other as fast as the
    // loop runs.
    r.parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    const DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    HRESULT result = E_FAIL;
    if (r.options.ex) {
        r.device_ex.Reset();
        result = r.d3d_ex->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, r.window, flags,
                                          &r.parameters, nullptr, &r.device_ex);
        r.device = r.device_ex;
    } else {
        result = r.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, r.window, flags,
                                     &r.parameters, &r.device);
    }
    if (FAILED(result) || !r.device) {
        say("render: the device cannot be made (" + hex(result) + ")");
        return false;
    }
    say(std::string("render: a Direct3D 9") + (r.options.ex ? "Ex" : "") + " device");
    return true;
}

// True also when no texture target was asked for or one is already there, so callers that need it
// test r.offscreen itself. Only a failed creation gives false.
bool make_offscreen() {
    Renderer& r = g_renderer;
    if (!r.options.offscreen_end_scene || r.offscreen) return true;
    const HRESULT result =
        r.device->CreateRenderTarget(kOffscreenSize, kOffscreenSize, D3DFMT_X8R8G8B8,
                                     D3DMULTISAMPLE_NONE, 0, FALSE, &r.offscreen, nullptr);
    if (FAILED(result)) say("render: no texture target (" + hex(result) + ")");
    return SUCCEEDED(result);
}

// The pixels of a render target as blue, green, red, alpha bytes; empty when it cannot be read.
std::vector<BYTE> read_target(IDirect3DSurface9* target, UINT& width, UINT& height) {
    // The target is not lockable, so its pixels go through a surface in system memory, which
    // GetRenderTargetData needs in the target's own size and format. Width and height are set only
    // once the copy is locked; on failure they keep the caller's values.
    Renderer& r = g_renderer;
    D3DSURFACE_DESC description{};
    target->GetDesc(&description);
    ComPtr<IDirect3DSurface9> copy;
    if (FAILED(r.device->CreateOffscreenPlainSurface(description.Width, description.Height,
                                                     description.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                     nullptr)) ||
        FAILED(r.device->GetRenderTargetData(target, copy.Get()))) {
        return {};
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return {};
    width = description.Width;
    height = description.Height;
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
    for (UINT y = 0; y < height; ++y) {
        // Rows lie Pitch bytes apart, which may be more than width * 4, while the result is packed
        // without gaps. At width 256, the pixel at column 1 of row 2 goes to byte 2 * 256 * 4 + 4
        // = 2052.
        const BYTE* row = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch;
        for (UINT x = 0; x < width * 4; x += 4) {
            BYTE* out = &pixels[(static_cast<size_t>(y) * width) * 4 + x];
            out[0] = row[x];
            out[1] = row[x + 1];
            out[2] = row[x + 2];
            out[3] = 255;  // X8R8G8B8: the fourth byte means nothing
        }
    }
    copy->UnlockRect();
    return pixels;
}

bool write_png(const std::wstring& path, UINT width, UINT height, std::vector<BYTE>& pixels) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool written = false;
    {
        // The block lets go of the WIC objects before CoUninitialize below, after which they could
        // no longer be released properly.
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IWICStream> stream;
        ComPtr<IWICBitmapEncoder> encoder;
        ComPtr<IWICBitmapFrameEncode> frame;
        // SetPixelFormat writes back the format the encoder will really take. It is compared again
        // afterwards, because the bytes are handed over as blue, green, red, alpha without
        // conversion.
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        const UINT stride = width * 4;
        // The chain stops at the first step that fails. The frame is committed before the encoder,
        // as WIC requires; without both commits the PNG file is not complete.
        written = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_PPV_ARGS(&factory))) &&
                  SUCCEEDED(factory->CreateStream(&stream)) &&
                  SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
                  SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
                  SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
                  SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) &&
                  SUCCEEDED(frame->Initialize(nullptr)) &&
                  SUCCEEDED(frame->SetSize(width, height)) &&
                  SUCCEEDED(frame->SetPixelFormat(&format)) &&
                  IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
                  SUCCEEDED(frame->WritePixels(height, stride, stride * height, pixels.data())) &&
                  SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    // CoInitializeEx fails when the thread already has another apartment model. COM still works
    // then, but the call must not be balanced here.
    if (SUCCEEDED(com)) CoUninitialize();
    return written;
}

// Runs between EndScene and Present: with D3DSWAPEFFECT_DISCARD the back buffer's content is
// undefined once it has been presented.
void shoot(int frame) {
    Renderer& r = g_renderer;
    const auto shot = r.options.shots.find(frame);
    if (shot == r.options.shots.end()) return;
    ComPtr<IDirect3DSurface9> back_buffer;
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> pixels;
    if (SUCCEEDED(r.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer))) {
        pixels = read_target(back_buffer.Get(), width, height);
    }
    const bool written = !pixels.empty() && write_png(shot->second, width, height, pixels);
    say("shot: frame " + std::to_string(frame) + (written ? " written" : " not written"));
    if (r.offscreen) {
        UINT side = 0;
        // The texture is square, so one variable can take both width and height.
        std::vector<BYTE> texture = read_target(r.offscreen.Get(), side, side);
        size_t changed = 0;
        for (size_t i = 0; i + 3 < texture.size(); i += 4) {
            // Puts the bytes back into D3DCOLOR order: blue 0x20, green 0x40 and red 0x80 give
            // 0xFF804020, which is kOffscreenColour and not counted.
            const D3DCOLOR colour =
                0xFF000000u | (texture[i + 2] << 16) | (texture[i + 1] << 8) | texture[i];
            changed += colour != kOffscreenColour ? 1 : 0;
        }
        say("texture target: " + std::to_string(changed) + " pixel(s) differ from its colour");
    }
}

void reset_device() {
    Renderer& r = g_renderer;
    // Resources of the default pool go before a reset, as the game lets go of its own.
    r.offscreen.Reset();
    const HRESULT result = r.options.ex ? r.device_ex->ResetEx(&r.parameters, nullptr)
                                        : r.device->Reset(&r.parameters);
    say("render: reset " + (SUCCEEDED(result) ? std::string("ok") : hex(result)));
    // The target was released above, so this makes a new one if the options ask for it.
    make_offscreen();
}

// Every reference held here goes before the new device is made, the texture target's first, since
// a surface keeps its device alive.
void second_device() {
    Renderer& r = g_renderer;
    r.offscreen.Reset();
    r.device.Reset();
    r.device_ex.Reset();
    if (make_device()) make_offscreen();
}

// Runs before the back buffer's scene and puts the old target back at the end; otherwise the
// frame's main Clear would land in the texture.
void texture_scene() {
    Renderer& r = g_renderer;
    if (!r.offscreen) return;
    ComPtr<IDirect3DSurface9> back_buffer;
    if (FAILED(r.device->GetRenderTarget(0, &back_buffer))) return;
    r.device->SetRenderTarget(0, r.offscreen.Get());
    r.device->Clear(0, nullptr, D3DCLEAR_TARGET, kOffscreenColour, 1.0f, 0);
    r.device->BeginScene();
    end_scene(r.device.Get());
    r.device->SetRenderTarget(0, back_buffer.Get());
}

}  // namespace

bool start_render(HWND window, const RenderOptions& options) {
    Renderer& r = g_renderer;
    // Replaces the stored options whole, shots included, so add_shot and the schedules have an
    // effect only after this call.
    r.options = options;
    r.window = window;
    if (options.ex) {
        const HRESULT result = Direct3DCreate9Ex(D3D_SDK_VERSION, &r.d3d_ex);
        if (FAILED(result)) {
            say("render: Direct3DCreate9Ex failed (" + hex(result) + ")");
            return false;
        }
        r.d3d = r.d3d_ex;
    } else {
        // Direct3DCreate9 returns a reference that is already counted; Attach takes it over
        // without adding another.
        r.d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
        if (!r.d3d) {
            say("render: Direct3DCreate9 failed");
            return false;
        }
    }
    return make_device() && make_offscreen();
}

void add_shot(int frame, const std::wstring& file) {
    g_renderer.options.shots[frame] = file;
}

void schedule_reset(int frame) {
    g_renderer.options.reset_at = frame;
}

void schedule_second_device(int frame) {
    g_renderer.options.second_device_at = frame;
}

void render_frame(int frame) {
    Renderer& r = g_renderer;
    if (!r.device) return;
    if (frame == r.options.reset_at) reset_device();
    if (frame == r.options.second_device_at) second_device();
    // Looked at again, because second_device leaves no device when it fails.
    if (!r.device) return;
    texture_scene();
    r.device->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0);
    r.device->BeginScene();
    end_scene(r.device.Get());
    shoot(frame);
    r.device->Present(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace trevn::standin
