#include "notices.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "frame_steps.h"
#include "overlay_state.h"
#include "release_check.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"
#include "ui/text_fit.h"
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

// The row of action buttons: each after the first on the same line while it fits, else on a
// line of its own, so that no button is cut at the window's edge.
void draw_actions(const Notice& notice) {
    const float right = ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x;
    for (std::size_t i = 0; i < notice.actions.size(); ++i) {
        const NoticeAction& action = notice.actions[i];
        if (i > 0) {
            const float width = trevn::ui::button_width(action.label.c_str());
            const float after = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
            if (after + width <= right) ImGui::SameLine();
        }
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
}

// The title cut to one line with "…", its whole text in a tooltip when cut.
void draw_folded_title(const std::string& title, float right) {
    ImFont* font = ImGui::GetFont();
    const float space = right - ImGui::GetCursorScreenPos().x;
    bool cut = false;
    const std::string shown =
        trevn::ui::fit_with_ellipsis(font, ImGui::GetFontSize(), space, title, &cut);
    ImGui::TextUnformatted(shown.c_str());
    if (cut && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
        ImGui::TextUnformatted(title.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

}  // namespace

float draw_notice(const Notice& notice, bool* close, float& y, int index, bool* unfold) {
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
    const bool folded = unfold != nullptr;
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
        // A folded notice's unfold button "+" stands left of its close button, or in its place.
        const float unfold_x =
            close != nullptr ? close_x - style.ItemSpacing.x - ImGui::GetFrameHeight() : close_x;
        const float title_right = folded ? unfold_x : close != nullptr ? close_x : 0.0f;
        const float title_wrap = title_right > 0.0f ? title_right - style.ItemSpacing.x : 0.0f;
        if (trevn::ui::heading_font != nullptr) ImGui::PushFont(trevn::ui::heading_font);
        if (folded) {
            draw_folded_title(notice.title, pos.x + title_wrap);
        } else {
            trevn::ui::wrapped_text(notice.title, title_wrap);
        }
        if (trevn::ui::heading_font != nullptr) ImGui::PopFont();
        if (folded) {
            ImGui::SameLine(unfold_x);
            if (ImGui::SmallButton("+")) *unfold = true;
        }
        if (close != nullptr) {
            ImGui::SameLine(close_x);
            if (ImGui::SmallButton("x")) *close = true;
        }
        if (!folded) {
            for (const std::string& line : notice.lines) trevn::ui::wrapped_text(line);
            draw_actions(notice);
        }
        ImGui::Unindent(indent);
    }
    y += ImGui::GetWindowHeight() + 8.0f * s;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ui_state().notice_windows.push_back(window);
    // The height this content gives the window in the next frame.
    const float next_height = ImGui::CalcWindowNextAutoFitSize(window).y;
    ImGui::End();
    return next_height;
}

bool queued_notice_shown(const QueuedNotice& queued, std::uint64_t now) {
    const State& s = state();
    if (queued.closed || !s.notifications.load()) return false;
    const std::int64_t seconds = s.notification_seconds.load();
    if (queued.notice.keep || seconds <= 0) return true;
    return now - queued.posted_ms < static_cast<std::uint64_t>(seconds) * 1000;
}

namespace {

// A notice the column draws in this frame.
struct ColumnEntry {
    Notice* notice = nullptr;
    bool closable = false;
    bool unfolded = false;  // the one the player unfolded last
    bool folded = false;
};

// Which notices the column folds to their title so that it ends above the bottom of the work
// area: from the top down (the oldest first, the session's own notices before them), never
// the one the player unfolded. Heights are those of the last frame; a notice not drawn yet
// counts as its title's line.
void fold_to_fit(std::vector<ColumnEntry>& column, float room, float gap) {
    const float line = 2.0f * ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight();
    const auto folded_height = [&](const Notice& notice) {
        return notice.folded_height > 0.0f ? notice.folded_height : line;
    };
    const auto whole_height = [&](const Notice& notice) {
        return notice.whole_height > 0.0f ? notice.whole_height : folded_height(notice);
    };
    float total = -gap;
    for (const ColumnEntry& entry : column) total += whole_height(*entry.notice) + gap;
    for (ColumnEntry& entry : column) {
        if (total <= room) break;
        if (entry.unfolded) continue;
        const float saved = whole_height(*entry.notice) - folded_height(*entry.notice);
        if (saved <= 0.0f) continue;
        entry.folded = true;
        total -= saved;
    }
}

}  // namespace

void draw_notices(std::uint64_t now) {
    UiState& ui = ui_state();
    ui.notice_windows.clear();
    const float s = static_cast<float>(state().scale.load());
    std::vector<ColumnEntry> column;
    std::vector<std::size_t> source;  // session index, or the queue's + the session count
    const std::size_t sessions = ui.session_notices.size();
    for (std::size_t i = 0; i < sessions; ++i) {
        if (i < ui.session_closed.size() && ui.session_closed[i]) continue;
        const bool unfolded = ui.unfolded_session == static_cast<std::int64_t>(i);
        column.push_back({&ui.session_notices[i], ui.session_notices[i].closable, unfolded});
        source.push_back(i);
    }
    for (std::size_t i = 0; i < ui.start_notices.size(); ++i) {
        if (!queued_notice_shown(ui.start_notices[i], now)) continue;
        const bool unfolded = ui.unfolded_queued == static_cast<std::int64_t>(i);
        column.push_back({&ui.start_notices[i].notice, true, unfolded});
        source.push_back(sessions + i);
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    fold_to_fit(column, viewport->WorkSize.y - 2.0f * 12.0f * s, 8.0f * s);

    int index = 0;
    float y = 12.0f * s;
    bool release_closed = false;
    // The records are reached again by index after each notice: an action may post nothing,
    // but may close or change queued notices.
    for (std::size_t k = 0; k < column.size(); ++k) {
        const bool queued = source[k] >= sessions;
        const std::size_t i = queued ? source[k] - sessions : source[k];
        Notice& notice = queued ? ui.start_notices[i].notice : ui.session_notices[i];
        bool closed = false;
        bool unfold = false;
        const float height = draw_notice(notice, column[k].closable ? &closed : nullptr, y, index++,
                                         column[k].folded ? &unfold : nullptr);
        (column[k].folded ? notice.folded_height : notice.whole_height) = height;
        if (unfold) {
            ui.unfolded_session = queued ? -1 : static_cast<std::int64_t>(i);
            ui.unfolded_queued = queued ? static_cast<std::int64_t>(i) : -1;
        }
        if (!closed) continue;
        if (!queued) {
            if (i < ui.session_closed.size()) ui.session_closed[i] = true;
        } else {
            ui.start_notices[i].closed = true;
            if (ui.start_notices[i].notice.id == "release") release_closed = true;
        }
    }
    if (release_closed) dismiss_release_notice();
}

void keep_notices_in_front(const std::vector<ImGuiWindow*>& windows) {
    std::vector<ImGuiWindow*>& notices = ui_state().notice_windows;
    ImGuiWindow* lowest = nullptr;
    int lowest_at = INT_MAX;
    for (ImGuiWindow* notice : notices) {
        const int at = ImGui::FindWindowDisplayIndex(notice);
        if (at >= 0 && at < lowest_at) {
            lowest = notice;
            lowest_at = at;
        }
    }
    if (lowest == nullptr) return;
    for (ImGuiWindow* window : windows) {
        const int at = ImGui::FindWindowDisplayIndex(window);
        if (at < 0 || window->RootWindow != window || at < lowest_at) continue;
        ImGui::BringWindowToDisplayBehind(window, lowest);
        lowest_at = ImGui::FindWindowDisplayIndex(lowest);
    }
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
