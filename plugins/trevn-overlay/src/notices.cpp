#include "notices.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "frame_steps.h"
#include "overlay_state.h"
#include "plugin_panels.h"
#include "release_check.h"
#include "save_worker.h"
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

// The title of a folded notice on at most two lines, the second cut with "…" when the title
// is longer: its first words and its key word stay readable; the whole text in a tooltip when
// cut.
void draw_folded_title(const std::string& title, float wrap) {
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const float width = std::max(size, wrap - ImGui::GetCursorPosX());
    const std::vector<std::size_t> starts = trevn::ui::line_starts(title, width, font, size);
    if (starts.size() <= 2) {
        trevn::ui::wrapped_text(title, wrap);
        return;
    }
    std::string_view first = std::string_view(title).substr(0, starts[1]);
    while (!first.empty() && (first.back() == ' ' || first.back() == '\n')) first.remove_suffix(1);
    bool cut = false;
    const std::string second = trevn::ui::fit_with_ellipsis(
        font, size, width, std::string_view(title).substr(starts[1]), &cut);
    const std::string shown = std::string(first) + "\n" + second;
    ImGui::TextUnformatted(shown.c_str());
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
        ImGui::TextUnformatted(title.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// The notice's geometry at the current font and scale, as draw_notice lays it out.
struct NoticeLayout {
    float padding_x = 0.0f;
    float padding_y = 0.0f;
    float indent = 0.0f;
    float content_right = 0.0f;  // window-local x of the content region's right edge
    float title_wrap = 0.0f;     // window-local x; 0 for the content's right edge
};

NoticeLayout notice_layout(float s, bool close, bool toggle) {
    const ImGuiStyle& style = ImGui::GetStyle();
    NoticeLayout layout;
    layout.padding_x = style.WindowPadding.x;
    layout.padding_y = style.WindowPadding.y;
    layout.indent = ImGui::GetFontSize() + 2.0f * style.ItemInnerSpacing.x;
    layout.content_right = 440.0f * s - style.WindowPadding.x;
    const float close_x = layout.content_right - ImGui::GetFrameHeight();
    const float toggle_x =
        close ? close_x - style.ItemSpacing.x - ImGui::GetFrameHeight() : close_x;
    const float title_right = toggle ? toggle_x : close ? close_x : 0.0f;
    layout.title_wrap = title_right > 0.0f ? title_right - style.ItemSpacing.x : 0.0f;
    return layout;
}

// Lines of a text wrapped as wrapped_text wraps it from the content's start to `wrap_x`.
float text_height(const std::string& text, float wrap_x, const NoticeLayout& layout) {
    const float from = layout.padding_x + layout.indent;
    const float width = std::max(ImGui::GetFontSize(), wrap_x - from);
    const std::size_t lines =
        trevn::ui::line_starts(text, width, ImGui::GetFont(), ImGui::GetFontSize()).size();
    return static_cast<float>(lines) * ImGui::GetFontSize();
}

}  // namespace

// The height a notice's window takes, whole or folded, measured from its texts before it is
// drawn: the column folds by it in a notice's first frame, before any height was seen.
float notice_height(const Notice& notice, bool close, bool folded, bool toggle) {
    const float s = static_cast<float>(state().scale.load());
    const ImGuiStyle& style = ImGui::GetStyle();
    const NoticeLayout layout = notice_layout(s, close, folded || toggle);
    const float title_wrap = layout.title_wrap > 0.0f ? layout.title_wrap : layout.content_right;
    if (trevn::ui::heading_font != nullptr) ImGui::PushFont(trevn::ui::heading_font);
    float title = text_height(notice.title, title_wrap, layout);
    if (folded) title = std::min(title, 2.0f * ImGui::GetFontSize());
    if (trevn::ui::heading_font != nullptr) ImGui::PopFont();
    // A small button beside the title is one font size high.
    float height = std::max(title, close || folded || toggle ? ImGui::GetFontSize() : 0.0f);
    if (!folded) {
        for (const std::string& line : notice.lines) {
            height += style.ItemSpacing.y + text_height(line, layout.content_right, layout);
        }
        // The action rows, broken as draw_actions breaks them.
        const float start = layout.padding_x + layout.indent;
        float x = start;
        for (std::size_t i = 0; i < notice.actions.size(); ++i) {
            const float width = trevn::ui::button_width(notice.actions[i].label.c_str());
            if (i == 0 || x + style.ItemSpacing.x + width > layout.content_right) {
                height += style.ItemSpacing.y + ImGui::GetFrameHeight();
                x = start + width;
            } else {
                x += style.ItemSpacing.x + width;
            }
        }
    }
    return height + 2.0f * layout.padding_y;
}

float draw_notice(const Notice& notice, bool* close, float& y, const std::string& place,
                  const NoticeShape& shape) {
    const float s = static_cast<float>(state().scale.load());
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - 12.0f * s, viewport->WorkPos.y + y),
        ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(440.0f * s, 0.0f), ImVec2(440.0f * s, FLT_MAX));
    // The height the column counted on, in this very frame: a notice that folds or unfolds
    // takes its new height at once rather than a frame later, when the library would fit it.
    if (shape.height > 0.0f) ImGui::SetNextWindowSize(ImVec2(440.0f * s, shape.height));
    // Opaque: the texts of a window behind would show through.
    ImGui::SetNextWindowBgAlpha(1.0f);
    // The same window as long as the notice is drawn: one that the library took for new would
    // come in front of the windows the player put over it.
    const std::string name = "##notice-" + notice.id + "-" + place;
    // Where it stands among the overlay's windows is the overlay's (window_order.h), not the
    // focus the library gives it.
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
        ImGuiWindowFlags_NoBringToFrontOnFocus;
    const bool folded = shape.folded;
    const bool toggle = shape.toggle != nullptr;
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
        // The fold button ("+" folded, "-" whole) stands left of the close button, or in its
        // place.
        const float toggle_x =
            close != nullptr ? close_x - style.ItemSpacing.x - ImGui::GetFrameHeight() : close_x;
        const float title_right = toggle ? toggle_x : close != nullptr ? close_x : 0.0f;
        const float title_wrap = title_right > 0.0f ? title_right - style.ItemSpacing.x : 0.0f;
        if (trevn::ui::heading_font != nullptr) ImGui::PushFont(trevn::ui::heading_font);
        if (folded) {
            draw_folded_title(notice.title,
                              title_wrap > 0.0f ? title_wrap : ImGui::GetContentRegionMax().x);
        } else {
            trevn::ui::wrapped_text(notice.title, title_wrap);
        }
        if (trevn::ui::heading_font != nullptr) ImGui::PopFont();
        if (toggle) {
            ImGui::SameLine(toggle_x);
            if (ImGui::SmallButton(folded ? "+" : "-")) *shape.toggle = true;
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
    ui_state().notice_windows.push_back(window->ID);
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
    std::uint64_t posted_ms = 0;
    bool folded = false;
    bool may_fold = false;  // it would fold but for the player's unfolding: it shows "-"
    float height = 0.0f;    // its window's height in this frame
};

// Which notices fold first: those that only inform before those that warn, and those before
// the ones that ask the player something; within each, the oldest first.
int fold_rank(const Notice& notice) {
    for (const NoticeAction& action : notice.actions) {
        if (action.kind == action_check_releases || action.kind == action_no_release_checks) {
            return 2;
        }
    }
    return notice.kind == 0 ? 0 : 1;
}

// The notice's height whole or folded: as last drawn when it was, else measured from its
// texts.
float height_of(const ColumnEntry& entry, bool folded, bool toggle) {
    const Notice& notice = *entry.notice;
    const float seen = folded ? notice.folded_height : notice.whole_height;
    if (seen > 0.0f) return seen;
    return notice_height(notice, entry.closable, folded, toggle);
}

// Which notices the column folds to their titles so that it ends above the bottom of the work
// area, decided before any is drawn (see fold_rank), never the one the player unfolded unless
// `keep_unfolded` is false.
void fold_to_fit(std::vector<ColumnEntry>& column, float room, float gap, bool keep_unfolded) {
    std::vector<std::size_t> order(column.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int rank_a = fold_rank(*column[a].notice);
        const int rank_b = fold_rank(*column[b].notice);
        if (rank_a != rank_b) return rank_a < rank_b;
        return column[a].posted_ms < column[b].posted_ms;
    });
    float total = -gap;
    for (ColumnEntry& entry : column) {
        entry.folded = false;
        total += height_of(entry, false, entry.unfolded) + gap;
    }
    for (const std::size_t i : order) {
        ColumnEntry& entry = column[i];
        if (total <= room) break;
        if (entry.unfolded && keep_unfolded) continue;
        const float saved = height_of(entry, false, entry.unfolded) - height_of(entry, true, true);
        if (saved <= 0.0f) continue;
        entry.folded = true;
        total -= saved;
    }
}

// The tallest the column may grow, from `top`, without coming over the title of a plugin
// window placed below it (as the windows are placed around it: with the gap, from the gap left
// of its windows): a notice folded so far unfolds only into room no such title holds.
float room_above_titles(float top, float left, float bottom, float gap) {
    float room = FLT_MAX;
    for (const ImRect& title : placed_window_titles()) {
        if (title.Max.x - (left - gap) < 1.0f || title.Min.y < bottom + gap - 1.0f) continue;
        room = std::min(room, title.Min.y - gap - top);
    }
    return room;
}

}  // namespace

void draw_notices(std::uint64_t now) {
    UiState& ui = ui_state();
    // The column's bottom as last drawn (the new frame has begun: those drawn were active in
    // the last): the titles below it are the ones it must not reach.
    float bottom_before = -FLT_MAX;
    for (const ImGuiID id : ui.notice_windows) {
        const ImGuiWindow* notice = ImGui::FindWindowByID(id);
        if (notice != nullptr && notice->WasActive) {
            bottom_before = std::max(bottom_before, notice->Rect().Max.y);
        }
    }
    ui.notice_windows.clear();
    const float s = static_cast<float>(state().scale.load());
    std::vector<ColumnEntry> column;
    std::vector<std::size_t> source;  // session index, or the queue's + the session count
    const std::size_t sessions = ui.session_notices.size();
    for (std::size_t i = 0; i < sessions; ++i) {
        if (i < ui.session_closed.size() && ui.session_closed[i]) continue;
        ColumnEntry entry;
        entry.notice = &ui.session_notices[i];
        entry.closable = ui.session_notices[i].closable;
        entry.unfolded = ui.unfolded_session == static_cast<std::int64_t>(i);
        entry.posted_ms = ui.session_posted_ms;
        column.push_back(entry);
        source.push_back(i);
    }
    for (std::size_t i = 0; i < ui.start_notices.size(); ++i) {
        if (!queued_notice_shown(ui.start_notices[i], now)) continue;
        ColumnEntry entry;
        entry.notice = &ui.start_notices[i].notice;
        entry.closable = true;
        entry.unfolded = ui.unfolded_queued == static_cast<std::int64_t>(i);
        entry.posted_ms = ui.start_notices[i].posted_ms;
        column.push_back(entry);
        source.push_back(sessions + i);
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float room = viewport->WorkSize.y - 2.0f * 12.0f * s;
    const float gap = 8.0f * s;
    // First without the player's choice: the notice the player unfolded that would fold offers
    // to fold again.
    fold_to_fit(column, room, gap, false);
    for (ColumnEntry& entry : column) entry.may_fold = entry.unfolded && entry.folded;
    fold_to_fit(column, room, gap, true);
    // Notices folded so far stay so where unfolding would bring the column over the title of a
    // window the player has seen below it (closing a notice moves no window); the one the player
    // unfolds unfolds.
    if (bottom_before > -FLT_MAX) {
        const float top = viewport->WorkPos.y + 12.0f * s;
        const float left = viewport->WorkPos.x + viewport->WorkSize.x - (12.0f + 440.0f) * s;
        float total = -gap;
        for (const ColumnEntry& entry : column) {
            total += height_of(entry, entry.folded, entry.folded || entry.may_fold) + gap;
        }
        if (total > room_above_titles(top, left, bottom_before, gap)) {
            for (ColumnEntry& entry : column) {
                if (entry.notice->folded && !entry.folded && !entry.unfolded) entry.folded = true;
            }
        }
    }
    for (ColumnEntry& entry : column) {
        entry.height = height_of(entry, entry.folded, entry.folded || entry.may_fold);
    }

    float y = 12.0f * s;
    bool release_closed = false;
    // The records are reached again by index after each notice: an action may post nothing,
    // but may close or change queued notices.
    for (std::size_t k = 0; k < column.size(); ++k) {
        const bool queued = source[k] >= sessions;
        const std::size_t i = queued ? source[k] - sessions : source[k];
        Notice& notice = queued ? ui.start_notices[i].notice : ui.session_notices[i];
        bool closed = false;
        bool toggled = false;
        NoticeShape shape;
        shape.folded = column[k].folded;
        shape.toggle = column[k].folded || column[k].may_fold ? &toggled : nullptr;
        shape.height = column[k].height;
        const std::string place = (queued ? "queue-" : "session-") + std::to_string(i);
        const float height =
            draw_notice(notice, column[k].closable ? &closed : nullptr, y, place, shape);
        (column[k].folded ? notice.folded_height : notice.whole_height) = height;
        notice.folded = column[k].folded;
        if (toggled && column[k].folded) {
            ui.unfolded_session = queued ? -1 : static_cast<std::int64_t>(i);
            ui.unfolded_queued = queued ? static_cast<std::int64_t>(i) : -1;
        } else if (toggled) {
            ui.unfolded_session = -1;
            ui.unfolded_queued = -1;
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

namespace {

// The answer of a plugin turned off for the next start, in the frame after it.
void report_disabled(const std::string& plugin, const std::string& refusal) {
    if (!refusal.empty()) {
        set_panel_message(
            trevn::i18n::format("Cannot disable {0}: {1}", {plugin, shown_refusal(refusal)}), true);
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

}  // namespace

void disable_plugin_next_start(const std::string& plugin) {
    save_off_frame([plugin] { return state().disable_plugin(plugin); },
                   [plugin](const std::string& refusal) { report_disabled(plugin, refusal); },
                   {{}, {"disable " + plugin + " from the next start"}});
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
    if (!refusal.empty()) set_panel_message(shown_refusal(refusal), true);
    ui_state().view_dirty = true;
}

}  // namespace overlay
