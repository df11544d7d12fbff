#include "input_registry.h"

namespace overlay {

InputRegistry& input_registry() {
    static InputRegistry registry;
    return registry;
}

bool on_key_message(HWND, UINT, WPARAM, LPARAM) {
    // No plugin can bind keys yet: every message goes on.
    return false;
}

}  // namespace overlay
