/*
 * Follows the game from the Direct3D 9 exports to its device by hooking each stage as the one
 * before it returns an object. The hooked exports yield an IDirect3D9 object, whose creation
 * methods are hooked; those yield a device, whose EndScene and Reset methods are hooked. From then
 * on hooked_end_scene draws the overlay's frame on the recorded device. Each detour calls the
 * game's original function and returns its result, and it keeps the overlay's exceptions from
 * reaching the game.
 */
#include "d3d9_hooks.h"

#include <atomic>

#include "clipboard.h"
#include "overlay_state.h"
#include "ui_host.h"
#include "window_hooks.h"

namespace overlay {
namespace {

using CreateFn = IDirect3D9*(WINAPI*)(UINT);
using CreateExFn = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);
using CreateDeviceFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD,
                                                   D3DPRESENT_PARAMETERS*, IDirect3DDevice9**);
using CreateDeviceExFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3D9Ex*, UINT, D3DDEVTYPE, HWND, DWORD,
                                                     D3DPRESENT_PARAMETERS*, D3DDISPLAYMODEEX*,
                                                     IDirect3DDevice9Ex**);
using EndSceneFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*);
using ResetFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
using ResetExFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9Ex*, D3DPRESENT_PARAMETERS*,
                                              D3DDISPLAYMODEEX*);

// Set by the first device that is fully hooked and cleared by reset_d3d9_hooks; it also limits the
// log line to that first device.
std::atomic<bool> g_device_found{false};

// The cast is unchecked: Fn must have exactly the signature and calling convention of the function
// this hook replaced.
template <class Fn>
Fn original_of(const trevn::Hook& hook) {
    return reinterpret_cast<Fn>(hook.original);
}

// The window a device draws into: the device window of its parameters, else the focus window.
HWND device_window(HWND focus_window, const D3DPRESENT_PARAMETERS* parameters) {
    if (parameters != nullptr && parameters->hDeviceWindow != nullptr) {
        return parameters->hDeviceWindow;
    }
    return focus_window;
}

// Before the game's own creation function runs: its window gets the overlay's procedure, and
// the UI library lets go of the device it drew on, which the game may be about to replace.
void before_device_creation(HWND focus_window, const D3DPRESENT_PARAMETERS* parameters) {
    try {
        {
            // The inner block releases hook_lock before the backend is shut down, so the lock
            // covers only the window's subclassing.
            const std::lock_guard hold(hook_lock());
            subclass_window(device_window(focus_window, parameters));
        }
        shutdown_dx9_backend();
    } catch (...) {
        // The game's device comes first.
    }
}

}  // namespace

D3d9Hooks& d3d9_hooks() {
    static D3d9Hooks hooks;
    return hooks;
}

// Held by callers around hook_slot and subclass_window. A std::mutex cannot be locked twice by one
// thread, so hook_slot must not take it itself.
std::mutex& hook_lock() {
    static std::mutex lock;
    return lock;
}

// A COM object starts with a pointer to its table of methods, so the first read finds the table
// and the index picks the entry. Slot 0, for example, is QueryInterface. The caller must make sure
// that the object's interface reaches the slot.
void* slot_function(const void* object, int slot) {
    return (*static_cast<void* const* const*>(object))[slot];
}

bool device_found() {
    return g_device_found.load(std::memory_order_acquire);
}

// One record follows one function. Asking again for the same target succeeds without a second
// hook, as happens when a game creates another device of the same class; a different target is
// logged and refused, and the first hook stays.
bool hook_slot(SlotHook& record, void* target, void* detour, const char* label) {
    if (record.hooked != nullptr) {
        if (record.hooked == target) return true;
        log_warning("{} of another class at {} (hooked: {}); not followed", label, target,
                    record.hooked);
        return false;
    }
    try {
        trevn::Host{}.hook_function_at(record.hook, target, detour, label);
    } catch (const std::exception& error) {
        log_warning("cannot hook {} at {}: {}", label, target, error.what());
        return false;
    }
    // Recorded only after the hook was placed, so a failed attempt leaves the record empty and a
    // later call tries again.
    record.hooked = target;
    return true;
}

// The two exports are looked up independently, and one that is absent is skipped. The result is
// true when at least one was hooked. Unlike in hook_slot, an exception from placing a hook goes on
// to the caller.
bool hook_d3d9_exports(const trevn::Host& host, HMODULE d3d9) {
    D3d9Hooks& hooks = d3d9_hooks();
    bool placed = false;
    if (FARPROC create = GetProcAddress(d3d9, "Direct3DCreate9")) {
        host.hook_function_at(hooks.direct3d_create9, reinterpret_cast<void*>(create),
                              hooked_direct3d_create9, "Direct3DCreate9");
        placed = true;
    }
    if (FARPROC create_ex = GetProcAddress(d3d9, "Direct3DCreate9Ex")) {
        host.hook_function_at(hooks.direct3d_create9_ex, reinterpret_cast<void*>(create_ex),
                              hooked_direct3d_create9_ex, "Direct3DCreate9Ex");
        placed = true;
    }
    return placed;
}

void hook_d3d9_creation(IDirect3D9* object, bool is_ex) {
    if (object == nullptr) return;
    D3d9Hooks& hooks = d3d9_hooks();
    const std::lock_guard hold(hook_lock());
    hook_slot(hooks.create_device, slot_function(object, kCreateDeviceSlot),
              reinterpret_cast<void*>(hooked_create_device), "IDirect3D9::CreateDevice");
    // Only the Ex interface has this slot; on a plain object the read would run past the methods
    // its interface defines.
    if (is_ex) {
        hook_slot(hooks.create_device_ex, slot_function(object, kCreateDeviceExSlot),
                  reinterpret_cast<void*>(hooked_create_device_ex), "IDirect3D9Ex::CreateDeviceEx");
    }
}

void hook_device(IDirect3DDevice9* device, HWND focus_window,
                 const D3DPRESENT_PARAMETERS* parameters, bool is_ex) {
    D3d9Hooks& hooks = d3d9_hooks();
    const std::lock_guard hold(hook_lock());
    // The checks stop at the first hook that fails. Hooks placed before it stay, but the device is
    // then not recorded, so hooked_end_scene just passes its calls on. ResetEx is required only of
    // an Ex device.
    const bool hooked =
        hook_slot(hooks.end_scene, slot_function(device, kEndSceneSlot),
                  reinterpret_cast<void*>(hooked_end_scene), "IDirect3DDevice9::EndScene") &&
        hook_slot(hooks.reset, slot_function(device, kResetSlot),
                  reinterpret_cast<void*>(hooked_reset), "IDirect3DDevice9::Reset") &&
        (!is_ex ||
         hook_slot(hooks.reset_ex, slot_function(device, kResetExSlot),
                   reinterpret_cast<void*>(hooked_reset_ex), "IDirect3DDevice9Ex::ResetEx"));
    // A device whose frame or reset the overlay cannot see is never drawn on.
    if (!hooked) return;
    HWND window = device_window(focus_window, parameters);
    subclass_window(window);
    State& s = state();
    // The window is stored before the device. The release store of the device pairs with the
    // acquire load in hooked_end_scene, so a thread that sees the new device there also sees its
    // window. The dirty flag then makes the next EndScene draw a frame.
    s.window.store(window, std::memory_order_release);
    s.device.store(device, std::memory_order_release);
    s.dirty.set();
    // The exchange returns the old value, so even with two threads arriving together only one of
    // them logs.
    if (!g_device_found.exchange(true, std::memory_order_acq_rel)) {
        log_info("Direct3D 9{} device found (window {}); the panel opens with the panel key",
                 is_ex ? "Ex" : "", static_cast<void*>(window));
    }
}

IDirect3D9* WINAPI hooked_direct3d_create9(UINT sdk_version) {
    // The original runs first because the object's method table can be read only once the object
    // exists; a null result is passed through and ignored by hook_d3d9_creation.
    IDirect3D9* object = original_of<CreateFn>(d3d9_hooks().direct3d_create9)(sdk_version);
    try {
        hook_d3d9_creation(object, false);
    } catch (...) {
        // The game gets its object whatever the overlay could do with it.
    }
    return object;
}

HRESULT WINAPI hooked_direct3d_create9_ex(UINT sdk_version, IDirect3D9Ex** out) {
    const HRESULT result =
        original_of<CreateExFn>(d3d9_hooks().direct3d_create9_ex)(sdk_version, out);
    try {
        // The out pointer is read only after success.
        if (SUCCEEDED(result) && out != nullptr) hook_d3d9_creation(*out, true);
    } catch (...) {
    }
    return result;
}

HRESULT STDMETHODCALLTYPE hooked_create_device(IDirect3D9* self, UINT adapter, D3DDEVTYPE type,
                                               HWND focus_window, DWORD flags,
                                               D3DPRESENT_PARAMETERS* parameters,
                                               IDirect3DDevice9** out) {
    // Runs before the original, so the backend has been shut down even when the creation then
    // fails. The new device is hooked afterwards, and only if the call succeeded and delivered
    // one.
    before_device_creation(focus_window, parameters);
    const HRESULT result = original_of<CreateDeviceFn>(d3d9_hooks().create_device.hook)(
        self, adapter, type, focus_window, flags, parameters, out);
    try {
        if (SUCCEEDED(result) && out != nullptr && *out != nullptr) {
            hook_device(*out, focus_window, parameters, false);
        }
    } catch (...) {
    }
    return result;
}

HRESULT STDMETHODCALLTYPE hooked_create_device_ex(IDirect3D9Ex* self, UINT adapter, D3DDEVTYPE type,
                                                  HWND focus_window, DWORD flags,
                                                  D3DPRESENT_PARAMETERS* parameters,
                                                  D3DDISPLAYMODEEX* fullscreen_mode,
                                                  IDirect3DDevice9Ex** out) {
    // Same order as in hooked_create_device, but the device is marked as Ex so that ResetEx is
    // hooked too.
    before_device_creation(focus_window, parameters);
    const HRESULT result = original_of<CreateDeviceExFn>(d3d9_hooks().create_device_ex.hook)(
        self, adapter, type, focus_window, flags, parameters, fullscreen_mode, out);
    try {
        if (SUCCEEDED(result) && out != nullptr && *out != nullptr) {
            hook_device(*out, focus_window, parameters, true);
        }
    } catch (...) {
    }
    return result;
}

HRESULT STDMETHODCALLTYPE hooked_end_scene(IDirect3DDevice9* device) {
    State& s = state();
    // With nothing to show and nothing changed, the game's frame costs two loads more.
    if ((s.visible.get() || s.dirty.get()) && device == s.device.load(std::memory_order_acquire)) {
        try {
            {
                // The lock covers the frame alone. write_clipboard takes the same lock for itself,
                // so it has to be called after this block ends.
                const std::lock_guard hold(s.render_lock);
                draw_frame(device);
            }
            write_clipboard();
        } catch (...) {
            // The frame ended itself cleanly; the game's scene still ends below.
        }
    }
    // Called after the overlay's frame, because Direct3D 9 expects drawing to happen before the
    // scene ends.
    return original_of<EndSceneFn>(d3d9_hooks().end_scene.hook)(device);
}

HRESULT STDMETHODCALLTYPE hooked_reset(IDirect3DDevice9* device,
                                       D3DPRESENT_PARAMETERS* parameters) {
    try {
        // Must come before the original call: Direct3D 9 refuses a Reset while resources in the
        // default pool are still held.
        invalidate_device_objects(device);
    } catch (...) {
    }
    return original_of<ResetFn>(d3d9_hooks().reset.hook)(device, parameters);
}

HRESULT STDMETHODCALLTYPE hooked_reset_ex(IDirect3DDevice9Ex* device,
                                          D3DPRESENT_PARAMETERS* parameters,
                                          D3DDISPLAYMODEEX* fullscreen_mode) {
    // Releases the overlay's device objects before the original call, as hooked_reset does.
    try {
        invalidate_device_objects(device);
    } catch (...) {
    }
    return original_of<ResetExFn>(d3d9_hooks().reset_ex.hook)(device, parameters, fullscreen_mode);
}

void reset_d3d9_hooks() {
    D3d9Hooks& hooks = d3d9_hooks();
    hooks.direct3d_create9.remove();
    hooks.direct3d_create9_ex.remove();
    for (SlotHook* record : {&hooks.create_device, &hooks.create_device_ex, &hooks.end_scene,
                             &hooks.reset, &hooks.reset_ex}) {
        record->hook.remove();
        // Cleared along with the hook; otherwise hook_slot would take the function for already
        // hooked and place nothing.
        record->hooked = nullptr;
    }
    g_device_found.store(false);
}

}  // namespace overlay
