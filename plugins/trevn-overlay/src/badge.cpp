/*
 * Draws a small clickable window that shows the loader's status and opens or closes the panel.
 * draw_menu_badge refreshes a cached status in the UI state, and its text, icon and tooltip are
 * all built from that copy. menu_badge_rect works out the same rectangle without drawing, through
 * the shared size and corner helpers, so the space kept free and the drawn badge agree once a
 * status has been read. A click only flips a flag in the shared state.
 */
#include "badge.h"

#include <imgui_internal.h>

#include <algorithm>

#include "frame_steps.h"
#include "overlay_host.h"
#include "overlay_state.h"
#include "start_notices.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"
#include "ui_state.h"

namespace overlay {

// The counts come first and the click hint last; the waiting line appears only for a count above
// zero. An open panel gets the closing hint whatever the key, and the key is named only when
// key_name is not empty.
std::vector<std::string> badge_tooltip_lines(const TrevnControlStatus& status,
                                             std::int32_t waiting_count, bool panel_open,
                                             const std::string& key_name) {
    std::vector<std::string> lines;
    lines.push_back(trevn::i18n::format(
        "{0} loaded, {1} failed, {2} skipped",
        {std::to_string(status.loaded_count), std::to_string(status.failed_count),
         std::to_string(status.not_loading_count)}));
    if (waiting_count > 0) lines.push_back(waiting_title(waiting_count));
    if (panel_open) {
        lines.push_back(trevn::i18n::tr("Click to close the Trevn panel."));
    } else if (!key_name.empty()) {
        lines.push_back(trevn::i18n::format("Click to open the Trevn panel, or press {0}.",
                                            {trevn::i18n::key_chord_shown(key_name)}));
    } else {
        lines.push_back(trevn::i18n::tr("Click to open the Trevn panel."));
    }
    return lines;
}

ImVec2 badge_position(float work_height, float /*badge_width*/, float badge_height) {
    // A work height of 1080 and a badge 40 high give y = 520; a work height of 50 would give 5, so
    // the floor of 12 applies.
    return ImVec2(12.0f, std::max((work_height - badge_height) * 0.5f, 12.0f));
}

int badge_icon(const TrevnControlStatus& status, std::int32_t waiting_count) {
    // A failure outranks waiting plugins: one failed and two waiting give 3, not 2.
    if (status.failed_count > 0) return 3;
    if (waiting_count > 0) return 2;
    return 0;
}

namespace {

// "Trevn" and the loader's version, from the badge's copy of the status.
std::string badge_text(const TrevnControlStatus& status) {
    // A size of zero marks a status that was not filled in, so the size is tested before the
    // version pointer is used; a question mark then stands in for the version.
    const bool has_version =
        status.size > 0 && status.loader_version != nullptr && status.loader_version[0] != '\0';
    return std::string("Trevn ") + (has_version ? status.loader_version : "?");
}

// The badge's window around its icon and text.
ImVec2 badge_size(const std::string& text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text_size = ImGui::CalcTextSize(text.c_str());
    // The icon is a square as high as the text line. Text 90 wide and 16 high, with inner spacing
    // 4 and padding 8, gives 16 + 4 + 90 + 16 = 126 wide and 16 + 16 = 32 high.
    return ImVec2(text_size.y + style.ItemInnerSpacing.x + text_size.x + 2.0f * style.WindowPadding.x,
                  text_size.y + 2.0f * style.WindowPadding.y);
}

ImVec2 badge_corner(ImVec2 size) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 corner = badge_position(viewport->WorkSize.y, size.x, size.y);
    // badge_position counts from the work area's own corner, so the viewport's offset is added to
    // get screen coordinates.
    return ImVec2(viewport->WorkPos.x + corner.x, viewport->WorkPos.y + corner.y);
}

}  // namespace

ImRect menu_badge_rect() {
    const State& s = state();
    if (s.menu_api.load() == nullptr || !s.menu_badge.load()) return ImRect();
    // Before the badge read its status, its version is not known: room for one as long as the
    // loader's own.
    const TrevnControlStatus& status = ui_state().badge_status;
    const std::string text = status.size > 0 ? badge_text(status) : "Trevn 99.99.99";
    const ImVec2 size = badge_size(text);
    const ImVec2 corner = badge_corner(size);
    return ImRect(corner, ImVec2(corner.x + size.x, corner.y + size.y));
}

void draw_menu_badge(std::uint64_t now) {
    UiState& ui = ui_state();
    State& s = state();
    // The badge keeps its own copy of the status, read about once a second.
    if (ui.badge_status_ms == 0 || now - ui.badge_status_ms > 999) {
        ui.badge_status = s.read_status();
        ui.badge_status_ms = now;
    }
    const TrevnControlStatus& status = ui.badge_status;
    const std::string text = badge_text(status);

    const ImGuiStyle& style = ImGui::GetStyle();
    const float th = ImGui::CalcTextSize(text.c_str()).y;
    const ImVec2 padding = style.WindowPadding;
    const float inner = style.ItemInnerSpacing.x;
    // Must be measured before the window padding is pushed to zero below, because badge_size reads
    // that padding from the style.
    const ImVec2 size = badge_size(text);

    ImGui::SetNextWindowPos(badge_corner(size), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.85f);
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
        ImGuiWindowFlags_NoBringToFrontOnFocus;
    // With no padding the button starts at the window's corner and covers all of it; the visible
    // margin is added by hand when drawing.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    const bool shown = ImGui::Begin("##trevn-menu-badge", nullptr, kFlags);
    // Begin has already taken the zero padding, and popping it here gives the tooltip window its
    // normal padding again.
    ImGui::PopStyleVar();
    if (shown) {
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const bool clicked = ImGui::InvisibleButton("badge", size);
        const bool hovered = ImGui::IsItemHovered();
        ImDrawList* list = ImGui::GetWindowDrawList();
        // The draw list paints in call order, so the hover fill has to come before the icon and
        // the text.
        if (hovered) {
            list->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y),
                                ImGui::GetColorU32(ImGuiCol_ButtonHovered), style.WindowRounding);
        }
        trevn::ui::draw_status_icon(list, ImVec2(p.x + padding.x, p.y + padding.y), th,
                                    badge_icon(status, ui.waiting_count));
        ImGui::RenderText(ImVec2(p.x + padding.x + th + inner, p.y + padding.y), text.c_str());
        if (hovered) {
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(text.c_str());
            for (const std::string& line : badge_tooltip_lines(
                     status, ui.waiting_count, s.panel_open.get(), panel_key_text())) {
                ImGui::TextUnformatted(line.c_str());
            }
            ImGui::EndTooltip();
        }
        // Handled after the tooltip, whose hint therefore still matches the panel state from
        // before this click.
        if (clicked) {
            // The window procedure flips the same flag for the panel key.
            s.panel_open.flip();
            s.dirty.set();
        }
    }
    // The plugins' windows keep their titles clear of it, and it stands in front of them
    // (window_order.h).
    ui.badge_window = ImGui::GetCurrentWindow()->ID;
    // The library requires End after each Begin, even one that returned false, so it stands
    // outside the branch, and the window's ID is read before it.
    ImGui::End();
}

}  // namespace overlay
