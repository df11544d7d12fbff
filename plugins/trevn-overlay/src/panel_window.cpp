#include "panel_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "crashes_tab.h"
#include "frame_steps.h"
#include "log_tab.h"
#include "overlay_host.h"
#include "overlay_state.h"
#include "status_header.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"
#include "ui_state.h"

namespace overlay {
namespace {

// The room the message below the tabs takes, with the gap above it: as drawn in the last frame
// for the same text and width, else as its lines come out when broken at the width it will have
// (its first frame). 0 without a message.
float message_room(float width) {
    const UiState& ui = ui_state();
    if (ui.panel_message.empty()) return 0.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    if (ui.panel_message_drawn == ui.panel_message && ui.panel_message_width == width) {
        return ui.panel_message_height + style.ItemSpacing.y;
    }
    const float fs = ImGui::GetFontSize();
    const float padding_x = std::round(fs * 0.75f);
    const float padding_y = std::round(fs * 0.5f);
    const float indent = fs + 2.0f * style.ItemInnerSpacing.x;
    const float ok = ImGui::CalcTextSize(trevn::i18n::tr("OK")).x + 2.0f * style.FramePadding.x;
    const float text_width = width - 2.0f * padding_x - indent - ok - style.ItemSpacing.x;
    const std::string lines = trevn::ui::broken_lines(ui.panel_message,
                                                      std::max(text_width, fs), ImGui::GetFont(), fs);
    const auto count = static_cast<float>(std::count(lines.begin(), lines.end(), '\n') + 1);
    const float text = std::max(count * fs + 2.0f * style.FramePadding.y, ImGui::GetFrameHeight());
    return text + 2.0f * padding_y + style.ItemSpacing.y;
}

// The outcome of the player's last action, wrapped, with its OK that clears it at the top right:
// below the tabs, in room their content gives up at its bottom, so that no row above moves when
// a message comes, changes or goes.
void draw_panel_message(float width) {
    UiState& ui = ui_state();
    if (ui.panel_message.empty()) return;
    const int kind = ui.panel_message_error ? 2 : 0;
    const float top = ImGui::GetCursorPosY();
    const std::string shown = ui.panel_message;
    trevn::ui::begin_notice("message", kind);
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* ok = trevn::i18n::tr("OK");
    const float ok_width = ImGui::CalcTextSize(ok).x + 2.0f * style.FramePadding.x;
    ImGui::AlignTextToFramePadding();
    trevn::ui::wrapped_text(shown, ImGui::GetContentRegionMax().x - ok_width - style.ItemSpacing.x);
    ImGui::SameLine();
    if (trevn::ui::link_button(ok)) {
        ui.panel_message.clear();
        ui.panel_message_error = false;
    }
    trevn::ui::end_notice(kind);
    ui.panel_message_drawn = shown;
    ui.panel_message_width = width;
    ui.panel_message_height = ImGui::GetCursorPosY() - top - style.ItemSpacing.y;
}

// A region of the panel that ends `room` above the bottom of what holds it; it draws nothing
// of its own, not even a background. End it with ImGui::EndChild().
bool begin_region(const char* id, float room, ImGuiWindowFlags flags = 0) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    const bool shown = ImGui::BeginChild(id, ImVec2(0.0f, -room), false, flags);
    ImGui::PopStyleColor();
    return shown;
}

// One tab's content, in a region that ends `room` above the panel's bottom. `flags` of the
// region: the Plugins tab's rows fill it and scroll themselves, so it never shows a scrollbar,
// which would narrow every row for a frame in which a note below them came taller than the room
// kept for it.
std::function<void()> above_message(std::function<void()> body, float room,
                                    ImGuiWindowFlags flags = 0) {
    return [body = std::move(body), room, flags] {
        if (begin_region("tab", room, flags)) body();
        ImGui::EndChild();
    };
}

}  // namespace

void draw_plugins_tab() {
    draw_status_header();
    UiState& ui = ui_state();
    if (!ui.view) {
        draw_start_warnings();
        return;
    }
    OverlayHost host;
    // Below the rows, in room they give up at their bottom (as much as these notes took in the
    // last frame), the notes that the answer of a save brings, changes or takes away: the
    // warning a failed save logs, the plugins that wait for an approval, the changes that wait
    // for the next start. The rows under the player's mouse stay where he aimed.
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float room = ui.tab_notes_height > 0.0f ? ui.tab_notes_height + spacing : 0.0f;
    if (begin_region("rows", room)) {
        ui.plugins_tab.draw(*ui.view, host);
    }
    ImGui::EndChild();
    const float top = ImGui::GetCursorPosY();
    draw_start_warnings();
    trevn::ui::PluginsTab::draw_waiting(ui.plugins_tab.selected, *ui.view);
    ui.plugins_tab.draw_pending(*ui.view, host);
    const float drawn = ImGui::GetCursorPosY() - top;
    ui.tab_notes_height = drawn > 0.0f ? drawn - spacing : 0.0f;
}

void draw_panel_window() {
    State& s = state();
    UiState& ui = ui_state();
    refresh_snapshot(ui.view_dirty);
    const float scale = static_cast<float>(s.scale.load());
    // Centred when it first appears in the process; afterwards the player's place and size. It
    // is never larger than the screen less its margins, and when the screen changes size it is
    // put back inside it: its title bar and close button stay within reach.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float margin = 12.0f * scale;
    const ImVec2 room(std::max(viewport->WorkSize.x - 2.0f * margin, 1.0f),
                      std::max(viewport->WorkSize.y - 2.0f * margin, 1.0f));
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImMin(ImVec2(880.0f * scale, 640.0f * scale), room),
                             ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), room);
    const ImGuiWindow* shown = ImGui::FindWindowByName(kPanelWindowName);
    if (shown != nullptr && (ui.panel_work_size.x != viewport->WorkSize.x ||
                             ui.panel_work_size.y != viewport->WorkSize.y)) {
        const ImVec2 size = ImMin(shown->Size, room);
        const ImVec2 low(viewport->WorkPos.x + margin, viewport->WorkPos.y + margin);
        const ImVec2 high(low.x + room.x - size.x, low.y + room.y - size.y);
        ImGui::SetNextWindowPos(ImClamp(shown->Pos, low, high), ImGuiCond_Always);
    }
    ui.panel_work_size = viewport->WorkSize;
    bool open = true;
    // In front of the overlay's other windows while it is open (window_order.h), whatever the
    // focus the library gives them.
    if (ImGui::Begin(kPanelWindowName, &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus)) {
        const float width = ImGui::GetContentRegionAvail().x;
        const float room = message_room(width);
        // No tab-bar flags: the library's defaults.
        if (ImGui::BeginTabBar("tabs")) {
            tab_item(trevn::i18n::text_key("Plugins"), 1,
                     above_message(draw_plugins_tab, room, ImGuiWindowFlags_NoScrollbar));
            tab_item(trevn::i18n::text_key("Crashes"), 2, above_message(draw_crashes_tab, room));
            tab_item(trevn::i18n::text_key("Log"), 3, above_message([] { draw_log_tab(); }, room));
            ImGui::EndTabBar();
        }
        draw_panel_message(width);
        ui.tab_request = 0;
        OverlayHost host;
        ui.plugins_tab.draw_confirm(host);
    }
    ImGui::End();
    if (!open) s.panel_open.clear();
}

}  // namespace overlay
