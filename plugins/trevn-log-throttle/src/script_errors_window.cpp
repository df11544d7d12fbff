#include "script_errors_window.h"

#include <windows.h>

#include "plugin_state.h"

namespace log_throttle {

void init_window(trevn::Host&, MessageTable& table, bool panel) {
    if (panel) table.start_counting(GetTickCount64());
}

void on_panel_setting(bool panel) {
    if (panel) plugin_state().messages.start_counting(GetTickCount64());
}

}  // namespace log_throttle
