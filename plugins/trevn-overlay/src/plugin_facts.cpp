/*
 * Draws the facts and notes shown for one plugin, and carries out the approve, revoke and
 * open-repository actions of a mod plugin's box. The row number indexes the view's rows and the
 * host rows in parallel; a host row may in turn hold an index into the mod plugins or the plugins.
 * mod_state_view turns the facts into a box, whose draw() returns the action chosen in that frame.
 * Approving first opens a confirmation, while revoking starts at once through save_off_frame and
 * reports its result in a panel message.
 */
#include "plugin_facts.h"

#include <imgui.h>

#include <string_view>
#include <utility>

#include "frame_steps.h"
#include "link_thread.h"
#include "overlay_host.h"
#include "overlay_state.h"
#include "save_worker.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_tab.h"
#include "ui/widgets.h"
#include "ui_state.h"

namespace overlay {

namespace {

constexpr std::string_view kHttps = "https://";

// The answer of a revocation, in the frame after it.
void report_revoked(const ModPluginFacts& m, const std::string& refusal) {
    // An empty refusal means the revocation succeeded; other text is the reason it did not, shown
    // as an error.
    if (!refusal.empty()) {
        set_panel_message(
            trevn::i18n::format("Cannot revoke {0}: {1}", {m.id, shown_refusal(refusal)}), true);
    } else {
        set_panel_message(
            trevn::i18n::format(
                "The approval of {0} is revoked; it does not load from the next start.", {m.id}),
            false);
    }
    // Set after a refusal as well as after a success.
    ui_state().view_dirty = true;
}

void revoke(const ModPluginFacts& m) {
    // Both lambdas hold their own copy of the facts, since they can outlive the caller's local
    // one.
    save_off_frame([m] { return state().revoke(m); },
                   [m](const std::string& refusal) { report_revoked(m, refusal); },
                   {{}, {"revoke the approval of " + m.id + " from mod '" + m.mod_name + "'"}});
}

// Approves nothing itself: approve_mod_plugin is called only from the action stored in the dialog.
void open_approval(const trevn::ui::PluginRow& row, const ModPluginFacts& m) {
    trevn::ui::Confirm confirm;
    confirm.title = row.name + " " + m.version;
    confirm.button = trevn::i18n::tr("Approve");
    confirm.lines = {
        trevn::i18n::format(
            "Approve native code from mod '{0}' ({1})? It loads from the next start.",
            {m.mod_name, mod_where(m)}),
        trevn::i18n::tr(
            "Plugins from mods are native code: they run with the game's permissions and can do "
            "anything your Windows account can. Approve only plugins whose authors you trust. An "
            "approval covers these exact files (their hash); an update waits for a new approval. "
            "Approved plugins load from the next start, from Trevn's own copy."),
        trevn::i18n::format("Game addresses (symbols): {0}", {std::to_string(m.symbol_count)}),
        trevn::i18n::format("Hash: {0}", {m.hash.empty() ? std::string("-") : m.hash})};
    // The approval passes the hash that was shown, even when a refresh comes in between.
    confirm.action = [copy = m] { approve_mod_plugin(copy); };
    ui_state().plugins_tab.open_confirm(std::move(confirm));
}

}  // namespace

trevn::ui::ModStateView mod_state_view(const ModPluginFacts& m) {
    trevn::ui::ModStateView box;
    // An approval for the next start counts as in order even before the plugin is loaded:
    // "pending" with approved_next set gives a compact box. "approved" with neither loaded nor
    // approved_next set does not, and gets the error kind below.
    const bool ok = (m.approval == "approved" && m.loaded) || m.approved_next;
    // In order: a check mark and the headline instead of a box.
    box.compact = ok;
    box.kind = m.approval == "pending" || m.approval == "update-pending" || m.approval == "conflict"
                   ? trevn::ui::notice_caution
                   : trevn::ui::notice_error;
    box.headline = approval_label(m);
    const std::string reason = m.reason_text();
    // The two pending states leave the reason out; a conflict, though also a caution, still shows
    // it.
    if (!ok && m.approval != "update-pending" && m.approval != "pending" && !reason.empty()) {
        box.lines.push_back(reason);
    }
    if (!m.approved_hash.empty()) {
        // The cuts at 10 and 8 characters are upper limits: substr from 0 returns a shorter text
        // whole, so short or empty values are harmless here.
        box.approval =
            trevn::i18n::format("Approved: {0} on {1} (hash {2})",
                                {m.approved_version, std::string_view(m.approved_at).substr(0, 10),
                                 std::string_view(m.approved_hash).substr(0, 8)});
    }
    // A repository that does not start with the https prefix leaves this empty, and
    // draw_plugin_facts then opens nothing.
    box.repository = m.repository.starts_with(kHttps) ? trevn::ui::https_link(m.repository) : "";
    // Once approved for the next start, the plugin is not offered for approval again.
    box.can_approve = m.can_approve && !m.approved_next;
    box.is_update = m.approval == "update-pending";
    box.can_revoke = m.can_revoke;
    return box;
}

std::string mod_where(const ModPluginFacts& plugin) {
    return plugin.workshop_id.empty() ? std::string(trevn::i18n::tr("local mod"))
                                      : trevn::i18n::format("Workshop {0}", {plugin.workshop_id});
}

std::string from_mod_label(const ModPluginFacts& plugin) {
    return trevn::i18n::format("from mod '{0}' ({1})", {plugin.mod_name, mod_where(plugin)});
}

std::string setting_key(const std::string& plugin, std::int32_t index) {
    return plugin + "/" + std::to_string(index);
}

void draw_plugin_facts(std::size_t row) {
    const UiState& ui = ui_state();
    // Both lists are checked because the same row number indexes each of them below.
    if (!ui.view || row >= ui.view->rows.size() || row >= ui.host_rows.size()) return;
    const trevn::ui::PluginRow& plugin_row = ui.view->rows[row];
    const HostRow& host_row = ui.host_rows[row];
    // A row without a valid mod plugin index gets its id alone, with no origin and no approval
    // box.
    if (!host_row.mod_plugin_index || *host_row.mod_plugin_index >= ui.mod_plugins.size()) {
        trevn::ui::dim_text(trevn::i18n::format("id {0}", {plugin_row.id}));
        return;
    }
    // A copy: the actions below may refresh the snapshot that holds it.
    const ModPluginFacts m = ui.mod_plugins[*host_row.mod_plugin_index];
    std::string line = m.authors.empty() ? trevn::i18n::format("id {0}", {m.id})
                                         : trevn::i18n::format("id {0}, by {1}",
                                                               {m.id, list_in_language(m.authors)});
    // The bytes are the UTF-8 form of a middle dot, between the id with its authors and the mod's
    // name.
    line += " \xC2\xB7 ";
    line += from_mod_label(m);
    trevn::ui::dim_text(line);

    const trevn::ui::ModStateView box = mod_state_view(m);
    // The box is rebuilt from the facts in each call, so the action returned here belongs to the
    // plugin copied above.
    switch (box.draw()) {
        case trevn::ui::ModStateAction::open_repository:
            if (!box.repository.empty() && box.repository.starts_with(kHttps)) {
                open_url(box.repository);
            }
            break;
        case trevn::ui::ModStateAction::revoke:
            revoke(m);
            break;
        case trevn::ui::ModStateAction::approve:
            open_approval(plugin_row, m);
            break;
        default:
            break;
    }
}

void draw_plugin_notes(std::size_t row) {
    const UiState& ui = ui_state();
    if (!ui.view || row >= ui.view->rows.size() || row >= ui.host_rows.size()) return;
    const trevn::ui::PluginRow& plugin_row = ui.view->rows[row];
    const HostRow& host_row = ui.host_rows[row];
    if (plugin_row.failed_here && !plugin_row.failure.empty()) {
        trevn::ui::status_line(3, plugin_row.failure, trevn::ui::colour::text);
    }
    // The index is optional and checked against the list before use; a row without one simply
    // shows no suspended note.
    if (host_row.plugin_index && *host_row.plugin_index < ui.plugins.size() &&
        ui.plugins[*host_row.plugin_index].suspended) {
        trevn::ui::dim_text(trevn::i18n::tr("suspended in this game"));
    }
    // Settings notes are read by plugin id, so they appear for rows with or without a mod plugin
    // index.
    for (const std::string& note : state().read_settings_notes(plugin_row.id)) {
        trevn::ui::status_line(2, note, trevn::ui::colour::text);
    }
}

}  // namespace overlay
