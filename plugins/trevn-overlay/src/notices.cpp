#include "notices.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "frame_steps.h"
#include "overlay_state.h"
#include "release_check.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"
#include "ui/widgets.h"
#include "ui_state.h"

namespace overlay {
namespace {

constexpr ImU32 kNoteBlue = IM_COL32(122, 167, 224, 255);
constexpr ImU32 kCautionYellow = IM_COL32(229, 192, 75, 255);
constexpr ImU32 kErrorRed = IM_COL32(239, 106, 94, 255);

void draw_tone_icon(ImDrawList* list, ImVec2 at, float size, std::int32_t kind) {
    if (kind == 2) {
        trevn::ui::draw_status_icon(list, at, size, 3);  // the red cross
    } else if (kind == 1) {
        trevn::ui::draw_status_icon(list, at, size, 2);  // the yellow triangle
    } else {
        trevn::ui::draw_dot(list, ImVec2(at.x + 0.5f * size, at.y + 0.5f * size), 0.22f * size);
    }
}

ImU32 tone_colour(std::int32_t kind) {
    return kind == 2 ? kErrorRed : kind == 1 ? kCautionYellow : kNoteBlue;
}

}  // namespace

void draw_notice(const Notice& notice, bool* close, float& y, int index) {
    const float s = static_cast<float>(state().scale.load());
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - 12.0f * s, viewport->WorkPos.y + y),
        ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(440.0f * s, 0.0f), ImVec2(440.0f * s, FLT_MAX));
    ImGui::SetNextWindowBgAlpha(0.92f);
    const std::string name = "##notice-" + notice.id + "-" + std::to_string(index);
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin(name.c_str(), nullptr, kFlags)) {
        const float fs = ImGui::GetFontSize();
        const ImGuiStyle& style = ImGui::GetStyle();
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 pos = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        // The bar lies in the window's padding, which the content's clipping leaves out.
        list->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
        list->AddRectFilled(pos, ImVec2(pos.x + std::round(3.0f * s), pos.y + size.y),
                            tone_colour(notice.kind), style.WindowRounding,
                            ImDrawFlags_RoundCornersLeft);
        list->PopClipRect();
        draw_tone_icon(list, ImGui::GetCursorScreenPos(), fs, notice.kind);
        const float indent = fs + 2.0f * style.ItemInnerSpacing.x;
        ImGui::Indent(indent);

        const float close_x = ImGui::GetWindowContentRegionMax().x - ImGui::GetFrameHeight();
        const float title_wrap = close != nullptr ? close_x - style.ItemSpacing.x : 0.0f;
        if (trevn::ui::heading_font != nullptr) ImGui::PushFont(trevn::ui::heading_font);
        trevn::ui::wrapped_text(notice.title, title_wrap);
        if (trevn::ui::heading_font != nullptr) ImGui::PopFont();
        if (close != nullptr) {
            ImGui::SameLine(close_x);
            if (ImGui::SmallButton("x")) *close = true;
        }
        for (const std::string& line : notice.lines) trevn::ui::wrapped_text(line);

        for (std::size_t i = 0; i < notice.actions.size(); ++i) {
            if (i > 0) ImGui::SameLine();
            const NoticeAction& action = notice.actions[i];
            ImGui::PushID(static_cast<int>(i));
            const bool link = action.kind == action_open_page || action.kind == action_copy_link;
            const bool pressed = link ? trevn::ui::link_button(action.label.c_str())
                                      : ImGui::Button(action.label.c_str());
            ImGui::PopID();
            if (pressed) {
                // The action may change this notice's buttons: it gets its own copy, and the
                // rest of the row waits for the next frame.
                const NoticeAction taken = action;
                run_notice_action(notice, taken);
                break;
            }
        }
        ImGui::Unindent(indent);
    }
    y += ImGui::GetWindowHeight() + 8.0f * s;
    ImGui::End();
}

bool queued_notice_shown(const QueuedNotice& queued, std::uint64_t now) {
    const State& s = state();
    if (queued.closed || !s.notifications.load()) return false;
    const std::int64_t seconds = s.notification_seconds.load();
    if (queued.notice.keep || seconds <= 0) return true;
    return now - queued.posted_ms < static_cast<std::uint64_t>(seconds) * 1000;
}

void draw_notices(std::uint64_t now) {
    UiState& ui = ui_state();
    int index = 0;
    float y = 12.0f * static_cast<float>(state().scale.load());
    for (std::size_t i = 0; i < ui.session_notices.size(); ++i) {
        if (i < ui.session_closed.size() && ui.session_closed[i]) continue;
        bool closed = false;
        draw_notice(ui.session_notices[i], ui.session_notices[i].closable ? &closed : nullptr, y,
                    index++);
        if (closed && i < ui.session_closed.size()) ui.session_closed[i] = true;
    }
    bool release_closed = false;
    // By index: an action may post nothing, but may close or change queued notices.
    for (std::size_t i = 0; i < ui.start_notices.size(); ++i) {
        if (!queued_notice_shown(ui.start_notices[i], now)) continue;
        bool closed = false;
        draw_notice(ui.start_notices[i].notice, &closed, y, index++);
        if (closed) {
            ui.start_notices[i].closed = true;
            if (ui.start_notices[i].notice.id == "release") release_closed = true;
        }
    }
    if (release_closed) dismiss_release_notice();
}

bool wants_frame(std::uint64_t now) {
    const State& s = state();
    if (s.panel_open.get() || s.key_capture.get() || s.panels.open_count.load() != 0) return true;
    const UiState& ui = ui_state();
    for (std::size_t i = 0; i < ui.session_notices.size(); ++i) {
        if (i >= ui.session_closed.size() || !ui.session_closed[i]) return true;
    }
    return std::any_of(
        ui.start_notices.begin(), ui.start_notices.end(),
        [&](const QueuedNotice& queued) { return queued_notice_shown(queued, now); });
}

void open_panel_from(const Notice& notice) {
    State& s = state();
    UiState& ui = ui_state();
    s.panel_open.set();
    s.visible.set();
    const bool crashes = notice.id == "crash" || (notice.id == "safe-mode" && ui.crash.has_value());
    ui.tab_request = crashes ? 2 : 1;
    refresh_snapshot(true);
    if (notice.id != "approvals" || !ui.view) return;
    for (std::size_t i = 0; i < ui.view->rows.size(); ++i) {
        if (ui.view->rows[i].waits_for_approval()) {
            ui.plugins_tab.selected = trevn::ui::row_key(*ui.view, i);
            return;
        }
    }
}

void run_notice_action(const Notice& notice, const NoticeAction& action) {
    switch (action.kind) {
        case action_disable_plugin:
            disable_plugin_next_start(action.plugin);
            break;
        case action_open_page:
            open_release_page(action.text);
            if (notice.id == "release") dismiss_release_notice();
            break;
        case action_copy_link:
            copy_to_clipboard(action.text);
            break;
        case action_check_releases:
            save_release_answer(true);
            break;
        case action_no_release_checks:
            save_release_answer(false);
            break;
        default:
            open_panel_from(notice);
            break;
    }
}

void disable_plugin_next_start(const std::string& plugin) {
    const std::string refusal = state().disable_plugin(plugin);
    if (!refusal.empty()) {
        set_panel_message(trevn::i18n::format("Cannot disable {0}: {1}", {plugin, refusal}), true);
    } else {
        set_panel_message(
            trevn::i18n::format(
                "{0} is disabled from the next start (disabled_plugins in trevn.toml).", {plugin}),
            false);
    }
    refresh_snapshot(true);
    if (!refusal.empty()) return;
    for (QueuedNotice& queued : ui_state().start_notices) {
        std::vector<NoticeAction>& actions = queued.notice.actions;
        actions.erase(std::remove_if(actions.begin(), actions.end(),
                                     [&](const NoticeAction& action) {
                                         return action.kind == action_disable_plugin &&
                                                action.plugin == plugin;
                                     }),
                      actions.end());
        if (queued.notice.id == "crash") {
            queued.notice.lines.push_back(
                trevn::i18n::format("{0} is disabled from the next start.", {plugin}));
        }
    }
}

void copy_to_clipboard(const std::string& text) {
    UiState& ui = ui_state();
    ui.clipboard_out = text;
    ui.copy_requested = true;
}

void set_panel_message(const std::string& text, bool error) {
    UiState& ui = ui_state();
    ui.panel_message = text;
    ui.panel_message_error = error;
}

void report_refusal(const std::string& refusal) {
    if (!refusal.empty()) set_panel_message(refusal, true);
    ui_state().view_dirty = true;
}

}  // namespace overlay
