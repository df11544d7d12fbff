#pragma once
// A Direct3D 9 device of the system's d3d9.dll (Wine's, on the X server of the test run) in a
// window of its own, for the tests that draw.
#include <windows.h>

#include <d3d9.h>

#include <string>

namespace overlay::testing {

// A window of the test's own class (registered on first use) with that procedure; not shown.
HWND make_window(const wchar_t* class_name, WNDPROC procedure, int width = 400, int height = 300);

class RealDevice {
public:
    // One device for the whole program: making one takes Wine a second or more.
    static RealDevice& shared();
    // Releases the shared device before the program's exit: Wine's d3d9 may be gone by the
    // time statics go, and a device left to the end keeps Wine's drawing threads at work while
    // the process exits, which has corrupted the heap they use as it was torn down.
    static void release_shared();

    RealDevice(int width = 1024, int height = 768);
    ~RealDevice();
    RealDevice(const RealDevice&) = delete;
    RealDevice& operator=(const RealDevice&) = delete;

    IDirect3DDevice9* get() const { return device_; }
    HWND window() const { return window_; }
    const D3DPRESENT_PARAMETERS& parameters() const { return parameters_; }
    // Why there is no device; empty when there is one.
    const std::string& error() const { return error_; }

    // The colour of the back buffer's pixel.
    D3DCOLOR pixel(int x, int y);

private:
    HWND window_ = nullptr;
    IDirect3D9* d3d9_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS parameters_{};
    std::string error_;
};

}  // namespace overlay::testing
