// The plugin's settings: values in effect and change notices.
#include "sdk/host_state.h"
#include "trevn/trevn.hpp"

namespace trevn {

// Reads use the plugin's own handle; a module's settings are its plugin's.
bool detail::setting_bool(TrevnSetting id) {
    return Host::table().setting_bool(own_handle(), id);
}

int64_t detail::setting_int(TrevnSetting id) {
    return Host::table().setting_int(own_handle(), id);
}

double detail::setting_float(TrevnSetting id) {
    return Host::table().setting_float(own_handle(), id);
}

std::string detail::setting_string(TrevnSetting id) {
    const char* text = Host::table().setting_string(own_handle(), id);
    return text != nullptr ? text : "";
}

void Host::subscribe_setting_with(TrevnSetting id, const char* name, TrevnSettingFn trampoline,
                                  void* context) const {
    check(table().subscribe_setting(handle(), id, trampoline, context), "subscribe_setting", name);
}

}  // namespace trevn
