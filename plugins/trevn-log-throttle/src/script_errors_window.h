#pragma once
// The script-errors window's part in the plugin's start and in the setting `panel`. While the
// setting is on, the plugin keeps every message of the throttled logs from then on (the
// message table counts).
#include "message_table.h"
#include "trevn/trevn.hpp"

namespace log_throttle {

// The window's state; empty until the window is built on it.
struct WindowState {};

// At load, with the setting's value: counting starts when it is on. Throws on failure, which
// fails the load.
void init_window(trevn::Host& host, MessageTable& table, bool panel);
// The player turned `panel` on or off.
void on_panel_setting(bool panel);

}  // namespace log_throttle
