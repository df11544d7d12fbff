#pragma once
// The model reload window in the overlay's panel: made, opened and closed by the worker at
// the start of each pass, and its rows sent when they changed.
#include <vector>

#include "plugin_state.h"
#include "reload_report.h"

namespace model_reload {

// The window's part of a worker pass: closes the panel when the setting is off; makes it once
// the setting is on (for good without it when the overlay has no room) and opens it when asked.
// Answers whether the window is open.
bool window_step(PluginState& state);
// Builds the rows from the shared state and sends them to the panel unless they equal the
// rows last sent. A refused list is sent again at the next pass.
void update_rows(PluginState& state);
// Same count, and per row the same kind, text, value, has-value flag and id.
bool rows_equal(const std::vector<WindowRow>& a, const std::vector<WindowRow>& b);

// The button of the window's rows that reloads; other ids do nothing.
void on_panel_button(void* user, std::uint64_t row_id);

}  // namespace model_reload
