/*
 * Fills the shared UiState with one reading of the loader's state and turns that reading into the
 * view the panel draws. Status, plugins, plugins from mods and log problems are read first,
 * because the view and its host rows are built from them. The time of the reading is kept to hold
 * back the next one, while the crash report has its own flag and is asked for separately.
 * Resetting clears both marks along with the other members, so the next refresh reads everything
 * again.
 */
#include "snapshot.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "frame_steps.h"
#include "overlay_host.h"
#include "overlay_state.h"
#include "plugins_view.h"
#include "ui_state.h"

namespace overlay {

void read_crash_once() {
    UiState& ui = ui_state();
    // The flag is separate from ui.crash because an empty optional is also an answer: without it,
    // a start with no crash report would ask again on every refresh.
    if (ui.crash_read) return;
    ui.crash = state().read_newest_crash();
    ui.crash_read = true;
}

void refresh_snapshot(bool force) {
    refresh_snapshot_at(force, GetTickCount64());
}

void refresh_snapshot_at(bool force, std::uint64_t now) {
    UiState& ui = ui_state();
    // A last time of 0 means nothing was read yet, so the first call passes. With a last reading
    // at 5000, a call at 5999 returns and one at 6000 reads.
    if (!force && ui.last_refresh_ms != 0 && now - ui.last_refresh_ms < 1000) return;
    const State& s = state();
    ui.status = s.read_status();
    ui.plugins = s.read_plugins();
    ui.mod_plugins = s.read_mod_plugins();
    ui.log_problems = s.read_log_problems();
    BuiltView built =
        build_plugins_view(s, ui.status, ui.plugins, ui.mod_plugins, standard_plugin_ids());
    ui.view = std::move(built.view);
    ui.host_rows = std::move(built.rows);
    // Called once ui.view and ui.host_rows are replaced; anything put into them earlier would be
    // lost with the old ones.
    show_asked_edits();
    ui.view_dirty = false;
    read_crash_once();
    // Stamped before the approvals check, whose early return would otherwise leave the time unset.
    ui.last_refresh_ms = now;

    // The approvals notice stays only while a plugin from a mod still waits for the player.
    if (std::any_of(ui.mod_plugins.begin(), ui.mod_plugins.end(),
                    [](const ModPluginFacts& plugin) { return plugin.waits_for_approval(); })) {
        return;
    }
    for (QueuedNotice& queued : ui.start_notices) {
        // Marked closed, not erased, so the positions of the other queued notices stay as they
        // are.
        if (queued.notice.id == "approvals") queued.closed = true;
    }
}

void reset_snapshot_and_notices() {
    UiState& ui = ui_state();
    ui.last_refresh_ms = 0;
    ui.status = TrevnControlStatus{};
    ui.plugins.clear();
    ui.mod_plugins.clear();
    ui.log_problems.clear();
    ui.crash_read = false;
    ui.crash.reset();
    ui.view.reset();
    ui.host_rows.clear();
    ui.start_notices.clear();
    ui.session_notices.clear();
    ui.session_closed.clear();
    ui.session_posted_ms = 0;
    ui.unfolded_session = -1;
    ui.unfolded_queued = -1;
    ui.notice_windows.clear();
    ui.badge_window = 0;
    ui.waiting_count = 0;
    ui.panel_message.clear();
    ui.panel_message_error = false;
    ui.panel_message_drawn.clear();
    ui.panel_message_width = 0.0f;
    ui.panel_message_height = 0.0f;
    ui.tab_notes_height = 0.0f;
    ui.tab_request = 0;
    ui.plugins_tab = trevn::ui::PluginsTab{};
    ui.release_worker_started = false;
    ui.release_question_posted = false;
    ui.latest_release_tag.clear();
    ui.latest_release_link.clear();
    ui.latest_release_known = false;
    ui.edit_texts.clear();
    ui.edit_numbers.clear();
    ui.asked_edits.clear();
    ui.restart_confirm_open = false;
    ui.show_warnings = false;
    ui.panel_work_size = ImVec2();
    ui.badge_status = TrevnControlStatus{};
    ui.badge_status_ms = 0;
    ui.log_lines.clear();
    ui.log_text.clear();
    ui.log_filter = trevn::ui::LogFilters{};
    ui.log_read_ms = 0;
    ui.log_follow = true;
    ui.log_scroll = false;
}

}  // namespace overlay
