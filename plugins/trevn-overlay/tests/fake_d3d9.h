#pragma once
// Direct3D 9 objects made of plain memory for the hook tests: an IDirect3D9(Ex) that makes
// devices, and devices with the 133 slots of IDirect3DDevice9Ex. Two classes of each, whose
// methods are different functions, as the objects of two different d3d9.dll would be.
#include <d3d9.h>

#include <array>

namespace overlay::testing {

inline constexpr int kDeviceSlots = 133;
inline constexpr int kD3d9Slots = 21;

struct FakeSurface {
    void* const* vtable;
    ULONG references = 1;
};

struct FakeDevice {
    void* const* vtable;
    ULONG references = 1;
    int end_scenes = 0;
    int resets = 0;
    int reset_exes = 0;
    // GetRenderTarget answers the back buffer, or another surface when false.
    bool target_is_back_buffer = true;
    FakeSurface back_buffer;
    FakeSurface other_target;

    // A device of class 0 or 1.
    explicit FakeDevice(int kind = 0);
    IDirect3DDevice9* get() { return reinterpret_cast<IDirect3DDevice9*>(this); }
    IDirect3DDevice9Ex* get_ex() { return reinterpret_cast<IDirect3DDevice9Ex*>(this); }
};

struct FakeD3d9 {
    void* const* vtable;
    ULONG references = 1;
    // What CreateDevice and CreateDeviceEx hand out, and their answer.
    FakeDevice* next_device = nullptr;
    HRESULT create_result = S_OK;
    int creates = 0;

    explicit FakeD3d9(int kind = 0);
    IDirect3D9* get() { return reinterpret_cast<IDirect3D9*>(this); }
    IDirect3D9Ex* get_ex() { return reinterpret_cast<IDirect3D9Ex*>(this); }
};

// The function a class's slot holds.
void* device_slot(int kind, int slot);
void* d3d9_slot(int kind, int slot);

}  // namespace overlay::testing
