// Services, events, the data folder and module handles.
#include <cstddef>

#include "sdk/host_state.h"
#include "trevn/trevn.hpp"

namespace trevn {
void Host::subscribe_with(const char* event, TrevnEventFn trampoline, void* context) const {
    check(table().subscribe(handle(), event, trampoline, context), "subscribe",
          text_or_empty(event));
}

// A refusal is returned rather than thrown, unlike in subscribe_with. The event goes out under the
// plugin's own handle, even from a Host that module() returned.
TrevnResult Host::publish(const char* event, const void* payload) const {
    return table().publish(own_handle(), event, payload);
}

void Host::register_service(const char* name, uint32_t version, const void* service) const {
    check(table().register_service(handle(), name, version, service), "register_service",
          text_or_empty(name));
}

const void* Host::get_service(const char* name, uint32_t version) const {
    return table().get_service(own_handle(), name, version);
}

const wchar_t* Host::data_dir() const {
    return table().data_dir(own_handle());
}

Host Host::module(const char* name) const {
    const TrevnHost& host = table();
    // The SDK accepts tables of 240 bytes, which end before this slot.
    if (host.size < offsetof(TrevnHost, module) + sizeof host.module) {
        // The code passed is never TREVN_OK, so check always throws here and the slot beyond the
        // table's end is not read.
        check(TREVN_ERROR_UNSUPPORTED, "module", text_or_empty(name));
    }
    TrevnPlugin* module_handle = nullptr;
    check(host.module(handle(), name, &module_handle), "module", text_or_empty(name));
    // Calls that go through handle(), such as subscribing or registering a service, now act for
    // the module; those using own_handle() still act for the plugin.
    return Host{module_handle};
}

}  // namespace trevn
