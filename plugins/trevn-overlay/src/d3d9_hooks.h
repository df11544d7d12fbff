#pragma once
// Direct3D 9 as the overlay follows it: the two creation functions of d3d9.dll, the objects
// they return, the device the game makes with them and three of its methods. Interface
// methods are hooked at the functions their virtual-table slots point to, so every object of
// the same class passes through the same detour.
#include <windows.h>

#include <d3d9.h>

#include <mutex>

#include "trevn/trevn.hpp"

namespace overlay {

// Virtual-table slots, from 0.
inline constexpr int kCreateDeviceSlot = 16;    // IDirect3D9::CreateDevice
inline constexpr int kCreateDeviceExSlot = 20;  // IDirect3D9Ex::CreateDeviceEx
inline constexpr int kResetSlot = 16;           // IDirect3DDevice9::Reset
inline constexpr int kEndSceneSlot = 42;        // IDirect3DDevice9::EndScene
inline constexpr int kResetExSlot = 132;        // IDirect3DDevice9Ex::ResetEx

// One hooked interface method: the placed change and the function it hooked.
struct SlotHook {
    trevn::Hook hook;
    void* hooked = nullptr;
};

// The process's hooks on Direct3D 9.
struct D3d9Hooks {
    trevn::Hook direct3d_create9;
    trevn::Hook direct3d_create9_ex;
    SlotHook create_device;
    SlotHook create_device_ex;
    SlotHook end_scene;
    SlotHook reset;
    SlotHook reset_ex;
};
D3d9Hooks& d3d9_hooks();

// Guards hook placement, the subclassed windows and the hand-over of a new device; never held
// together with the render lock.
std::mutex& hook_lock();

// The function a virtual-table slot of a COM object points to.
void* slot_function(const void* object, int slot);

// Hooks the function at `target` once per record: true when placed now or already placed on
// the same function; false (with a warning) for a function of another class or a refused
// placement. Called with hook_lock held.
bool hook_slot(SlotHook& record, void* target, void* detour, const char* label);

// Start-up: hooks Direct3DCreate9 and Direct3DCreate9Ex of the loaded d3d9.dll; a refused
// placement throws. False when the module has neither.
bool hook_d3d9_exports(const trevn::Host& host, HMODULE d3d9);

// Slot hooks on a new IDirect3D9 (CreateDevice) or IDirect3D9Ex (also CreateDeviceEx).
void hook_d3d9_creation(IDirect3D9* object, bool is_ex);

// Slot hooks on a new device; when all hold, the overlay moves to it and its window.
void hook_device(IDirect3DDevice9* device, HWND focus_window,
                 const D3DPRESENT_PARAMETERS* parameters, bool is_ex);

// Whether a device was ever taken.
bool device_found();

// The detours, each with the signature of what it replaces.
IDirect3D9* WINAPI hooked_direct3d_create9(UINT sdk_version);
HRESULT WINAPI hooked_direct3d_create9_ex(UINT sdk_version, IDirect3D9Ex** out);
HRESULT STDMETHODCALLTYPE hooked_create_device(IDirect3D9* self, UINT adapter, D3DDEVTYPE type,
                                               HWND focus_window, DWORD flags,
                                               D3DPRESENT_PARAMETERS* parameters,
                                               IDirect3DDevice9** out);
HRESULT STDMETHODCALLTYPE hooked_create_device_ex(IDirect3D9Ex* self, UINT adapter, D3DDEVTYPE type,
                                                  HWND focus_window, DWORD flags,
                                                  D3DPRESENT_PARAMETERS* parameters,
                                                  D3DDISPLAYMODEEX* fullscreen_mode,
                                                  IDirect3DDevice9Ex** out);
HRESULT STDMETHODCALLTYPE hooked_end_scene(IDirect3DDevice9* device);
HRESULT STDMETHODCALLTYPE hooked_reset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters);
HRESULT STDMETHODCALLTYPE hooked_reset_ex(IDirect3DDevice9Ex* device,
                                          D3DPRESENT_PARAMETERS* parameters,
                                          D3DDISPLAYMODEEX* fullscreen_mode);

// Takes every hook out and forgets the device, for the tests.
void reset_d3d9_hooks();

}  // namespace overlay
