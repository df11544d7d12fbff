/*
 * Runs the Direct3D 9 detours against the plain-memory objects of fake_d3d9.h and a host that
 * records placements. The tests call detours such as hooked_create_device and hooked_end_scene
 * directly; the host handed each detour its target as the original, so the call goes on to the
 * fake's function and its counter. They then check the shared overlay state, the recorded targets
 * and the log lines. That state outlasts a single device, so loops over cases call reset_overlay()
 * first and the fixture calls it again at the end.
 */
#include "d3d9_hooks.h"

#include <gtest/gtest.h>

#include "fake_d3d9.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "real_device.h"
#include "trevn/trevn.hpp"
#include "window_hooks.h"

namespace overlay::testing {
namespace {

// Drops const for formatting only; nothing writes through the result.
void* as_pointer(const void* address) {
    return const_cast<void*>(address);
}

std::string pointer_text(const void* address) {
    return trevn::format("{}", as_pointer(address));
}

// d3d9.dll's creation functions as the tests' detours reach them.
FakeD3d9* g_made = nullptr;
// The creation functions take no context argument, so the object to hand out comes through g_made.
// It must be set before either function is called, as neither checks it for null.
IDirect3D9* WINAPI fake_create9(UINT) {
    return g_made->get();
}
HRESULT WINAPI fake_create9_ex(UINT, IDirect3D9Ex** out) {
    *out = g_made->get_ex();
    return S_OK;
}

class D3d9Hooks : public OverlayTest {
protected:
    D3d9Hooks() {
        // Two windows, so that a test can tell the focus window from the device window, or the
        // first device's window from the second's.
        for (HWND& window : windows) window = make_window(L"OverlayHookTest", DefWindowProcW);
    }
    ~D3d9Hooks() override {
        // Comes before the windows go: the state may still name one of them, and that window's
        // procedure may be the overlay's.
        reset_overlay();
        for (HWND window : windows) DestroyWindow(window);
    }

    // What EndScene in the game does, the overlay's detour first.
    HRESULT end_scene(FakeDevice& device) { return hooked_end_scene(device.get()); }

    HWND windows[2] = {};
};

// A record stands for one function: hook_slot answers true again for the target it already holds
// and false for a different one. The addresses of two locals serve as targets, which works because
// the host only records them and writes no code there.
TEST_F(D3d9Hooks, OneFunctionPerRecord) {
    SlotHook record;
    int target = 0;
    int other = 0;
    void* detour = reinterpret_cast<void*>(&hooked_end_scene);
    {
        // Both tests that call hook_slot directly hold hook_lock() around the calls.
        const std::lock_guard hold(hook_lock());
        EXPECT_TRUE(hook_slot(record, &target, detour, "Thing::Method"));
        // The same class again: nothing more to place.
        EXPECT_TRUE(hook_slot(record, &target, detour, "Thing::Method"));
        EXPECT_FALSE(hook_slot(record, &other, detour, "Thing::Method"));
    }
    // One entry after three calls: neither the repeated target nor the other class's reached the
    // host.
    EXPECT_EQ(host.hooked, (std::vector<const void*>{&target}));
    EXPECT_EQ(lines_with("another class"),
              (std::vector<std::string>{"WARN  Thing::Method of another class at " +
                                        pointer_text(&other) +
                                        " (hooked: " + pointer_text(&target) + "); not followed"}));
    record.hook.remove();
}

TEST_F(D3d9Hooks, ARefusedPlacementIsWarnedAndLeavesTheRecordFree) {
    SlotHook record;
    int target = 0;
    // The host answers this target with the conflict and writes 0 as the change, which is what the
    // record's change is checked for below.
    host.hook_refusals[&target] = TREVN_ERROR_CONFLICT;
    {
        const std::lock_guard hold(hook_lock());
        EXPECT_FALSE(hook_slot(record, &target, reinterpret_cast<void*>(&hooked_end_scene),
                               "Thing::Method"));
    }
    // With no target kept, the record can still take a function later; a target left here would
    // make the next one count as another class.
    EXPECT_EQ(record.hooked, nullptr);
    EXPECT_EQ(record.hook.change.load(), 0u);
    EXPECT_EQ(lines_with("cannot hook"),
              (std::vector<std::string>{"WARN  cannot hook Thing::Method at " +
                                        pointer_text(&target) + ": hook_function_at " +
                                        pointer_text(&target) + ": conflict with another change"}));
}

TEST_F(D3d9Hooks, TheCreationChainLeadsToTheDeviceAndItsWindow) {
    struct Case {
        const char* name;
        bool ex;
    };
    for (const Case& c : {Case{"Direct3DCreate9", false}, Case{"Direct3DCreate9Ex", true}}) {
        SCOPED_TRACE(c.name);
        // The second case must find its device anew; with the first case's state kept, "device
        // found" would not be logged again.
        reset_overlay();
        host.clear_lines();
        host.hooked.clear();
        FakeD3d9 d3d9;
        FakeDevice device;
        d3d9.next_device = &device;
        D3DPRESENT_PARAMETERS parameters{};
        parameters.hDeviceWindow = windows[1];
        g_made = &d3d9;
        // Places the two creation detours by hand. The host gives back fake_create9 and
        // fake_create9_ex as their originals, so the detours called below end in the fakes.
        trevn::Host own{};
        own.hook_function_at(d3d9_hooks().direct3d_create9, reinterpret_cast<void*>(fake_create9),
                             hooked_direct3d_create9);
        own.hook_function_at(d3d9_hooks().direct3d_create9_ex,
                             reinterpret_cast<void*>(fake_create9_ex), hooked_direct3d_create9_ex);
        // Drops the two creation targets just recorded, so that the list checked below begins with
        // the slots of the object itself.
        host.hooked.clear();
        if (c.ex) {
            IDirect3D9Ex* object = nullptr;
            ASSERT_EQ(hooked_direct3d_create9_ex(D3D_SDK_VERSION, &object), S_OK);
            EXPECT_EQ(object, d3d9.get_ex());
            IDirect3DDevice9Ex* made = nullptr;
            ASSERT_EQ(hooked_create_device_ex(d3d9.get_ex(), 0, D3DDEVTYPE_HAL, windows[0], 0,
                                              &parameters, nullptr, &made),
                      S_OK);
            EXPECT_EQ(made, device.get_ex());
        } else {
            EXPECT_EQ(hooked_direct3d_create9(D3D_SDK_VERSION), d3d9.get());
            IDirect3DDevice9* made = nullptr;
            ASSERT_EQ(hooked_create_device(d3d9.get(), 0, D3DDEVTYPE_HAL, windows[0], 0,
                                           &parameters, &made),
                      S_OK);
            EXPECT_EQ(made, device.get());
        }
        // Both creation functions of the fake count here, so 1 means that the detour passed the
        // call on exactly once.
        EXPECT_EQ(d3d9.creates, 1);
        // CreateDevice(Ex) of the object, then EndScene, Reset (and ResetEx) of the device.
        std::vector<const void*> expected = {d3d9_slot(0, kCreateDeviceSlot)};
        if (c.ex) expected.push_back(d3d9_slot(0, kCreateDeviceExSlot));
        expected.push_back(device_slot(0, kEndSceneSlot));
        expected.push_back(device_slot(0, kResetSlot));
        if (c.ex) expected.push_back(device_slot(0, kResetExSlot));
        // Order counts too: three targets for Direct3DCreate9 and five for Direct3DCreate9Ex.
        EXPECT_EQ(host.hooked, expected);
        // The device window of the parameters, not the focus window.
        EXPECT_EQ(state().device.load(), device.get());
        EXPECT_EQ(state().window.load(), windows[1]);
        EXPECT_TRUE(state().dirty.get());
        EXPECT_TRUE(device_found());
        EXPECT_EQ(lines_with("device found"),
                  (std::vector<std::string>{std::string("info  Direct3D 9") + (c.ex ? "Ex" : "") +
                                            " device found (window " + pointer_text(windows[1]) +
                                            "); the panel opens with the panel key"}));
        // Taking the device also puts the overlay's procedure on its window, in place of the
        // DefWindowProcW it was made with.
        EXPECT_EQ(GetWindowLongPtrW(windows[1], GWLP_WNDPROC),
                  reinterpret_cast<LONG_PTR>(&window_proc));
    }
}

TEST_F(D3d9Hooks, ADeviceWhoseFrameOrResetCannotBeHookedIsNotTaken) {
    // EndScene is placed before Reset, the order the creation test checks, so the second case
    // refuses a device that already has one hook placed.
    for (const int refused : {kEndSceneSlot, kResetSlot}) {
        SCOPED_TRACE(refused);
        reset_overlay();
        FakeDevice device;
        // Without this the EndScene refusal of the first case would still stand in the second, and
        // the Reset refusal would not be what is tested.
        host.hook_refusals.clear();
        host.hook_refusals[device_slot(0, refused)] = TREVN_ERROR_UNSAFE_SITE;
        hook_device(device.get(), windows[0], nullptr, false);
        EXPECT_EQ(state().device.load(), nullptr);
        EXPECT_EQ(state().window.load(), nullptr);
        EXPECT_FALSE(device_found());
        // Nothing draws on it: its frames end as the game calls them, through its own table,
        // hooked or not.
        state().visible.set();
        state().dirty.set();
        EXPECT_EQ(device.get()->EndScene(), S_OK);
        EXPECT_EQ(device.end_scenes, 1);
        EXPECT_TRUE(state().dirty.get());
    }
}

TEST_F(D3d9Hooks, ASecondDeviceTakesOverAndADeviceOfAnotherClassDoesNot) {
    FakeDevice first;
    FakeDevice second;
    // Class 1 has other functions in its slots, while the two devices above share the table of
    // class 0 and so the same hooked functions.
    FakeDevice foreign(1);
    hook_device(first.get(), windows[0], nullptr, false);
    ASSERT_EQ(state().device.load(), first.get());
    hook_device(second.get(), windows[1], nullptr, false);
    EXPECT_EQ(state().device.load(), second.get());
    EXPECT_EQ(state().window.load(), windows[1]);
    // Found once: one line.
    EXPECT_EQ(lines_with("device found").size(), 1u);

    // The first device's frames no longer draw: what changed waits for the second's.
    State& s = state();
    s.dirty.set();
    // The detour still passes the call on for a device that is no longer the current one; it only
    // leaves the dirty flag alone.
    EXPECT_EQ(end_scene(first), S_OK);
    EXPECT_EQ(first.end_scenes, 1);
    EXPECT_TRUE(s.dirty.get());
    EXPECT_EQ(end_scene(second), S_OK);
    EXPECT_EQ(second.end_scenes, 1);
    EXPECT_FALSE(s.dirty.get());

    hook_device(foreign.get(), windows[0], nullptr, false);
    EXPECT_EQ(state().device.load(), second.get());
    // One warning for the whole device, not one for each of its slots.
    EXPECT_EQ(lines_with("of another class").size(), 1u);
}

TEST_F(D3d9Hooks, ResetsGoToTheDevice) {
    FakeDevice device;
    // The last argument is true for a device with the Ex methods, so ResetEx is hooked too and its
    // detour has an original to call.
    hook_device(device.get(), windows[0], nullptr, true);
    D3DPRESENT_PARAMETERS parameters{};
    EXPECT_EQ(hooked_reset(device.get(), &parameters), S_OK);
    EXPECT_EQ(hooked_reset_ex(device.get_ex(), &parameters, nullptr), S_OK);
    // One each, not two resets: the ResetEx detour goes to the device's ResetEx and does not pass
    // through Reset.
    EXPECT_EQ(device.resets, 1);
    EXPECT_EQ(device.reset_exes, 1);
}

}  // namespace
}  // namespace overlay::testing
