// The Plugins tab's detail pane: the header with the plugin's switch, why it does not load,
// what it needs, where it runs, its modules and its settings.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "ui/i18n/texts.h"
#include "ui/plugins_drawing.h"
#include "ui/plugins_model.h"
#include "ui/plugins_tab.h"
#include "ui/style.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace trevn::ui {

namespace {

// Draws one plugin row afresh each frame from a read-only view, and sends what the user does back
// as edits. The header is measured in full before anything in it is placed, because the widths
// decide whether it takes one line or several. Below it, a scrolling body shows notices, module
// rows and settings, chosen by a RowStatus computed once at the start. Edits go to the host
// directly when they touch this row alone, and through a confirmation when they reset it or
// involve other plugins. The small functions ahead of draw_detail measure text in a given font and
// word the notices.
float width_in(const ImFont* font, const std::string& text) {
    return font
        ->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, text.data(), text.data() + text.size())
        .x;
}

// Uses the same English keys as kGroups in the list pane, so a hint that sends the user to another
// entry names the heading shown there. A value outside the two cases reads as the user's own
// group.
const char* group_heading(std::int32_t group) {
    switch (group) {
        case RowGroup::from_mods:
            return i18n::tr("From mods");
        case RowGroup::standard:
            return i18n::tr("Comes with Trevn");
        default:
            return i18n::tr("Your plugins");
    }
}

// Words the reason by what is known of the needed plugin, checked in this order: it has no row, it
// is switched off, or it is on but does not load itself. The null check must come first, since the
// later tests read the row. Without a row there is no name to show, so the id stands in for it. A
// non-empty status.through adds the plugins in between.
std::string needs_text(const PluginsView& view, const RowStatus& status) {
    const PluginRow* needed = row_by_id(view, status.needed);
    const std::string who = needed != nullptr ? needed->name : status.needed;
    const std::string via = names_of(view, status.through, i18n::list_separator());
    if (needed == nullptr) {
        return via.empty()
                   ? i18n::format("Needs {0}, which is not installed, so it does not load.", {who})
                   : i18n::format(
                         "Needs {0} (through {1}), which is not installed, so it "
                         "does not load.",
                         {who, via});
    }
    if (!needed->next.on) {
        return via.empty()
                   ? i18n::format("Needs {0}, which is off, so it does not load.", {who})
                   : i18n::format("Needs {0} (through {1}), which is off, so it does not load.",
                                  {who, via});
    }
    return via.empty()
               ? i18n::format("Needs {0}, which does not load, so it does not load either.", {who})
               : i18n::format(
                     "Needs {0} (through {1}), which does not load, so it does "
                     "not load either.",
                     {who, via});
}

}  // namespace

// The index must be a valid position in view.rows, as it is used unchecked; draw calls this only
// after find_row has found the selected key.
void PluginsTab::draw_detail(const PluginsView& view, std::size_t index, PluginsHost& host) {
    const PluginRow& row = view.rows[index];
    const RowStatus status = row_status(view, row);
    const bool read_only = host.read_only();
    const bool can_switch = host.can_switch(index);
    // Widget ids below, such as "##on" and "body", are the same for whichever plugin is shown.
    // Hashing the row id in front of them keeps their state apart, for example the body's scroll
    // position. The matching PopID comes after EndChild.
    ImGui::PushID(row.id.c_str());
    const bool duplicate = is_duplicate(view, index);
    std::vector<Edit> reset = reset_plugin_edits(row);
    // A later entry with the same id does not edit settings, so its reset must not touch them
    // either. If setting edits were all there was, the list becomes empty and the button is not
    // drawn.
    if (duplicate) {
        std::erase_if(reset, [](const Edit& edit) { return edit.kind == EditKind::setting; });
    }
    const bool has_actions = host.has_header_actions(index);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float sp = style.ItemSpacing.x;
    const float fs = ImGui::GetFontSize();
    const float fh = ImGui::GetFrameHeight();

    // Header widths.
    const char* on_text = i18n::tr("On");
    const char* off_text = i18n::tr("Off");
    // Room is kept for the wider of the two words, so the switch does not move when it is flipped.
    // With a frame height of 20, a gap of 8 and words 20 and 24 wide, this gives 38 + 8 + 24 = 70.
    const float switch_w =
        1.9f * fh + sp + std::max(ImGui::CalcTextSize(off_text).x, ImGui::CalcTextSize(on_text).x);
    const char* reset_label = i18n::tr("Reset to defaults...");
    const float reset_w = reset.empty() ? 0.0f : button_width(reset_label);
    const float actions_w = has_actions ? host.header_actions_width(index) : 0.0f;
    float right_w = 0.0f;
    if (!reset.empty()) right_w += reset_w + sp;
    if (has_actions) right_w += actions_w + sp;
    // The bar that parts the buttons from the switch takes room only when there is a button before
    // it. The sum must match what is drawn below: each button with a gap after it, then the bar
    // and its gap.
    if (right_w > 0.0f) right_w += sp + ImGui::CalcTextSize("|").x;
    const float total = right_w + switch_w;
    const float x0 = ImGui::GetCursorPosX();
    const float right_edge = x0 + ImGui::GetContentRegionAvail().x;
    // Window-local x to screen x.
    const float to_screen = ImGui::GetCursorScreenPos().x - ImGui::GetCursorPosX();

    // Header line: icon, name and version.
    draw_status_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), fs, status.icon);
    // Drawing into the draw list does not move the cursor, so an empty item of the icon's size
    // reserves its place.
    ImGui::Dummy(ImVec2(fs, fs));
    ImGui::SameLine();
    const float name_w = width_in(semibold(), row.name);
    const float version_w = width_in(ImGui::GetFont(), row.version);
    // The name and version share the line with the buttons and the switch only when both fit
    // there whole; else they take a line of their own, where they are cut only when wider
    // than the pane.
    const float need = sp + name_w + version_w;
    // The cursor now stands after the icon. With 400 pixels left, a gap of 8 and a total of 150,
    // name and version may take 400 - 24 - 150 = 226. Passing this test also means that the
    // buttons and switch fit, so the narrow layouts below occur only when the name has its own
    // line.
    const bool one_line = need <= right_edge - ImGui::GetCursorPosX() - 3.0f * sp - total;
    const float limit = one_line ? right_edge - total - 3.0f * sp : right_edge;
    ImGui::AlignTextToFramePadding();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    bool name_cut = false;
    bool version_cut = false;
    const float drawn =
        draw_text_with_ellipsis(list, semibold(), ImVec2(start.x, start.y + style.FramePadding.y),
                                limit + to_screen, colour::text, row.name, &name_cut);
    const float version_x = start.x + drawn + sp;
    // The version starts where the drawn name ends. After a cut name, or with no room left, it is
    // not drawn at all.
    if (!name_cut && version_x < limit + to_screen) {
        draw_text_with_ellipsis(list, ImGui::GetFont(),
                                ImVec2(version_x, start.y + style.FramePadding.y),
                                limit + to_screen, colour::secondary, row.version, &version_cut);
    } else if (!row.version.empty()) {
        // A version left out counts as cut, so that the tooltip still shows it.
        version_cut = true;
    }
    // This item gives the drawn text a hover area and moves the layout past it. The hover test
    // below refers to the last item, so nothing may be submitted between them. The width is held
    // at zero or more for a pane narrower than the icon.
    ImGui::Dummy(ImVec2(std::max(limit + to_screen - start.x, 0.0f), fh));
    if ((name_cut || version_cut) && ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s %s", row.name.c_str(), row.version.c_str());
    }
    if (one_line) ImGui::SameLine();

    // Reset button and host actions.
    const bool fits = total <= right_edge - x0;
    const bool both = !reset.empty() && has_actions;
    const bool two_lines = !fits && both && reset_w + sp + actions_w > right_edge - x0;
    if (fits) {
        ImGui::SetCursorPosX(std::max(right_edge - total, ImGui::GetCursorPosX()));
    } else if (two_lines) {
        ImGui::SetCursorPosX(std::max(right_edge - reset_w, x0));
    } else if (!reset.empty() || has_actions) {
        // An absent button has width zero, so the one sum serves for either button alone and for
        // both with a gap between.
        ImGui::SetCursorPosX(std::max(right_edge - (reset_w + actions_w + (both ? sp : 0.0f)), x0));
    }
    ImGui::BeginDisabled(read_only);
    if (!reset.empty()) {
        if (ImGui::Button(reset_label)) {
            // The edits are only handed to the confirmation here; a press applies nothing by
            // itself.
            confirm_edits(view, host, i18n::format("Reset {0} to defaults", {row.name}),
                          i18n::tr("Reset"), reset);
        }
        // Without a SameLine the next item starts a new line, which is how the switch ends up
        // below the buttons when they do not all fit.
        if (fits || (both && !two_lines)) ImGui::SameLine();
    }
    if (has_actions) {
        if (two_lines) ImGui::SetCursorPosX(std::max(right_edge - actions_w, x0));
        host.draw_header_actions(index);
        if (fits) ImGui::SameLine();
    }
    if (right_w > 0.0f && fits) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("|");
        ImGui::SameLine();
    }
    // The disabled block ends before the switch, which gets its own disabled state because a lock
    // or can_switch can block it as well.
    ImGui::EndDisabled();

    // The switch.
    ImGui::SetCursorPosX(std::max(right_edge - switch_w, x0));
    // Kept as a screen position because the child window below has its own origin, where a
    // window-local x would mean another place.
    switch_x = ImGui::GetCursorScreenPos().x;
    const std::string lock = host.switch_lock_reason(index);
    const bool switch_disabled = read_only || !can_switch || !lock.empty();
    if (toggle_switch("##on", row.next.on, row.next.on ? on_text : off_text, switch_disabled, false,
                      lock.empty() ? nullptr : lock.c_str())) {
        if (!row.next.on) {
            const TurnOnPlan plan = plan_turn_on(view, row.id);
            // With fewer than two plugins to turn on and none missing, the click concerns this row
            // alone and applies at once. If it also needs a plugin that is off, the plan holds two
            // entries and the user is asked first.
            if (plan.turn_on.size() < 2 && plan.missing.empty()) {
                host.apply_edits(toggle_edits(row, "", 0, true), OnRefusal::stop_at_first);
            } else {
                confirm_turn_on(view, plan);
            }
        } else {
            host.apply_edits(toggle_edits(row, "", 0, false), OnRefusal::stop_at_first);
        }
    }
    if (!lock.empty()) dim_text(lock);
    ImGui::Separator();

    if (ImGui::BeginChild("body", ImVec2(0.0f, 0.0f), false)) {
        host.draw_facts(index);

        if (status.state == RowState::cannot_load) {
            begin_notice("cannot-load", notice_error);
            wrapped_text(status.reason.empty()
                             ? std::string(i18n::tr("It cannot load."))
                             : i18n::format("It cannot load: {0}", {status.reason}));
            end_notice(notice_error);
        }
        if (status.state == RowState::needs || status.state == RowState::needs_missing) {
            begin_notice("needs", notice_caution);
            wrapped_text(needs_text(view, status));
            const TurnOnPlan plan = plan_turn_on(view, row.id);
            std::vector<std::string> others;
            // The plan can contain this row itself, which the button label should not name. If no
            // other plugin remains, the notice stands without a button.
            for (const auto& [id, needed_by] : plan.turn_on) {
                if (id != row.id) others.push_back(id);
            }
            if (!others.empty()) {
                ImGui::BeginDisabled(read_only);
                // ImGui takes the id from the part after "###" alone, so the button keeps its
                // identity when the names in the label change.
                const std::string label =
                    i18n::format("Turn on {0}...",
                                 {names_of(view, others, i18n::list_separator())}) +
                    "###turn-on";
                if (ImGui::Button(label.c_str())) confirm_turn_on(view, plan);
                ImGui::EndDisabled();
            }
            end_notice(notice_caution);
        }
        if (!status.needed_by.empty() && row.next.on) {
            // One form per count: a list of dependents is named once, not once per clause.
            const std::string names = names_of(view, status.needed_by, i18n::list_separator());
            // The view points into names, which must live until the text is formatted. In
            // format_count {0} is the count and the arguments start at {1}; the forms for one and
            // for several are split by "|".
            const std::string_view args[] = {names};
            dim_text(i18n::format_count(
                "Needed by {1}. Turning it off stops it too; it keeps its own switch.|"
                "Needed by {1}. Turning it off stops them too; each keeps its own switch.",
                static_cast<std::int64_t>(status.needed_by.size()), args));
        }
        if (!row.description.empty()) wrapped_text(row.description);
        host.draw_notes(index);

        const bool modules_off = !row.next.on || !can_switch;
        // A plugin with modules does not get this section for itself. As can_switch holds here,
        // modules_off means just that the plugin is off.
        if (row.modules.empty() && row.changes_game && can_switch) {
            separator_text(i18n::tr("Where it runs"));
            draw_where_it_runs(*this, view, index, "", row.next, row.allows_ironman,
                               row.allows_multiplayer, read_only || modules_off, host);
        }
        if (row.changes_game) {
            dim_text(
                i18n::tr("Plugins and modules that change the game are kept out of ironman "
                         "and multiplayer games unless you allow them; in multiplayer the "
                         "players compare the overlay's code of the ones that act."));
        }
        if (modules_off && !row.modules.empty()) {
            dim_text(
                i18n::tr("The plugin is off, so none of its modules load. Each module keeps "
                         "its switch and its settings."));
        }
        if (duplicate && !row.settings.empty()) {
            // This row carries the id itself, so there is an entry to find and the index is used
            // without a check for npos.
            const std::size_t first = index_by_id(view, row.id);
            dim_text(
                i18n::format("Its settings are changed in the first entry of {0}, under "
                             "\"{1}\".",
                             {row.name, group_heading(view.rows[first].group)}));
        }

        if (!row.modules.empty()) {
            separator_text(i18n::format("Modules ({0})", {std::to_string(row.modules.size())}));
            const bool module_disabled = read_only || modules_off;
            for (const ModuleGroup& group : module_groups(row)) {
                bool open = true;
                if (!group.name.empty()) {
                    // The limit counts the modules of the whole plugin, not of the group: with 12
                    // the groups start open, with 13 closed. ImGuiCond_Once sets this a single
                    // time, so what the user opens or closes later stays.
                    ImGui::SetNextItemOpen(row.modules.size() < 13, ImGuiCond_Once);
                    // The count of active modules changes with each switch. The id after "###"
                    // leaves it out, else a flipped module would make a new tree node and lose its
                    // open state.
                    const std::string label =
                        group.name + "  " +
                        i18n::format_count("{1} of {0} on|{1} of {0} on",
                                           static_cast<std::int64_t>(group.modules.size()),
                                           {std::to_string(group.on)}) +
                        "###group-" + group.name;
                    open = ImGui::TreeNodeEx(label.c_str(), ImGuiTreeNodeFlags_SpanAvailWidth);
                }
                // A closed node pushed nothing, so it must skip the TreePop at the end of the
                // loop. An unnamed group has no node: it stays open and is not popped.
                if (!open) continue;
                for (std::size_t i = 0; i < group.modules.size(); ++i) {
                    if (i > 0) {
                        ImGui::PushStyleColor(ImGuiCol_Separator, colour::separator);
                        ImGui::Separator();
                        ImGui::PopStyleColor();
                    }
                    draw_module_row(view, index, group.modules[i], module_disabled, duplicate,
                                    host);
                }
                if (!group.name.empty()) ImGui::TreePop();
            }
        }

        // The split serves here only to decide whether the section appears; one non-empty list is
        // enough.
        const SettingLists lists = split_settings(row, "");
        if (!lists.ordinary.empty() || !lists.advanced.empty()) {
            separator_text(i18n::tr("Settings"));
            draw_advanced_settings(*this, view, index, "", read_only || duplicate, host);
        }
    }
    // ImGui wants EndChild even when BeginChild returned false, so it stands outside the if.
    ImGui::EndChild();
    ImGui::PopID();
}

}  // namespace trevn::ui
