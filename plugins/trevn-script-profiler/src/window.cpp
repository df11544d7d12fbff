// The profiler's panel: its rows rebuilt from the state at every refresh.
#include <windows.h>

#include "plugins/common/table_slot.h"
#include "profiler_state.h"
#include "window_rows.h"

namespace script_profiler {

// Gives the column of the text table to read. It is worked out anew at each refresh rather than
// stored.
int panel_language(const State& state) {
    return trevn::i18n::language_index(trevn::kit::panel_language_code(state.fixed.panel_api));
}

// Copies what the window shows into a ViewState, has window_rows lay it out and passes the result
// to the panel as plain C records. The caller must already hold the state.
void refresh_panel(State::Held& held) {
    State& state = held.state();
    const Fixed& fixed = state.fixed;
    // With no panel, or a panel API without set_rows, nothing is drawn and last_refresh keeps its
    // value.
    if (fixed.panel == nullptr ||
        !trevn::kit::has_slot(fixed.panel_api, &TrevnOverlayPanelApi::set_rows)) {
        return;
    }
    ViewState view;
    view.measuring = held->measuring;
    view.days_counted = held->days_counted;
    view.day_limit = held->day_limit;
    view.days_setting = state.days_setting.load();
    if (held->measuring) {
        LARGE_INTEGER counter;
        LARGE_INTEGER frequency;
        QueryPerformanceCounter(&counter);
        QueryPerformanceFrequency(&frequency);
        // start_qpc must come from the same counter: 25,000,000 counts at 10,000,000 per second
        // make 2.5 s. When no span runs, seconds stays 0.
        if (frequency.QuadPart > 0) {
            view.seconds = static_cast<double>(counter.QuadPart - held->start_qpc) /
                           static_cast<double>(frequency.QuadPart);
        }
    }
    view.in_session = held->in_session;
    // The flag counts only within a session, so a value left from an earlier one shows no warning.
    view.multiplayer = held->in_session && held->multiplayer;
    view.csv_path_text = held->csv_path_text;
    view.write_failed = held->write_failed;
    view.rows_setting = state.rows_setting.load();
    const std::vector<WindowRow> rows =
        window_rows(view, held->last_report ? &*held->last_report : nullptr, panel_language(state));
    // The records only point into the strings of `rows`, so `rows` must stay alive and unchanged
    // until set_rows has returned.
    std::vector<TrevnPanelRow> records(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        records[i].kind = static_cast<std::uint32_t>(rows[i].kind);
        records[i].text = rows[i].kind == RowKind::separator ? nullptr : rows[i].label.c_str();
        // A row without a value passes null, which keeps it distinct from an empty text.
        records[i].value = rows[i].has_value ? rows[i].value.c_str() : nullptr;
        records[i].id = rows[i].id;
    }
    fixed.panel_api->set_rows(fixed.panel, records.data(),
                              static_cast<std::uint32_t>(records.size()), sizeof(TrevnPanelRow));
    held->last_refresh = GetTickCount64();
}

// The unused parameter fits a callback signature. Exceptions end here so that none reaches the
// caller; a refresh that throws is dropped.
void refresh_on_main_thread(void*) {
    try {
        auto held = profiler_state().hold();
        refresh_panel(held);
    } catch (...) {
    }
}

}  // namespace script_profiler
