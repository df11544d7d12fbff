/*
 * Opens a window without showing it, loads Direct3D 9 at run time, makes a windowed hardware
 * device on it and reads back single pixels of what was drawn. A failed start leaves device_ null
 * and the reason in error_, so callers look at error() before they draw or call pixel(). The
 * shared instance lives in g_shared until release_shared() deletes it.
 */
#include "real_device.h"

namespace overlay::testing {

HWND make_window(const wchar_t* class_name, WNDPROC procedure, int width, int height) {
    WNDCLASSW type{};
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = class_name;
    // The first registration of a name stands: a later call with the same name and another
    // procedure still gets windows that run the first one.
    RegisterClassW(&type);  // fails, harmlessly, when it exists
    return CreateWindowExW(0, class_name, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           type.hInstance, nullptr);
}

namespace {

RealDevice* g_shared = nullptr;

}  // namespace

RealDevice& RealDevice::shared() {
    if (g_shared == nullptr) g_shared = new RealDevice();
    return *g_shared;
}

void RealDevice::release_shared() {
    delete g_shared;
    // Cleared so that a later shared() makes a new device; references handed out before are dead
    // by now.
    g_shared = nullptr;
}

RealDevice::RealDevice(int width, int height) {
    window_ = make_window(L"OverlayRealDeviceTest", DefWindowProcW, width, height);
    // Loaded here, not imported: the tests of a start without Direct3D 9 run first.
    HMODULE d3d9 = LoadLibraryW(L"d3d9.dll");
    using CreateFn = IDirect3D9*(WINAPI*)(UINT);
    auto create = d3d9 != nullptr
                      ? reinterpret_cast<CreateFn>(GetProcAddress(d3d9, "Direct3DCreate9"))
                      : nullptr;
    d3d9_ = create != nullptr ? create(D3D_SDK_VERSION) : nullptr;
    if (d3d9_ == nullptr) {
        error_ = "Direct3DCreate9 gave nothing (is there an X server?)";
        return;
    }
    parameters_.Windowed = TRUE;
    parameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters_.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters_.BackBufferWidth = static_cast<UINT>(width);
    parameters_.BackBufferHeight = static_cast<UINT>(height);
    parameters_.hDeviceWindow = window_;
    parameters_.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    const HRESULT result =
        d3d9_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                            D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters_, &device_);
    if (FAILED(result)) error_ = "CreateDevice failed: " + std::to_string(result);
}

RealDevice::~RealDevice() {
    // Reverse order of creation, the window the device presents to going last. After a failed
    // start some of these are null.
    if (device_ != nullptr) device_->Release();
    if (d3d9_ != nullptr) d3d9_->Release();
    if (window_ != nullptr) DestroyWindow(window_);
}

D3DCOLOR RealDevice::pixel(int x, int y) {
    IDirect3DSurface9* back_buffer = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DCOLOR colour = 0;
    // GetRenderTargetData copies only into a system memory surface of the back buffer's size and
    // format. A failed step skips the rest and leaves 0, which no pixel read can be, as its alpha
    // is forced to FF.
    if (SUCCEEDED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer)) &&
        SUCCEEDED(device_->CreateOffscreenPlainSurface(
            parameters_.BackBufferWidth, parameters_.BackBufferHeight, D3DFMT_X8R8G8B8,
            D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device_->GetRenderTargetData(back_buffer, copy))) {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            // Pitch counts bytes and a pixel has 4: with a pitch of 4096, pixel (3, 2) is entry 2
            // * 4096 / 4 + 3 = 2051. The format leaves the top byte undefined, so it is set to
            // keep colours comparable.
            colour =
                static_cast<const D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] | 0xFF000000u;
            copy->UnlockRect();
        }
    }
    if (copy != nullptr) copy->Release();
    if (back_buffer != nullptr) back_buffer->Release();
    return colour;
}

}  // namespace overlay::testing
