/*
 * Builds the function tables behind the fake Direct3D 9 objects. A fake starts with a pointer to
 * one of these tables, as a COM object does, so a call through the real interface type lands in
 * the functions here, which count it in the fake and answer. Objects of one kind share a table,
 * and the two kinds differ in the functions that carry a Kind. Tests compare hook targets with the
 * table entries through device_slot() and d3d9_slot().
 */
#include "fake_d3d9.h"

namespace overlay::testing {
namespace {

// Every slot no test looks at answers 0 (S_OK for the methods, 0 for the counts).
HRESULT STDMETHODCALLTYPE unused_slot(void*) {
    return S_OK;
}

template <class T>
ULONG STDMETHODCALLTYPE add_ref(T* self) {
    return ++self->references;
}
template <class T>
ULONG STDMETHODCALLTYPE release(T* self) {
    // Only counts: the fakes belong to the test that declared them, so reaching 0 frees nothing.
    return --self->references;
}

// The class whose method ran last. Writing it also keeps the optimiser from folding the two
// classes' functions into one.
int g_last_kind = -1;

// Functions of class `Kind`: templates make one function per class.
template <int Kind>
HRESULT STDMETHODCALLTYPE end_scene(FakeDevice* self) {
    ++self->end_scenes;
    g_last_kind = Kind;
    return S_OK;
}
template <int Kind>
HRESULT STDMETHODCALLTYPE reset(FakeDevice* self, D3DPRESENT_PARAMETERS*) {
    ++self->resets;
    g_last_kind = Kind;
    return S_OK;
}
template <int Kind>
HRESULT STDMETHODCALLTYPE reset_ex(FakeDevice* self, D3DPRESENT_PARAMETERS*, D3DDISPLAYMODEEX*) {
    ++self->reset_exes;
    g_last_kind = Kind;
    return S_OK;
}
template <int Kind>
HRESULT STDMETHODCALLTYPE get_back_buffer(FakeDevice* self, UINT, UINT, D3DBACKBUFFER_TYPE,
                                          FakeSurface** out) {
    // As in Direct3D, the surface handed out carries a new reference that the caller has to
    // release; a missing Release shows in this count.
    ++self->back_buffer.references;
    g_last_kind = Kind;
    *out = &self->back_buffer;
    return S_OK;
}
template <int Kind>
HRESULT STDMETHODCALLTYPE get_render_target(FakeDevice* self, DWORD, FakeSurface** out) {
    g_last_kind = Kind;
    // Lets a test have the game draw to a surface other than the back buffer; the reference goes
    // to whichever surface is handed out.
    FakeSurface* target = self->target_is_back_buffer ? &self->back_buffer : &self->other_target;
    ++target->references;
    *out = target;
    return S_OK;
}
template <int Kind>
HRESULT STDMETHODCALLTYPE create_device(FakeD3d9* self, UINT, D3DDEVTYPE, HWND, DWORD,
                                        D3DPRESENT_PARAMETERS*, FakeDevice** out) {
    ++self->creates;
    g_last_kind = Kind;
    *out = SUCCEEDED(self->create_result) ? self->next_device : nullptr;
    return self->create_result;
}
template <int Kind>
HRESULT STDMETHODCALLTYPE create_device_ex(FakeD3d9* self, UINT, D3DDEVTYPE, HWND, DWORD,
                                           D3DPRESENT_PARAMETERS*, D3DDISPLAYMODEEX*,
                                           FakeDevice** out) {
    ++self->creates;
    // create_device writes 0 or 1 and this one 10 or 11, so the four functions each leave a value
    // of their own.
    g_last_kind = Kind + 10;
    *out = SUCCEEDED(self->create_result) ? self->next_device : nullptr;
    return self->create_result;
}

template <class Fn>
void* as_slot(Fn function) {
    return reinterpret_cast<void*>(function);
}

template <int Kind>
std::array<void*, kDeviceSlots> device_table() {
    std::array<void*, kDeviceSlots> table;
    // Filled first, then overwritten at the positions the real interface gives the methods, such
    // as 42 for EndScene. One function of one parameter can stand in for methods with more, since
    // in the Windows x64 convention the caller cleans up the stack.
    table.fill(as_slot(unused_slot));
    table[1] = as_slot(add_ref<FakeDevice>);
    table[2] = as_slot(release<FakeDevice>);
    table[16] = as_slot(reset<Kind>);
    table[18] = as_slot(get_back_buffer<Kind>);
    table[38] = as_slot(get_render_target<Kind>);
    table[42] = as_slot(end_scene<Kind>);
    table[132] = as_slot(reset_ex<Kind>);
    return table;
}

template <int Kind>
std::array<void*, kD3d9Slots> d3d9_table() {
    std::array<void*, kD3d9Slots> table;
    table.fill(as_slot(unused_slot));
    table[1] = as_slot(add_ref<FakeD3d9>);
    table[2] = as_slot(release<FakeD3d9>);
    table[16] = as_slot(create_device<Kind>);
    table[20] = as_slot(create_device_ex<Kind>);
    return table;
}

// Indexed by kind, so kind must be 0 or 1; neither the constructors nor the slot functions check
// it.
const std::array<void*, kDeviceSlots> kDeviceTables[2] = {device_table<0>(), device_table<1>()};
const std::array<void*, kD3d9Slots> kD3d9Tables[2] = {d3d9_table<0>(), d3d9_table<1>()};
const std::array<void*, 3> kSurfaceTable = {as_slot(unused_slot), as_slot(add_ref<FakeSurface>),
                                            as_slot(release<FakeSurface>)};

}  // namespace

// The two surfaces share one table and start with one reference each, held by the device.
FakeDevice::FakeDevice(int kind)
    : vtable(kDeviceTables[kind].data()),
      back_buffer{kSurfaceTable.data()},
      other_target{kSurfaceTable.data()} {}

FakeD3d9::FakeD3d9(int kind) : vtable(kD3d9Tables[kind].data()) {}

void* device_slot(int kind, int slot) {
    return kDeviceTables[kind][static_cast<std::size_t>(slot)];
}

void* d3d9_slot(int kind, int slot) {
    return kD3d9Tables[kind][static_cast<std::size_t>(slot)];
}

}  // namespace overlay::testing
