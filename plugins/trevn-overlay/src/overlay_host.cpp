/*
 * Answers the shared Plugins tab from the UI state and turns the player's edits and approvals into
 * work done off the frame. An edit is first resolved against the current view into a call that
 * owns its data, then shown over the view under a ticket, then handed to the save worker. The
 * answer first drops what is still held under that ticket and then goes to the reporter. Rows are
 * addressed by index: the view's rows and the host rows stand in the same order, so one index must
 * serve both.
 */
#include "overlay_host.h"

#include <imgui.h>

#include <iterator>
#include <map>

#include "frame_steps.h"
#include "notices.h"
#include "overlay_state.h"
#include "plugin_facts.h"
#include "save_worker.h"
#include "setting_editor.h"
#include "ui/i18n/texts.h"
#include "ui_state.h"

namespace overlay {

namespace {

// The pointer goes into `host_rows`, so it holds only until that list changes: use it at once and
// keep it nowhere. A row past the end gives null, which the callers turn into a plain answer: no
// switch, no reason, the value as given.
const HostRow* host_row_at(std::size_t row) {
    const UiState& ui = ui_state();
    return row < ui.host_rows.size() ? &ui.host_rows[row] : nullptr;
}

}  // namespace

bool OverlayHost::read_only() {
    // Also before the first refresh: the status is all zero then.
    return ui_state().status.plugins_loaded == 0;
}

void OverlayHost::apply_edits(const std::vector<trevn::ui::Edit>& edits,
                              trevn::ui::OnRefusal on_refusal) {
    // The qualified name picks the free function; without it the lookup would find this member
    // first and it would call itself without end.
    overlay::apply_edits(edits, on_refusal);
}

bool OverlayHost::can_switch(std::size_t row) {
    const HostRow* host_row = host_row_at(row);
    return host_row != nullptr && host_row->can_switch;
}

std::string OverlayHost::switch_lock_reason(std::size_t row) {
    const HostRow* host_row = host_row_at(row);
    // Only "needed" has words here. A row locked for another reason answers empty too, so an empty
    // answer does not mean that the row can be switched.
    if (host_row == nullptr || host_row->switch_why != "needed") return {};
    return trevn::i18n::tr(
        "The overlay needs it, so it stays on here; turn it off in Trevn Manager.");
}

void OverlayHost::edit_setting(std::size_t row, std::size_t setting, bool) {
    draw_setting_editor(row, setting);
}

std::string OverlayHost::value_text(std::size_t row, std::size_t setting,
                                    const std::string& value) {
    const HostRow* host_row = host_row_at(row);
    if (host_row == nullptr || setting >= host_row->settings.size()) return value;
    return overlay::value_text(host_row->settings[setting], value);
}

void OverlayHost::draw_facts(std::size_t row) {
    draw_plugin_facts(row);
}

void OverlayHost::draw_notes(std::size_t row) {
    draw_plugin_notes(row);
}

void apply_edits(const std::vector<trevn::ui::Edit>& edits, trevn::ui::OnRefusal on_refusal) {
    if (!ui_state().view) return;
    // What each edit asks is read from the view now; the loader is asked off the frame, in
    // order, stopping as on_refusal says.
    std::vector<EditCall> calls;
    calls.reserve(edits.size());
    // Resolved before save_edits shows the edits in the view, so the comparison with the defaults
    // and the search for the indexes see the view as it stood.
    for (const trevn::ui::Edit& edit : edits) calls.push_back(edit_call(edit));
    save_edits(
        edits,
        [edits, on_refusal, calls = std::move(calls)] {
            // Pairs each edit with the call at the same place in the list, so it counts on
            // apply_each visiting the edits from the first on without a gap.
            std::size_t next = 0;
            return trevn::ui::apply_each(edits, on_refusal, [&](const trevn::ui::Edit&) {
                // An edit that names nothing in the view has an empty call. Running an empty
                // std::function throws, so it answers an empty text instead, which stands for no
                // refusal.
                const EditCall& call = calls[next++];
                return call ? call() : std::string();
            });
        },
        report_refusal);
}

namespace {

// What an edit changes, as one name: one switch of a plugin or module, or one setting.
std::string edit_target(const trevn::ui::Edit& edit) {
    // The scope is part of the name: "switch p.m 0" and "switch p.m 1" are two targets that wait
    // side by side, while a second edit of the same scope takes the place of the first.
    if (edit.kind == trevn::ui::EditKind::switch_) {
        return "switch " + switch_id(edit) + " " + std::to_string(edit.scope);
    }
    return "setting " + edit.plugin + " " + edit.key;
}

// What the player asked with an edit, in the words of the log ("cannot <words>").
std::string edit_words(const trevn::ui::Edit& edit) {
    if (edit.kind != trevn::ui::EditKind::switch_) {
        return "set " + edit.plugin + "." + edit.key + " to " +
               (edit.value.empty() ? std::string("an empty value") : edit.value);
    }
    const std::string id = switch_id(edit);
    // For the id "p.m", scope 0 and off give "turn p.m off from the next start"; scope 1 and on
    // give "allow p.m in ironman from the next start".
    if (edit.scope == 0) return "turn " + id + (edit.on ? " on" : " off") + " from the next start";
    const char* game = edit.scope == 1 ? " in ironman" : " in multiplayer";
    return (edit.on ? "allow " : "stop allowing ") + id + game + " from the next start";
}

// The edits of the saves whose answers have come no longer show over the loader's state.
void forget_asked_edits(std::uint64_t save) {
    std::map<std::string, AskedEdit>& asked = ui_state().asked_edits;
    for (auto at = asked.begin(); at != asked.end();) {
        // Going on from what erase answers keeps the loop valid, as the erased iterator may not be
        // advanced.
        at = at->second.save == save ? asked.erase(at) : std::next(at);
    }
}

}  // namespace

void save_edits(const std::vector<trevn::ui::Edit>& edits, std::function<std::string()> save,
                std::function<void(const std::string&)> report) {
    UiState& ui = ui_state();
    // The ticket ties the shown edits to this save. If save 4 turns a switch on and save 5 turns
    // it off again, the entry carries 5, so the answer to 4 leaves it alone and the newer choice
    // stays visible.
    const std::uint64_t ticket = ++ui.saves_asked;
    SaveAsk ask;
    for (const trevn::ui::Edit& edit : edits) {
        if (ui.view) trevn::ui::show_edit(*ui.view, edit);
        ui.asked_edits[edit_target(edit)] = AskedEdit{edit, ticket};
        ask.words.push_back(edit_words(edit));
    }
    // Only a save of one edit is replaced by a newer one: a list of edits goes as asked.
    if (edits.size() == 1) ask.target = edit_target(edits.front());
    save_off_frame(
        std::move(save),
        [ticket, report = std::move(report)](const std::string& answer) {
            // The entries go whether the save was accepted or refused; a view rebuilt after this
            // shows what the loader really holds.
            forget_asked_edits(ticket);
            report(answer);
        },
        std::move(ask));
}

void show_asked_edits() {
    UiState& ui = ui_state();
    if (!ui.view) return;
    for (const auto& [target, asked] : ui.asked_edits) trevn::ui::show_edit(*ui.view, asked.edit);
}

std::string apply_one_edit(const trevn::ui::Edit& edit) {
    // Asks the loader at once on the calling thread, past the save worker: nothing is shown in
    // advance, and the refusal goes straight back to the caller.
    const EditCall call = edit_call(edit);
    return call ? call() : std::string();
}

EditCall edit_call(const trevn::ui::Edit& edit) {
    if (edit.kind == trevn::ui::EditKind::switch_) {
        // Scopes past the multiplayer opt-in count as it.
        const std::uint32_t scope = edit.scope == 0 ? 0u : edit.scope == 1 ? 1u : 2u;
        // Captured by value, because the call can run after `edit` is gone. A switch is not looked
        // up in the view, so it gets a call even before the first refresh.
        return [id = switch_id(edit), scope, on = edit.on] {
            return state().set_switch(id, scope, on);
        };
    }
    UiState& ui = ui_state();
    if (!ui.view) return {};
    EditCall call;
    const std::vector<trevn::ui::PluginRow>& rows = ui.view->rows;
    // Both lengths bound the walk, here and for the settings below, so a shorter host list ends
    // the search instead of being read past its end.
    for (std::size_t r = 0; r < rows.size() && r < ui.host_rows.size(); ++r) {
        if (rows[r].id != edit.plugin) continue;
        const std::vector<trevn::ui::SettingRow>& settings = rows[r].settings;
        const std::vector<HostSetting>& host_settings = ui.host_rows[r].settings;
        for (std::size_t i = 0; i < settings.size() && i < host_settings.size(); ++i) {
            if (settings[i].key != edit.key) continue;
            const std::int32_t index = host_settings[i].index;
            const auto slot_index = static_cast<std::uint32_t>(index);
            // The default is put back rather than stored: the values file then follows a
            // later change of the default.
            if (edit.value != settings[i].default_value) {
                // With a default of "10", an edit to "12" is stored as text, while an edit to "10"
                // takes the other branch and resets the setting.
                call = [plugin = edit.plugin, slot_index, value = edit.value] {
                    return state().set_setting_text(plugin, slot_index, value);
                };
            } else {
                call = [plugin = edit.plugin, slot_index] {
                    return state().reset_setting(plugin, slot_index);
                };
            }
            // Drops the text held for this setting once the edit is resolved. This changes the UI
            // state, so edit_call itself belongs on the frame; only the call it answers may run
            // elsewhere.
            ui.edit_texts.erase(setting_key(edit.plugin, index));
        }
    }
    return call;
}

std::string switch_id(const trevn::ui::Edit& edit) {
    return edit.module.empty() ? edit.plugin : edit.plugin + "." + edit.module;
}

namespace {

// The answer of an approval, in the frame after it.
void report_approved(const ModPluginFacts& plugin, const std::string& refusal) {
    if (!refusal.empty()) {
        set_panel_message(
            trevn::i18n::format("Cannot approve {0}: {1}", {plugin.id, shown_refusal(refusal)}),
            true);
    } else {
        set_panel_message(
            trevn::i18n::format(
                "{0} {1} from mod '{2}' ({3}) is approved; it loads from the next start.",
                {plugin.id, plugin.version, plugin.mod_name, mod_where(plugin)}),
            false);
    }
    ui_state().view_dirty = true;
}

}  // namespace

void approve_mod_plugin(const ModPluginFacts& plugin) {
    // The facts are copied into both lambdas, so the approval and its message concern the plugin
    // as it was shown, even if a refresh replaces the rows meanwhile. The ask has an empty target,
    // as a list of edits has.
    save_off_frame([plugin] { return state().approve(plugin); },
                   [plugin](const std::string& refusal) { report_approved(plugin, refusal); },
                   {{}, {"approve " + plugin.id + " from mod '" + plugin.mod_name + "'"}});
}

std::string approval_label(const ModPluginFacts& plugin) {
    using trevn::i18n::tr;
    const std::string& approval = plugin.approval;
    // What is decided for the next start comes before the current state: a plugin whose approval
    // is still "pending" but was just approved reads as approved for the next start.
    if (plugin.approved_next) return tr("approved for the next start");
    if (plugin.revoked_next) return tr("revoked from the next start");
    if (approval == "approved") return plugin.loaded ? tr("approved, loaded") : tr("approved");
    if (approval == "update-pending") {
        if (!plugin.loaded) return tr("update waits");
        return trevn::i18n::format(
            "An update to {0} waits for your approval; the approved {1} loads.",
            {plugin.version, plugin.approved_version});
    }
    if (approval == "pending") return tr("waits for approval");
    if (approval == "conflict") return tr("conflict");
    if (approval == "shadowed") return tr("a local plugin wins");
    return tr("cannot be approved");
}

std::string panel_key_text() {
    const State& s = state();
    static const std::string overlay_id = "trevn-overlay";
    const std::int32_t count = s.setting_count(overlay_id);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        const auto setting = s.read_setting(overlay_id, index);
        // The first setting of this kind ends the search, so another one placed before it in the
        // overlay's settings would be shown instead.
        if (setting && setting->kind == 5) return s.read_setting_text(overlay_id, index, 0);
    }
    return {};
}

void tab_item(const char* name, std::int32_t number, const std::function<void()>& body) {
    // The English name after "###" keeps the tab's id whatever the language.
    const std::string label = std::string(trevn::i18n::tr(name)) + "###" + name;
    const ImGuiTabItemFlags flags =
        number == ui_state().tab_request ? ImGuiTabItemFlags_SetSelected : 0;
    // ImGui wants EndTabItem only after a BeginTabItem that answered true, so both the body and
    // the end stay inside the branch.
    if (ImGui::BeginTabItem(label.c_str(), nullptr, flags)) {
        body();
        ImGui::EndTabItem();
    }
}

}  // namespace overlay
