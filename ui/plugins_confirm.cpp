// The Plugins tab's confirmations, the two notices of edits and approvals at the top of the
// tab, and the approval box of a plugin from a mod.
#include <imgui.h>

#include <string>
#include <utility>

#include "ui/i18n/texts.h"
#include "ui/plugins_model.h"
#include "ui/style.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace trevn::ui {

namespace {

// Falls back to the id, so a plugin without a row in the view can still be named.
std::string name_of(const PluginsView& view, const std::string& id) {
    const PluginRow* row = row_by_id(view, id);
    return row ? row->name : id;
}

// {1} is the present state and {2} the new one, the present being taken as the opposite of
// edit.on. Turning X on with scope 1 gives "X in ironman: allowed (now not allowed)". A module
// that is not found is shown under its plugin's name.
std::string switch_line(const PluginRow& row, const Edit& edit) {
    const ModuleRow* module = edit.module.empty() ? nullptr : find_module(row, edit.module);
    const std::string& name = module ? module->name : row.name;
    const char* templ = edit.scope == 1   ? "{0} in ironman: {2} (now {1})"
                        : edit.scope == 2 ? "{0} in multiplayer: {2} (now {1})"
                                          : "{0}: {2} (now {1})";
    const char* yes = edit.scope == 0 ? i18n::tr("on") : i18n::tr("allowed");
    const char* no = edit.scope == 0 ? i18n::tr("off") : i18n::tr("not allowed");
    // format translates the template; the literal above is one of the three it gets.
    return i18n::format(templ, {name, edit.on ? no : yes, edit.on ? yes : no});
}

// The texts the confirmation lines are made of, for the translation tables.
[[maybe_unused]] constexpr const char* kLineTemplates[] = {
    i18n::text_key("{0}: {2} (now {1})"), i18n::text_key("{0} in ironman: {2} (now {1})"),
    i18n::text_key("{0} in multiplayer: {2} (now {1})")};

}  // namespace

// Moves to the same line first to measure what is left there, and goes to a new line when that is
// too little. With 300 available, the cursor at 8 and an indent of 120, the room is 300 - 112 =
// 188: an item 150 wide goes to the indent, one 200 wide to the start of the line.
void same_line_if_fits(float width, float indent) {
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) {
        ImGui::NewLine();
        // Under the text it follows when it fits there; else from the start of the line, so that
        // its end is not cut off at the region's edge.
        const float room = ImGui::GetContentRegionAvail().x - (indent - ImGui::GetCursorPosX());
        if (indent > 0.0f && room >= width) ImGui::SetCursorPosX(indent);
    }
}

// Replaces a confirmation already held. The popup itself is opened by the next draw_confirm, so
// this may be called from any place in the tab's drawing.
void PluginsTab::open_confirm(Confirm next) {
    confirm = std::move(next);
    open_popup = true;
}

// Drops the data only; the ImGui popup is closed separately by CloseCurrentPopup.
void PluginsTab::close_confirm() {
    confirm.reset();
}

// Builds one line per edit from the view. An edit whose plugin or setting the view lacks adds no
// line but stays among the edits handed to the host.
void PluginsTab::confirm_edits(const PluginsView& view, PluginsHost& host, std::string title,
                               std::string button, std::vector<Edit> edits) {
    Confirm next;
    next.title = std::move(title);
    next.button = std::move(button);
    next.on_refusal = OnRefusal::apply_rest;
    for (const Edit& edit : edits) {
        const std::size_t row_index = index_by_id(view, edit.plugin);
        if (row_index == npos) continue;
        const PluginRow& row = view.rows[row_index];
        if (edit.kind == EditKind::switch_) {
            next.lines.push_back(switch_line(row, edit));
            continue;
        }
        for (std::size_t s = 0; s < row.settings.size(); ++s) {
            const SettingRow& setting = row.settings[s];
            if (setting.key != edit.key) continue;
            // The host is asked by position, so the view's rows and settings must be in the order
            // the host knows them. {1} is the value held now, {2} the one the edit brings.
            next.lines.push_back(i18n::format(
                "{0}: {2} (now {1})", {setting.label, host.value_text(row_index, s, setting.value),
                                       host.value_text(row_index, s, edit.value)}));
            break;
        }
    }
    // Moved only here, since the loop above still reads the edits.
    next.edits = std::move(edits);
    open_confirm(std::move(next));
}

void PluginsTab::confirm_turn_on(const PluginsView& view, const TurnOnPlan& plan) {
    Confirm next;
    next.edits = turn_on_edits(view, plan);
    // Counts the edits, not the plan's entries, so the title and the button name the number of
    // changes that will be applied.
    next.title = i18n::format_count("Turn on {0} plugin|Turn on {0} plugins",
                                    static_cast<std::int64_t>(next.edits.size()));
    next.button = next.title;
    for (const auto& [id, needed_by] : plan.turn_on) {
        if (needed_by.empty()) {
            next.lines.push_back(name_of(view, id));
        } else {
            next.lines.push_back(
                i18n::format("{0}, needed by {1}", {name_of(view, id), name_of(view, needed_by)}));
        }
    }
    // Missing plugins are only listed. If the plan yields no edits at all, draw_confirm disables
    // the button and leaves Cancel.
    for (const std::string& id : plan.missing) {
        next.lines.push_back(i18n::format("{0} is not installed: install it first.", {id}));
    }
    // Plugins in the plan can need one another, so a refusal is to end the run, unlike in
    // confirm_edits.
    next.on_refusal = OnRefusal::stop_at_first;
    open_confirm(std::move(next));
}

void PluginsTab::draw_confirm(PluginsHost& host) {
    // Opened once for each request, in the same ID scope as the BeginPopupModal below, which has
    // to find it by the same name.
    if (open_popup) {
        ImGui::OpenPopup("###confirm");
        open_popup = false;
    }
    // Without a confirmation nothing is begun, so the window settings below are not left
    // for whatever window begins next.
    if (!confirm) return;
    const float fs = ImGui::GetFontSize();
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(34.0f * fs, 0.0f));
    if (!ImGui::BeginPopupModal("###confirm", nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings)) {
        // EndPopup belongs only to a begin that returned true.
        return;
    }
    if (heading_font != nullptr) {
        ImGui::PushFont(heading_font);
        text_line(confirm->title);
        ImGui::PopFont();
    } else {
        // Without a heading font the title is the normal font enlarged, and the scale is set back
        // before the lines are drawn.
        ImGui::SetWindowFontScale(1.18f);
        text_line(confirm->title);
        ImGui::SetWindowFontScale(1.0f);
    }
    ImGui::Spacing();
    for (const std::string& line : confirm->lines) bullet_text(line);

    const ImGuiStyle& style = ImGui::GetStyle();
    const char* cancel = i18n::tr("Cancel");
    const float buttons =
        button_width(confirm->button.c_str()) + button_width(cancel) + style.ItemSpacing.x;
    // Pushes the buttons to the right edge: with 500 available and 180 of buttons they move by
    // 320. When they do not fit, they stay at the left.
    const float left = ImGui::GetContentRegionAvail().x - buttons;
    if (left > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + left);

    std::optional<Confirm> confirmed;
    // Worked out before the button, whose click empties the confirmation. One with an action may
    // have no edits.
    const bool disabled = host.read_only() || (confirm->edits.empty() && !confirm->action);
    ImGui::BeginDisabled(disabled);
    if (primary_button(confirm->button.c_str())) {
        // Moved out first: what runs below may open a new confirmation.
        confirmed = std::move(confirm);
        // A moved-from optional still counts as holding a value, so it has to be reset, or the
        // next frame would draw an emptied confirmation.
        close_confirm();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button(cancel)) {
        close_confirm();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();

    // Runs after EndPopup, outside the popup's ImGui scope. A confirmation opened by the action
    // sets open_popup again and appears at the next draw. An action takes the place of the edits.
    if (confirmed) {
        if (confirmed->action) {
            confirmed->action();
        } else {
            host.apply_edits(confirmed->edits, confirmed->on_refusal);
        }
    }
}

void PluginsTab::draw_pending(const PluginsView& view, PluginsHost& host) {
    const std::uint64_t pending = total_pending(view);
    // Returns before begin_notice, so that each begin meets its end_notice.
    if (pending == 0) return;
    begin_notice("pending", notice_note);
    text_line(i18n::format_count(
        "{0} change waits for the next start.|{0} changes wait for the next start.",
        static_cast<std::int64_t>(pending)));
    const std::vector<Edit> undo = undo_edits(view);
    // Changes may be pending with nothing to undo; the notice then has only its text.
    if (!undo.empty()) {
        ImGui::SameLine();
        ImGui::BeginDisabled(host.read_only());
        // The click is kept so that the disabled state is closed before the host applies anything.
        const bool clicked = link_button(i18n::tr("Undo them"));
        ImGui::EndDisabled();
        if (clicked) host.apply_edits(undo, OnRefusal::apply_rest);
    }
    end_notice(notice_note);
}

void PluginsTab::draw_waiting(std::string& selected, const PluginsView& view) {
    if (count_waiting(view) == 0) return;
    begin_notice("waiting", notice_caution);
    text_line(i18n::tr("Waiting for your approval:"));
    const float padding = ImGui::GetStyle().FramePadding.x;
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const PluginRow& row = view.rows[i];
        if (!row.waits_for_approval()) continue;
        // For an update, the version shown is the one waiting, not the present one.
        const std::string text =
            row.name + " " + (row.update_version.empty() ? row.version : row.update_version);
        const std::string key = row_key(view, i);
        // The link's width is its text plus the frame padding on both sides, worked out before it
        // is drawn.
        same_line_if_fits(ImGui::CalcTextSize(text.c_str()).x + 2.0f * padding);
        // The key in the hidden part keeps the IDs apart when two rows show the same name and
        // version. A click only selects the row; nothing is approved here.
        if (link_button((text + "##wait-" + key).c_str())) selected = key;
    }
    end_notice(notice_caution);
}

// Draws the state and reports the button clicked in this frame, or none; carrying it out is left
// to the caller.
std::int32_t ModStateView::draw() const {
    std::int32_t action = ModStateAction::none;
    const float fs = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    if (compact) {
        draw_status_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), fs, 0);
        // The icon goes straight to the draw list and takes no layout space, so the headline is
        // indented past it: a font size of 16 and a spacing of 4 give 24.
        const float indent = fs + 2.0f * style.ItemInnerSpacing.x;
        ImGui::Indent(indent);
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.925f, 0.910f, 0.882f, 1.0f));
        wrapped_text(headline);
        ImGui::PopStyleColor();
        ImGui::Unindent(indent);
    } else {
        begin_notice("mod-state", kind);
        wrapped_text(headline);
    }
    for (const std::string& line : lines) dim_text(line);
    if (!approval.empty()) wrapped_text(approval);
    if (!repository.empty()) {
        const char* label = i18n::tr("Open its repository");
        // Without an approval text there is no line to follow, and the link starts its own.
        if (!approval.empty()) same_line_if_fits(button_width(label));
        if (link_button(label)) action = ModStateAction::open_repository;
    }
    // Begins after the repository link, which therefore still works while the approval buttons are
    // disabled.
    ImGui::BeginDisabled(disabled);
    if (can_approve) {
        const char* label = is_update ? i18n::tr("Approve the update...") : i18n::tr("Approve...");
        if (primary_button(label)) action = ModStateAction::approve;
    }
    if (can_revoke) {
        if (can_approve) ImGui::SameLine();
        if (ImGui::Button(i18n::tr("Revoke the approval"))) action = ModStateAction::revoke;
    }
    ImGui::EndDisabled();
    // Only the full form began a notice, so only it ends one.
    if (!compact) end_notice(kind);
    return action;
}

}  // namespace trevn::ui
