/*
 * Keeps the overlay panel in step with the plugin's state, from the worker's passes. window_step
 * creates, opens or closes the panel, and update_rows fills it from a snapshot of the shared
 * state; without a panel, update_rows does nothing, so window_step has to succeed first. The way
 * back is on_panel_button, which only leaves a request and wakes the worker.
 */
#include "window.h"

#include "plugins/common/plugin_texts.h"
#include "plugins/common/table_slot.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_overlay.h"
#include "window_texts.h"

namespace model_reload {
namespace {

// The overlay's language; "en" when its table has no answer.
const char* panel_language(const TrevnOverlayPanelApi* api) {
    return trevn::kit::panel_language_code(api);
}

}  // namespace

bool window_step(PluginState& state) {
    const bool on = state.window_on.load();
    const TrevnOverlayPanelApi* api = state.panel_api;
    if (api == nullptr) return false;
    if (!on) {
        // The panel is closed but kept, so turning the setting on again reuses it instead of
        // asking the overlay for another.
        if (state.panel != nullptr && api->is_open(state.panel) != 0) {
            api->set_open(state.panel, 0);
        }
        return false;
    }
    if (state.panel == nullptr) {
        // The title's language is chosen once, when the panel is made, whereas update_rows asks
        // for the language at each call.
        const int column = trevn::i18n::language_index(panel_language(api));
        const std::string title(
            trevn::i18n::lookup_plugin_text(window_texts(), column, "Model reload"));
        TrevnOverlayPanel* panel = nullptr;
        if (api->create_panel(title.c_str(), &panel) != TREVN_OK || panel == nullptr) {
            trevn::Host{}.log(TREVN_LOG_WARNING, "the overlay has no room for another panel");
            state.panel_api.store(nullptr);  // no further attempts
            return false;
        }
        state.panel = panel;
        // The overlay keeps the address of state for its callback, so state must live as long as
        // the panel can report a button.
        api->set_callback(panel, &on_panel_button, &state);
    }
    // Reading and clearing in one step means a request that arrives just afterwards is left for
    // the next pass. While the setting is off this line is not reached, so a request waits until
    // it is on.
    if (state.open_request.exchange(false)) api->set_open(state.panel, 1);
    return api->is_open(state.panel) != 0;
}

void update_rows(PluginState& state) {
    const TrevnOverlayPanelApi* api = state.panel_api;
    if (api == nullptr || state.panel == nullptr) return;
    const int column = trevn::i18n::language_index(panel_language(api));
    std::vector<WindowRow> rows;
    {
        // The lock covers copying the state and building the rows, and ends before the overlay is
        // called, so that call cannot hold up other users of the mutex.
        std::lock_guard<std::mutex> hold(state.mutex);
        const SharedState& shared = state.shared;
        WindowState window;
        window.session = shared.shown_session;
        window.game_access = state.symbols_ready;
        window.scan_finished = shared.watch.baseline_taken;
        window.mod_names = shared.watch.mod_names;
        window.playset = shared.watch.watched.playset;
        window.playset_error = shared.watch.watched.playset_error;
        window.unwatched_mods = shared.watch.note_count;
        window.over_limit = shared.watch.over_limit;
        window.changed = shared.watch.changed;
        window.reloading = shared.busy;
        window.has_result = shared.has_result;
        window.result = shared.last_result;
        window.last_reload_time = shared.last_reload_time;
        rows = build_rows(window, column);
    }
    if (rows_equal(rows, state.last_rows)) return;

    // These rows only point into the strings of `rows`, which must therefore stay unchanged until
    // set_rows has returned; it is moved away only after that.
    std::vector<TrevnPanelRow> panel_rows(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const WindowRow& row = rows[i];
        TrevnPanelRow& out = panel_rows[i];
        out.kind = static_cast<std::uint32_t>(row.kind);
        out.text = row.kind == kSeparatorRow ? nullptr : row.text.c_str();
        out.value = row.has_value ? row.value.c_str() : nullptr;
        out.id = row.id;
    }
    const TrevnResult result =
        api->set_rows(state.panel, panel_rows.data(), static_cast<std::uint32_t>(panel_rows.size()),
                      sizeof(TrevnPanelRow));
    // last_rows changes only on success. Storing a refused list would make the next comparison
    // find it equal, and it would not be sent again.
    if (result == TREVN_OK) {
        state.last_rows = std::move(rows);
        return;
    }
    // Sent again at the next pass; said once, not at every pass.
    if (!state.refused_rows_logged) {
        state.refused_rows_logged = true;
        trevn::Host{}.log(TREVN_LOG_WARNING,
                          "the overlay refused the window's {} rows (result {}); they are sent "
                          "again at every pass",
                          rows.size(), result);
    }
}

bool rows_equal(const std::vector<WindowRow>& a, const std::vector<WindowRow>& b) {
    return a == b;
}

// `user` is the state given to set_callback. The callback does no reloading itself and leaves that
// to the worker.
void on_panel_button(void* user, std::uint64_t row_id) {
    if (row_id != kReloadButton || user == nullptr) return;
    auto* state = static_cast<PluginState*>(user);
    // Set before the wake, so that the woken worker finds the request.
    state->reload_request.store(true);
    // No exception may leave this function, because its caller is the overlay.
    try {
        state->wake.wake();
    } catch (...) {
        // The worker's next timed pass takes the request.
    }
}

}  // namespace model_reload
