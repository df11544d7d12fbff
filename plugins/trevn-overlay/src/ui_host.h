#pragma once
// The UI library in the game: started on the game's device and window, one frame inside the
// game's EndScene, recovery from an exception in the middle of a frame, and the back-end
// operations the device and window hooks need.
#include <windows.h>

#include <d3d9.h>

#include <cstdint>

namespace overlay {

// One frame; called by the EndScene detour with the render lock held.
void draw_frame(IDirect3DDevice9* device);

// Recomputes `visible`; clears the UI's wants when nothing is visible.
void update_visibility(std::uint64_t now);

// The library is ready on this device and the state's window, with fonts for the current
// language and scale; false: draw nothing this frame.
bool start_imgui(IDirect3DDevice9* device);

// Closes a frame an exception left open.
void recover_frame();

// Back-end operations, each under the render lock.
// Before Reset: drops the library's device objects when they belong to this device.
void invalidate_device_objects(IDirect3DDevice9* device);
// Before a new device is made: lets go of the bound device.
void shutdown_dx9_backend();
// Gives a window message to the library when it runs on that window; whether it handled it.
bool forward_to_ui(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Back to no device, no window and no fonts, for the tests; the library's context stays.
void reset_ui_host();

}  // namespace overlay
