#include "panel_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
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

// The outcome of the player's last action, with its OK that clears it.
void draw_panel_message() {
    UiState& ui = ui_state();
    if (ui.panel_message.empty()) return;
    const int kind = ui.panel_message_error ? 2 : 0;
    trevn::ui::begin_notice("message", kind);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(ui.panel_message.c_str());
    ImGui::SameLine();
    if (trevn::ui::link_button(trevn::i18n::tr("OK"))) {
        ui.panel_message.clear();
        ui.panel_message_error = false;
    }
    trevn::ui::end_notice(kind);
}

}  // namespace

void draw_plugins_tab() {
    draw_status_header();
    UiState& ui = ui_state();
    if (!ui.view) return;
    OverlayHost host;
    trevn::ui::PluginsTab::draw_waiting(ui.plugins_tab.selected, *ui.view);
    ui.plugins_tab.draw_pending(*ui.view, host);
    ui.plugins_tab.draw(*ui.view, host);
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
    if (ImGui::Begin(kPanelWindowName, &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        draw_panel_message();
        // No tab-bar flags: the library's defaults.
        if (ImGui::BeginTabBar("tabs")) {
            tab_item(trevn::i18n::text_key("Plugins"), 1, draw_plugins_tab);
            tab_item(trevn::i18n::text_key("Crashes"), 2, draw_crashes_tab);
            tab_item(trevn::i18n::text_key("Log"), 3, [] { draw_log_tab(); });
            ImGui::EndTabBar();
        }
        ui.tab_request = 0;
        OverlayHost host;
        ui.plugins_tab.draw_confirm(host);
    }
    ImGui::End();
    if (!open) s.panel_open.clear();
}

}  // namespace overlay
