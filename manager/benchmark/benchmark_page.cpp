// The Benchmark page's frame and its first view: what the benchmark does, the plugin and the
// number of warm starts, the checklist and the start.
#include <imgui.h>

#include <string>

#include "manager/benchmark/benchmark_tab.h"
#include "manager/environment/diagnosis.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_tab.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// The numbers of valid warm starts on offer for each arm. The button loop in draw_intro counts to
// three by itself, so it must change along with the length of this list.
constexpr std::int32_t kTargets[] = {3, 5, 10};

// The first cell of a row of the series table.
void series_row_name(const char* name) {
    // Leaves the cursor in the second column, so the caller draws the row's value straight after
    // the call. The two-column table must already be open.
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, ui::colour::secondary);
    ui::text_line(name);
    ImGui::PopStyleColor();
    ImGui::TableNextColumn();
}

}  // namespace

// The id "abc" with version 1.2.0 gives "abc 1.2.0", or "abc 1.2.0 (Workshop)" for a plugin of a
// Workshop mod. The label goes in as {0}, so a translation can place it where its language needs
// it.
std::string compare_item_label(const BenchmarkPlugin& plugin) {
    const std::string label = plugin.id + " " + plugin.version;
    return plugin.source == "workshop" ? i18n::format("{0} (Workshop)", {label}) : label;
}

void BenchmarkTab::draw(const BenchmarkContext& context) {
    // What finished is taken first: a series that ended this frame is kept in its own folder
    // before a new folder resets the page. A new folder only once the reset ran: a series
    // under way keeps its folder until it ends.
    poll(context);
    if (context.game_folder != game_folder && !busy()) {
        reset();
        game_folder = context.game_folder;
    }

    // The transparent background is meant for this child only; popping the colour right after
    // BeginChild keeps it from children opened inside the views.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild("benchmark", ImVec2(0.0f, 0.0f), false, 0);
    ImGui::PopStyleColor();
    switch (state) {
        case kIntro:
            draw_intro(context);
            break;
        case kRunning:
            draw_progress();
            break;
        case kResult:
            draw_result();
            break;
        case kReport:
            draw_report();
            break;
        default:
            break;
    }
    // ImGui wants an EndChild for every BeginChild, whatever that returned. The views can return
    // early because this call stands outside them.
    ImGui::EndChild();
}

// Runs every frame the first view shows. It settles the selected plugin and the checklist first,
// as the widgets below read both. Without a usable diagnosis or a comparable plugin it shows a
// notice, still lists the kept reports and stops there.
void BenchmarkTab::draw_intro(const BenchmarkContext& context) {
    using i18n::tr;
    const float fs = ImGui::GetFontSize();
    ImGui::Spacing();
    ui::wrapped_text(
        tr("The start-up benchmark measures how long EU4 takes to start on this computer "
           "without a plugin and with it. EU4 starts again and again, without the plugin and "
           "with it, and each start quits by itself. Nothing in your saves, mods or trevn.toml "
           "changes."));
    ImGui::Spacing();

    const Diagnosis* diagnosis = usable_diagnosis(context);
    if (diagnosis == nullptr) {
        ui::notice("no-trevn", ui::notice_note,
                   tr("Install Trevn on the Trevn page first: the benchmark runs with Trevn and "
                      "its plugins."));
        draw_kept_reports(context.game_folder);
        return;
    }
    const std::vector<BenchmarkPlugin> plugins = benchmark_plugins(*diagnosis);
    if (plugins.empty()) {
        ui::notice("no-plugin", ui::notice_note,
                   tr("No plugin to compare: turn one on, or approve one, on the Plugins page."));
        draw_kept_reports(context.game_folder);
        return;
    }
    bool listed = false;
    // The plugin selected earlier may have left the plan since. The first one then takes its
    // place; the return above makes sure there is one.
    for (const BenchmarkPlugin& plugin : plugins) listed = listed || plugin.id == selected_plugin;
    if (!listed) selected_plugin = plugins.front().id;
    // The checks run again here only when the diagnosis, the snapshot generation or the plugin
    // differs from what checked_for holds. The target is not part of that, so picking another
    // number keeps the checklist.
    if (!checked_for || checked_for->diagnosis != context.diagnosis ||
        checked_for->generation != context.snapshot_generation ||
        checked_for->plugin_id != selected_plugin) {
        check_readiness(context);
    }

    if (ImGui::BeginTable("series", 2, ImGuiTableFlags_NoSavedSettings)) {
        ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);

        series_row_name(tr("Compare"));
        ImGui::SetNextItemWidth(16.0f * fs);
        if (ImGui::BeginCombo("##compare", selected_plugin.c_str())) {
            for (std::size_t i = 0; i < plugins.size(); ++i) {
                // The index as id keeps two entries with the same label apart.
                ImGui::PushID(static_cast<int>(i));
                const bool chosen = plugins[i].id == selected_plugin;
                if (ImGui::Selectable(compare_item_label(plugins[i]).c_str(), chosen)) {
                    // The checklist test above has already run in this frame, so it sees the new
                    // choice in the next one.
                    selected_plugin = plugins[i].id;
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }

        series_row_name(tr("Valid warm starts"));
        // No horizontal spacing joins the three buttons into one strip; the vertical spacing stays
        // as it was. It is popped before the text beside them, which gets the usual gap again.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                            ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
        ImGui::PushID("target");
        for (int i = 0; i < 3; ++i) {
            if (i > 0) ImGui::SameLine();
            ImGui::PushID(i);
            // Kept in a variable because a click changes target before the colours are popped.
            // Comparing again there would pop three colours that were never pushed for this
            // button.
            const bool current = kTargets[i] == target;
            if (current) {
                ImGui::PushStyleColor(ImGuiCol_Button,
                                      ui::colour::with_alpha(ui::colour::accent, 0.28f));
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered,
                                      ui::colour::with_alpha(ui::colour::accent, 0.36f));
                ImGui::PushStyleColor(ImGuiCol_Border, ui::colour::accent);
            }
            if (ImGui::Button(std::to_string(kTargets[i]).c_str()) && !current) {
                target = kTargets[i];
            }
            if (current) ImGui::PopStyleColor(3);
            ImGui::PopID();
        }
        ImGui::PopID();
        ImGui::PopStyleVar();
        ImGui::SameLine();
        // Wrapped beside the buttons: in a narrow window or a long language it needs lines.
        ui::wrapped_text(i18n::format(
            "each without and with the plugin; about {0} starts in all, about {1} minutes",
            {std::to_string(2 * target), std::to_string(series_minutes(target))}));
        ImGui::EndTable();
    }

    ImGui::Spacing();
    ui::separator_text(tr("Before the series"));
    // The width of a status icon plus a gap on both sides, so hints and the summary line start to
    // the right of the icon.
    const float indent = fs + 2.0f * ImGui::GetStyle().ItemInnerSpacing.x;
    std::int64_t passed = 0;
    for (const CheckRow& row : checklist) {
        // Passed rows are only counted here and stay folded away below, so what needs attention
        // stands alone with its hint.
        if (row.ok) {
            ++passed;
            continue;
        }
        ui::status_line(row.blocking ? 3 : 2, row.text, ui::colour::text);
        ImGui::Indent(indent);
        ImGui::PushStyleColor(ImGuiCol_Text, ui::colour::secondary);
        ui::wrapped_text(row.hint);
        ImGui::PopStyleColor();
        ImGui::Unindent(indent);
    }
    // An empty checklist has no passed rows either, so it can't claim that all checks pass. With 7
    // of 8 passed the line speaks of 7 other checks, with 8 of 8 it says Ready.
    if (passed > 0) {
        ui::draw_status_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), fs, 0);
        ImGui::Indent(indent);
        ImGui::PushStyleColor(ImGuiCol_Text, ui::colour::text);
        ui::wrapped_text(
            passed == static_cast<std::int64_t>(checklist.size())
                ? i18n::format_count("Ready: {0} check passes.|Ready: all {0} checks pass.", passed)
                : i18n::format_count("{0} other check passes.|{0} other checks pass.", passed));
        ImGui::PopStyleColor();
        if (ImGui::TreeNodeEx("passed", 0, "%s", tr("Show them"))) {
            for (const CheckRow& row : checklist) {
                if (row.ok) ui::status_line(0, row.text, ui::colour::secondary);
            }
            ImGui::TreePop();
        }
        ImGui::Unindent(indent);
    }

    ImGui::Spacing();
    ui::wrapped_text(
        tr("Please leave the computer alone while the series runs. Keyboard and mouse use is "
           "recorded next to each start and shown with the result."));
    ImGui::Spacing();
    // An empty checklist blocks the start as well: without any checks there is nothing to call
    // ready.
    ImGui::BeginDisabled(checklist.empty() || !readiness_clear(checklist));
    if (ui::primary_button(tr("Start the series"))) start(context);
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Stands outside the disabled block, so the checks can be repeated while a blocking row keeps
    // the start greyed out. It runs them even when checked_for still matches.
    if (ui::link_button(tr("Check again"))) check_readiness(context);

    draw_kept_reports(context.game_folder);
}

}  // namespace trevn::manager
