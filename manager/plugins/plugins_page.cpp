// The Plugins page: its actions, the banners that say why nothing would load or what the next
// start does first, and the shared tab drawn with the manager's host; and the sidebar entries
// with their page icons.
#include "manager/plugins/plugins_page.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "manager/app/manager_app.h"
#include "manager/app/page_widgets.h"
#include "manager/neighbours.h"
#include "manager/plugins/plugins_host.h"
#include "manager/shell/shell.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

constexpr ImU32 kWarning = IM_COL32(229, 192, 75, 255);
constexpr ImU32 kCount = IM_COL32(122, 167, 224, 255);
constexpr float kPi = 3.14159265358979f;

ImVec2 rounded(ImVec2 point) {
    return ImVec2(std::round(point.x), std::round(point.y));
}

// The count's marker in a square of `size` at `at`: a warning triangle or a dot.
void draw_marker(ImDrawList* list, ImVec2 at, float size, bool attention) {
    if (attention) {
        list->AddTriangleFilled(ImVec2(at.x + 0.12f * size, at.y + 0.84f * size),
                                ImVec2(at.x + 0.88f * size, at.y + 0.84f * size),
                                ImVec2(at.x + 0.5f * size, at.y + 0.14f * size), kWarning);
    } else {
        list->AddCircleFilled(ImVec2(at.x + size / 2.0f, at.y + size / 2.0f), 0.36f * size,
                              kAccentColour);
    }
}

// "plugin.toml:12: text", or "file: text" for a problem without a line.
std::string problem_text(const Problem& problem) {
    const std::size_t slash = problem.file.find_last_of("/\\");
    std::string text = slash == std::string::npos ? problem.file : problem.file.substr(slash + 1);
    if (problem.line != 0) text += ":" + std::to_string(problem.line);
    return text + i18n::tr(": ") + problem.text;
}

}  // namespace

float nav_item_height() {
    const float padding = ImGui::GetStyle().FramePadding.y;
    return std::round(ImGui::GetFrameHeight() + 1.5f * padding);
}

bool draw_nav_item(const NavItem& item, bool selected, bool compact) {
    const float u = ImGui::GetFontSize() / 17.0f;
    const float height = nav_item_height();
    ImGui::PushID(item.label);
    const ImVec2 min = rounded(ImGui::GetCursorScreenPos());
    const float width = ImGui::GetContentRegionAvail().x;
    const bool clicked = ImGui::Selectable("##nav", selected, 0, ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    const ImVec2 max(min.x + width, min.y + height);
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (selected)
        list->AddRectFilled(min, ImVec2(min.x + std::round(3.0f * u), max.y), kAccentColour);
    const ImU32 colour = selected || hovered ? kTextColour : kHintColour;
    const char* label = i18n::tr(item.label);

    if (compact) {
        const float icon = std::round(18.0f * u);
        draw_nav_icon(
            list, rounded(ImVec2(min.x + (width - icon) / 2.0f, min.y + (height - icon) / 2.0f)),
            icon, item.icon, colour);
        if (item.count != 0) {
            const float marker = std::round(9.0f * u);
            draw_marker(list, rounded(ImVec2(max.x - 10.0f * u - marker, min.y + 4.0f * u)), marker,
                        item.attention);
        }
        if (hovered) {
            ImGui::SetTooltip("%s", item.tooltip.empty() ? label : item.tooltip.c_str());
        }
    } else {
        const float icon = std::round(16.0f * u);
        const float icon_x = min.x + std::round(12.0f * u);
        draw_nav_icon(list, rounded(ImVec2(icon_x, min.y + (height - icon) / 2.0f)), icon,
                      item.icon, colour);
        const float font = ImGui::GetFontSize();
        float clip = max.x - std::round(12.0f * u);
        if (item.count != 0) {
            const std::string count = std::to_string(item.count);
            const float count_width = ImGui::CalcTextSize(count.c_str()).x;
            const float count_x = std::round(max.x - 12.0f * u - count_width);
            const ImVec2 count_at = rounded(ImVec2(count_x, min.y + (height - font) / 2.0f));
            list->AddText(count_at, item.attention ? kWarning : kCount, count.c_str());
            log_drawn_text(count_at, count);
            const float marker = 0.62f * font;
            const float marker_x = std::round(count_x - 4.0f * u - marker);
            draw_marker(list, rounded(ImVec2(marker_x, min.y + (height - marker) / 2.0f)), marker,
                        item.attention);
            clip = marker_x - std::round(4.0f * u);
        }
        const ImVec2 text_at =
            rounded(ImVec2(icon_x + icon + 10.0f * u, min.y + (height - font) / 2.0f));
        list->PushClipRect(ImVec2(text_at.x, min.y), ImVec2(std::max(text_at.x, clip), max.y),
                           true);
        list->AddText(text_at, colour, label);
        list->PopClipRect();
        log_drawn_text(text_at, label);
        if (hovered && !item.tooltip.empty()) ImGui::SetTooltip("%s", item.tooltip.c_str());
    }
    ImGui::PopID();
    return clicked;
}

void draw_nav_icon(ImDrawList* list, ImVec2 position, float size, int icon, ImU32 colour) {
    const float u = size / 32.0f;
    const float thickness = std::max(0.085f * size, 1.25f);
    const float r = std::max(0.06f * size, 1.0f);
    const auto p = [&](float x, float y) { return ImVec2(position.x + x * u, position.y + y * u); };
    const auto line = [&](float x1, float y1, float x2, float y2) {
        list->AddLine(p(x1, y1), p(x2, y2), colour, thickness);
    };
    switch (icon) {
        case 0: {
            // The outline is not convex: three convex parts, top, neck and base.
            const ImVec2 top[] = {p(2, 10.5f), p(9, 8),   p(28, 8),       p(28, 13),
                                  p(22, 15),   p(12, 15), p(7.5f, 14.3f), p(4.5f, 12.8f)};
            const ImVec2 neck[] = {p(12, 15), p(22, 15), p(22, 19), p(12, 19)};
            const ImVec2 base[] = {p(12, 19),    p(22, 19),   p(25.5f, 23),
                                   p(25.5f, 26), p(8.5f, 26), p(8.5f, 23)};
            list->AddConvexPolyFilled(top, IM_ARRAYSIZE(top), colour);
            list->AddConvexPolyFilled(neck, IM_ARRAYSIZE(neck), colour);
            list->AddConvexPolyFilled(base, IM_ARRAYSIZE(base), colour);
            break;
        }
        case 1:
            for (const ImVec2 corner :
                 {ImVec2(6, 6), ImVec2(18, 6), ImVec2(6, 18), ImVec2(18, 18)}) {
                list->AddRect(p(corner.x, corner.y), p(corner.x + 8, corner.y + 8), colour,
                              1.0f * u, 0, thickness);
            }
            break;
        case 2: {
            const ImVec2 outline[] = {p(6, 10),  p(16, 5),  p(26, 10),
                                      p(26, 22), p(16, 27), p(6, 22)};
            list->AddPolyline(outline, IM_ARRAYSIZE(outline), colour, ImDrawFlags_Closed,
                              thickness);
            const ImVec2 top[] = {p(6, 10), p(16, 15), p(26, 10)};
            list->AddPolyline(top, IM_ARRAYSIZE(top), colour, ImDrawFlags_None, thickness);
            line(16, 15, 16, 27);
            break;
        }
        case 3:
            list->PathArcTo(p(16, 22), 11.0f * u, kPi, 2.0f * kPi);
            list->PathStroke(colour, ImDrawFlags_None, thickness);
            line(16, 22, 22, 15);
            list->AddCircleFilled(p(16, 22), 1.3f * r, colour);
            break;
        case 4: {
            const ImVec2 triangle[] = {p(16, 5), p(28, 26), p(4, 26)};
            list->AddPolyline(triangle, IM_ARRAYSIZE(triangle), colour, ImDrawFlags_Closed,
                              thickness);
            line(16, 12.5f, 16, 19);
            list->AddCircleFilled(p(16, 22.5f), r, colour);
            break;
        }
        case 5:
            line(7, 8, 25, 8);
            line(7, 13, 25, 13);
            line(7, 18, 19, 18);
            line(7, 23, 22, 23);
            break;
        case 6:
            list->AddCircle(p(16, 16), 11.0f * u, colour, 0, thickness);
            line(16, 15, 16, 22);
            list->AddCircleFilled(p(16, 10.5f), r, colour);
            break;
        default:
            break;
    }
}

void draw_play_icon(ImDrawList* draw_list, ImVec2 centre, float size, ImU32 colour) {
    const float h = size / 2.0f;
    draw_list->AddTriangleFilled(ImVec2(centre.x - 0.75f * h, centre.y - h),
                                 ImVec2(centre.x + h, centre.y),
                                 ImVec2(centre.x - 0.75f * h, centre.y + h), colour);
}

void ManagerApp::draw_plugins_confirm() {
    PluginsHost host(*this);
    plugins_tab.draw_confirm(host);
}

void ManagerApp::draw_plugins_page() {
    const Diagnosis* diagnosis = usable_diagnosis();
    const bool has_diagnosis = snapshot && snapshot->diagnosis;
    const std::filesystem::path folder(game_folder);

    ImGui::Spacing();
    ImGui::BeginDisabled(changes_locked() || diagnosis == nullptr);
    if (ImGui::Button(i18n::tr("Install a plugin from a zip..."))) {
        if (const auto chosen = choose_plugin_zip(window)) open_plugin_zip(*chosen);
    }
    ImGui::EndDisabled();
    next_in_row(i18n::tr("Open the plugins folder"));
    if (ui::link_button(i18n::tr("Open the plugins folder"))) {
        neighbours().explore_folder(folder / L"trevn" / L"plugins");
    }
    next_in_row(i18n::tr("Check again"));
    const bool refreshing =
        refresh_task.valid() &&
        refresh_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    ImGui::BeginDisabled(refreshing);
    if (ui::link_button(i18n::tr("Check again"))) refresh();
    ImGui::EndDisabled();
    const char* drop = i18n::tr("You can also drop a plugin zip on this window.");
    ui::same_line_if_fits(ImGui::CalcTextSize(drop).x + ImGui::GetStyle().ItemSpacing.x);
    ui::dim_text(drop);

    ImGui::Spacing();
    if (!has_diagnosis) {
        ui::begin_notice("no-trevn", ui::notice_note);
        ui::wrapped_text(i18n::tr("Trevn is not installed in this folder: no plugins load."));
        ui::end_notice(ui::notice_note);
        return;
    }
    if (diagnosis == nullptr) {
        ui::begin_notice("cannot-check", ui::notice_error);
        ui::wrapped_text(
            i18n::format("Cannot check the plugins: {0}", {snapshot->diagnosis->message}));
        ui::end_notice(ui::notice_error);
        return;
    }
    if (!plugins_view) rebuild_plugins();
    if (!plugins_view) return;

    if (!diagnosis->problems.empty()) {
        ui::begin_notice("problems", ui::notice_error);
        for (const Problem& problem : diagnosis->problems) ui::wrapped_text(problem_text(problem));
        ui::end_notice(ui::notice_error);
    }
    if (!diagnosis->choices.trevn_toml.enabled) {
        ui::begin_notice("disabled", ui::notice_caution);
        ui::wrapped_text(i18n::tr("trevn.toml says enabled = false: no plugin loads."));
        ui::end_notice(ui::notice_caution);
    }
    if (diagnosis->safe_mode) {
        ui::begin_notice("safe-mode", ui::notice_caution);
        ui::wrapped_text(i18n::tr("The next start would be in safe mode"));
        ui::end_notice(ui::notice_caution);
    }
    const StartPlan& plan = diagnosis->plan;
    if (!plan.copies_to_make.empty() || !plan.retired_moves.empty() || !plan.stale_copies.empty()) {
        ui::begin_notice("next-start-writes", ui::notice_note);
        for (const CopyToMake& copy : plan.copies_to_make) {
            ui::wrapped_text(
                i18n::format("The next start first makes the approved copy of {0}.", {copy.id}));
        }
        for (const RetiredMove& move : plan.retired_moves) {
            ui::wrapped_text(i18n::format(
                "The next start first turns the old settings of {0} into module switches in "
                "trevn.toml.",
                {move.id}));
        }
        if (!plan.stale_copies.empty()) {
            ui::wrapped_text(i18n::tr(
                "The next start first removes approved copies that are no longer approved."));
        }
        ui::end_notice(ui::notice_note);
    }
    if (snapshot->install_state && snapshot->install_state->state != InstallState::installed) {
        ui::begin_notice("not-installed", ui::notice_caution);
        ui::wrapped_text(
            i18n::tr("version.dll is not Trevn's or missing: nothing below loads until Trevn is "
                     "installed."));
        ui::end_notice(ui::notice_caution);
    }
    if (game_running) {
        ui::begin_notice("running", ui::notice_caution);
        ui::wrapped_text(i18n::tr(
            "The game is running: change plugins in the game's overlay, or here after it closes."));
        ui::end_notice(ui::notice_caution);
    }

    PluginsHost host(*this);
    ui::PluginsTab::draw_waiting(plugins_tab.selected, *plugins_view);
    plugins_tab.draw_pending(*plugins_view, host);
    ImGui::Spacing();
    plugins_tab.draw(*plugins_view, host);
}

}  // namespace trevn::manager
