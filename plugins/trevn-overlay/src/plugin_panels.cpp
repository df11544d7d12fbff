#include "plugin_panels.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "badge.h"
#include "fonts.h"
#include "frame_steps.h"
#include "overlay_state.h"
#include "panel_layout.h"
#include "panel_window.h"
#include "plugin_windows.h"
#include "ui/glyph_requests.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"
#include "ui_state.h"
#include "window_places.h"

namespace overlay {
namespace {

// Windows cascade: four columns, each further row of four moved down and right. At whole
// pixels, where the library draws a window.
ImVec2 first_position(int slot, float scale) {
    const auto column = static_cast<float>(slot % 4);
    const auto row = static_cast<float>(slot / 4);
    return ImVec2(std::floor((column * 330.0f + 48.0f + row * 28.0f) * scale),
                  std::floor((row * 28.0f + 220.0f) * scale));
}

// The order of panels that owes nothing to chance: by owner, then title.
bool ranks_before(const TrevnOverlayPanel& a, const TrevnOverlayPanel& b) {
    if (a.owner != b.owner) return a.owner < b.owner;
    if (a.title != b.title) return a.title < b.title;
    return a.index < b.index;
}

// What the overlay keeps of a panel's window between frames.
PluginWindow& kept_of(std::uint32_t index) {
    PluginWindows& all = ui_state().plugin_windows;
    return index < all.windows.size() ? all.windows[index] : all.beyond;
}

// The panel's slot in the cascade: its rank among all panels by owner, then title, so that the
// same plugins' windows want the same places at every start, whatever order their plugins made
// them in.
int slot_of(const TrevnOverlayPanel& panel, const std::deque<TrevnOverlayPanel>& panels) {
    int rank = 0;
    for (const TrevnOverlayPanel& other : panels) {
        if (&other != &panel && ranks_before(other, panel)) ++rank;
    }
    return rank;
}

// A window is placed once its own size has held still this long (in seconds): rows that a
// plugin sends in pieces, or a window that grows as its plugin reads the game, come in whole,
// and where it stands does not depend on which came first. A window without rows waits for
// them as long as any.
constexpr double kSizeHeldWait = 0.25;
// And this long after it opened at the latest, whatever its size does.
constexpr double kLongestWait = 1.0;
// What a frame spends at most on first places, in microseconds: the windows left wait for the
// next frame, unseen.
constexpr double kPlacingBudgetUs = 1000.0;

// Frames after the mouse's buttons were all let go in which nothing but the player's drag
// moves: the window pressed stays where the player clicked it, for a double click too.
constexpr int kStillFramesAfterPress = 2;

// A window's content: its rows laid out, in whole pixels.
ImVec2 content_of(const PanelLayout& layout) {
    return ImVec2(std::ceil(layout.size.x), std::ceil(layout.size.y));
}

// The window around a content of that size: the title bar and the padding.
ImVec2 window_around(ImVec2 content) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float title = ImGui::GetFontSize() + 2.0f * style.FramePadding.y;
    return ImVec2(content.x + 2.0f * style.WindowPadding.x,
                  title + content.y + 2.0f * style.WindowPadding.y);
}

// The width a window's texts wrap at: 40 x the font size from the window's left edge, and no
// wider than a window as wide as the screen leaves them.
float wrap_width() {
    const float screen = ImGui::GetIO().DisplaySize.x - window_around(ImVec2(0.0f, 0.0f)).x -
                         ImGui::GetStyle().ScrollbarSize;
    return std::max(
        1.0f, std::min(40.0f * ImGui::GetFontSize() - ImGui::GetStyle().WindowPadding.x, screen));
}

// The height a window takes at most: 0.8 x the display's.
float tallest_window() {
    return std::floor(0.8f * ImGui::GetIO().DisplaySize.y);
}

// The notice column of this frame, widened by the gap and reaching up to the work area's top:
// empty while no notice is drawn.
ImRect notice_column(float gap) {
    ImRect column(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const ImGuiID id : ui_state().notice_windows) {
        const ImGuiWindow* notice = ImGui::FindWindowByID(id);
        if (notice == nullptr || !notice->Active) continue;
        column.Add(notice->Rect());
    }
    if (column.Min.x > column.Max.x) return ImRect();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return ImRect(column.Min.x - gap, viewport->WorkPos.y,
                  viewport->WorkPos.x + viewport->WorkSize.x, column.Max.y + gap);
}

// Whether the start's notices are still to come: the loader is there, notices are on, and the
// game is not ready yet (plugins open their windows while it loads).
bool start_notices_to_come() {
    const State& s = state();
    return !ui_state().start_notices_posted && s.notifications.load() &&
           s.control.load() != nullptr;
}

// What a window is placed among, but the other windows: the work area less its right and
// bottom margins (its top-left corner stays allowed: the cascade begins 48 x scale in), and
// what may stand in front of it: the notices (one that comes stands in front of the windows
// there) and the main-menu badge (outside the menu its place, where it comes back). Until the
// start's notices come (only windows the player opens show before them), the room of their
// column is kept for them, the whole height of the screen.
PlaceScene place_scene(float scale) {
    const float margin = 12.0f * scale;
    const float gap = 8.0f * scale;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    PlaceScene scene;
    scene.area =
        ImRect(viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - margin,
                                         viewport->WorkPos.y + viewport->WorkSize.y - margin));
    const ImRect notices = notice_column(gap);
    if (notices.GetWidth() > 0.0f) scene.front.push_back(notices);
    if (start_notices_to_come()) {
        const float right = viewport->WorkPos.x + viewport->WorkSize.x;
        scene.front.push_back(ImRect(right - (12.0f + 440.0f) * scale - gap, viewport->WorkPos.y,
                                     right, viewport->WorkPos.y + viewport->WorkSize.y));
    }
    if (const ImRect badge = menu_badge_rect(); badge.GetWidth() > 0.0f) {
        scene.front.push_back(ImRect(badge.Min.x - gap, badge.Min.y - gap, badge.Max.x + gap,
                                     badge.Max.y + gap));
    }
    scene.gap = gap;
    scene.title_height = ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;
    return scene;
}

ShownRows& shown_rows_of(const TrevnOverlayPanel& panel) {
    return kept_of(panel.index).rows;
}

// Before the window is measured: asks for the glyphs of its texts when it appears or its rows
// changed, and takes the new rows unless they wait for them. The wait is bounded: the glyph
// budget ends it, and kMaxHeldFrames at the latest. A panel may hold megabytes: its rows'
// characters were gathered when they came, and the rows are taken as they are, shared.
void take_rows(const TrevnOverlayPanel& panel, bool appearing) {
    ShownRows& shown = shown_rows_of(panel);
    if (!appearing && shown.sent == panel.sent) {
        shown.waited = 0;
        return;
    }
    const bool awaited = request_panel_glyphs(panel);
    if (!appearing && awaited && shown.waited < trevn::ui::kMaxHeldFrames) {
        ++shown.waited;
        return;
    }
    shown.sent = panel.sent;
    shown.waited = 0;
}

// One open panel's window on its way to the screen in this frame.
struct PanelFrame {
    TrevnOverlayPanel* panel = nullptr;
    PluginWindow* kept = nullptr;  // what the overlay keeps of it
    std::string name;
    // The library's window, for this frame only: null for a window it never drew.
    ImGuiWindow* window = nullptr;
    ImVec2 own;  // its own size
    // Taller than a window may be: it scrolls, and its content shows `clip_height` of its rows,
    // ending on a whole line.
    bool scrolls = false;
    float clip_height = 0.0f;
};

// The window's own size from its rows laid out at the wrap width: as wide as its rows, at least
// as wide as its title with its close button, at most as tall as a window may be (it scrolls
// then, with a scroll bar beside its rows) and as wide as the screen.
void measure(PanelFrame& frame) {
    PluginWindows& all = ui_state().plugin_windows;
    PanelLayout& layout = frame.kept->layout;
    const SentRows& shown = *shown_rows_of(*frame.panel).sent;
    // The rows in the window's tallest height are laid out at once, the others as the frames'
    // budget goes.
    const float tallest = tallest_window();
    update_layout(layout, shown.rows, shown.sets, shown.set, wrap_width(), tallest,
                  all.layout_budget);
    const float fs = ImGui::GetFontSize();
    const ImVec2 decoration = window_around(ImVec2(0.0f, 0.0f));
    const float title_width = ImGui::CalcTextSize(frame.panel->title.c_str()).x;
    // In whole pixels, as the library keeps a window's size and its content's (at a scale whose
    // font and title bar are a fraction of a pixel): rounded up, so that all of its rows show
    // and its own size is the one drawn, in every frame.
    frame.own = window_around(content_of(layout));
    frame.scrolls = frame.own.y > tallest;
    if (frame.scrolls) {
        const float room = tallest - decoration.y;
        frame.clip_height = whole_lines_height(layout, room);
        if (frame.clip_height <= 0.0f) frame.clip_height = room;
        frame.own.y = decoration.y + frame.clip_height;
        frame.own.x += ImGui::GetStyle().ScrollbarSize;
    }
    frame.own.x = std::min(std::ceil(std::max(frame.own.x, title_width + 3.0f * fs)),
                           ImGui::GetIO().DisplaySize.x);
    frame.own.y = std::min(std::ceil(frame.own.y), frame.scrolls ? tallest : FLT_MAX);
}

ImVec4 rgb_colour(std::uint32_t colour) {
    return ImVec4(static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(colour & 0xFF) / 255.0f, 1.0f);
}

void disabled_text(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    trevn::ui::text_line(text);
    ImGui::PopStyleColor();
}

// The rows in sight where the layout put them.
void draw_rows(const TrevnOverlayPanel& panel, PanelLayout& layout) {
    const float fs = ImGui::GetFontSize();
    const ImVec2 origin = ImGui::GetCursorPos();
    const SentRows& shown = *shown_rows_of(panel).sent;
    const std::vector<PanelRow>& rows = shown.rows;
    // Only the rows that reach into the clip rect: a panel of a thousand rows, scrolled
    // anywhere, visits the few in sight, each laid out for its texts first.
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    const float content_top = ImGui::GetCursorScreenPos().y;
    const float view_top = window->ClipRect.Min.y - content_top;
    const auto [first, end] =
        lay_out_reaching(layout, rows, shown.sets, view_top, window->ClipRect.Max.y - content_top);
    note_view_top(layout, view_top);
    for (std::size_t i = first; i < end; ++i) {
        const LaidRow& laid = layout.rows[i];
        if (laid.row >= rows.size()) continue;
        const PanelRow& row = rows[laid.row];
        ImGui::PushID(static_cast<int>(laid.row));
        ImGui::SetCursorPos(ImVec2(origin.x + laid.at.x, origin.y + laid.at.y));
        switch (row.kind) {
            case TREVN_PANEL_ROW_SEPARATOR:
                ImGui::Separator();
                break;
            case TREVN_PANEL_ROW_BUTTON: {
                // Its label as wrapped; its identity its text's, whatever the lines.
                const bool wrapped = laid.text.find('\n') != std::string::npos;
                const std::string label = wrapped ? laid.text + "###" + row.text : row.text;
                if (ImGui::Button(label.c_str())) press_panel_button(panel, row.id);
                break;
            }
            case TREVN_PANEL_ROW_COLOUR:
                ImGui::SetCursorPos(ImVec2(origin.x, origin.y + laid.at.y));
                ImGui::ColorButton("##swatch", rgb_colour(row.colour),
                                   ImGuiColorEditFlags_NoBorder | ImGuiColorEditFlags_NoTooltip |
                                       ImGuiColorEditFlags_NoPicker |
                                       ImGuiColorEditFlags_NoDragDrop,
                                   ImVec2(fs, fs));
                ImGui::SetCursorPos(ImVec2(origin.x + laid.at.x, origin.y + laid.at.y));
                trevn::ui::text_line(laid.text);
                if (!laid.value.empty()) {
                    ImGui::SetCursorPos(
                        ImVec2(origin.x + laid.value_at.x, origin.y + laid.value_at.y));
                    disabled_text(laid.value);
                }
                break;
            default:
                trevn::ui::text_line(laid.text);
                if (row.has_value) {
                    ImGui::SetCursorPos(
                        ImVec2(origin.x + laid.value_at.x, origin.y + laid.value_at.y));
                    trevn::ui::text_line(laid.value);
                }
                break;
        }
        ImGui::PopID();
    }
}

// Before the window's Begin: its place and size, and its content's size.
void place_window(const PanelFrame& frame) {
    ImGui::SetNextWindowPos(frame.kept->at, ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(frame.own, ImGuiCond_Always);
    // Its content's size from the layout, not from the rows drawn: only those in sight are. No
    // rows are a content of a pixel: the library takes a zero (its whole pixels) for a content
    // to measure from the rows drawn in the frame before, which the wheel would scroll.
    const ImVec2 content = content_of(frame.kept->layout);
    ImGui::SetNextWindowContentSize(ImVec2(std::max(content.x, 1.0f), std::max(content.y, 1.0f)));
}

// One panel's window, placed already, inside the frame with the registry's mutex held.
void draw_plugin_panel(const PanelFrame& frame) {
    TrevnOverlayPanel& panel = *frame.panel;
    PluginWindow& kept = *frame.kept;
    place_window(frame);
    bool open = true;
    // Rows above the view laid out since the frame before move the view with them, the
    // library's own scrolling of this frame (the wheel's) included.
    if (const float shift = view_shift(kept.layout); shift != 0.0f && frame.window != nullptr) {
        const ImGuiWindow& last = *frame.window;
        const float from = last.ScrollTarget.y != FLT_MAX ? last.ScrollTarget.y : last.Scroll.y;
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, std::max(0.0f, std::round(from + shift))));
    }
    // The scroll bar shows exactly when the window is shorter than its rows, from the frame it
    // gets shorter (the library would decide from the size of the frame before).
    const ImGuiWindowFlags scroll =
        frame.scrolls ? ImGuiWindowFlags_AlwaysVerticalScrollbar : ImGuiWindowFlags_NoScrollbar;
    // Where it stands among the overlay's windows is the overlay's (window_order.h), not the
    // focus the library gives it.
    if (ImGui::Begin(frame.name.c_str(), &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                         ImGuiWindowFlags_NoBringToFrontOnFocus | scroll)) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // Shorter than its rows, the content ends on a whole line; the rest is scrolled to.
        if (frame.scrolls) {
            const float top = window->InnerRect.Min.y + window->WindowPadding.y;
            ImGui::PushClipRect(ImVec2(window->InnerRect.Min.x, window->InnerRect.Min.y),
                                ImVec2(window->InnerRect.Max.x, top + frame.clip_height), true);
        }
        draw_rows(panel, kept.layout);
        if (frame.scrolls) ImGui::PopClipRect();
    }
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    kept.own = frame.own;
    PluginWindows& all = ui_state().plugin_windows;
    all.drawn.push_back(window->ID);
    if (!kept.moved_by_player) {
        all.placed_titles.push_back(
            window_rect(kept.at, ImVec2(frame.own.x, window->TitleBarHeight())));
    }
    ImGui::End();
    if (!open) state().panels.set_open(panel, false);
}

// Where a placed window stands in this frame: where it stood, unless the player drags it (a
// press that has gone past the drag threshold: a click that shakes by a pixel moves nothing),
// kept whole on the screen, but while a press of the mouse is under way or just ended and the
// window is not the one dragged: then nothing moves.
void follow_player(PanelFrame& frame, bool pressing) {
    PluginWindow& kept = *frame.kept;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool dragged = frame.window != nullptr && g.MovingWindow != nullptr &&
                         g.MovingWindow->RootWindow == frame.window &&
                         ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);
    if (dragged) {
        kept.moved_by_player = true;
        kept.at = frame.window->Pos;
    }
    if (dragged || !pressing) {
        kept.at = kept_on_screen(kept.at, frame.own, ImGui::GetIO().DisplaySize);
    }
}

// Notes the window's own size of this frame, and, for one to be placed, when it opened.
void note_size(PanelFrame& frame, double now) {
    PluginWindow& kept = *frame.kept;
    if (frame.own.x != kept.measured.x || frame.own.y != kept.measured.y) {
        kept.measured = frame.own;
        kept.measured_since = now;
    }
    if (!kept.placed && kept.opened_at < 0.0) kept.opened_at = now;
}

// Whether a window to be placed has waited as long as any may.
bool waited_longest(const PluginWindow& kept, double now) {
    return now - kept.opened_at >= kLongestWait;
}

// Whether a window to be placed is ready by itself: its size held still a moment, with rows,
// or it waited as long as any may.
bool ready_by_itself(const PanelFrame& frame, double now) {
    const PluginWindow& kept = *frame.kept;
    return waited_longest(kept, now) || (!shown_rows_of(*frame.panel).sent->rows.empty() &&
                                         now - kept.measured_since >= kSizeHeldWait);
}

// The windows to place in this frame. Windows waiting at the same time are placed together,
// once each of them is ready, so that where each stands, and which stands in front of which,
// does not depend on whose rows came first: a window whose rows come later (the start's, as
// their plugins read the game) does not land in front of the others and grow over their titles.
// None waits past the second after it opened: then the frame places those that are ready.
std::vector<bool> windows_to_place(const std::vector<PanelFrame>& frames, double now) {
    std::vector<bool> ready(frames.size());
    bool all_ready = true;
    bool one_waited_long = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PluginWindow& kept = *frames[i].kept;
        if (kept.placed) continue;
        ready[i] = ready_by_itself(frames[i], now);
        all_ready = all_ready && ready[i];
        one_waited_long = one_waited_long || waited_longest(kept, now);
    }
    if (!all_ready && !one_waited_long) std::fill(ready.begin(), ready.end(), false);
    return ready;
}

// Places the windows that are ready, in the order given, each among those placed before it,
// as long as the frame's budget lasts: a frame stops before the next place would take it past
// the budget, and the windows left wait, in order, for the next frame. The next place is
// reckoned at the dearest of the frame so far and a quarter more: places get dearer with each
// window placed. One place a frame at least.
void place_ready_windows(std::vector<PanelFrame>& frames,
                         const std::deque<TrevnOverlayPanel>& panels) {
    const double now = ImGui::GetTime();
    const std::vector<bool> ready = windows_to_place(frames, now);
    if (std::find(ready.begin(), ready.end(), true) == ready.end()) return;
    const PlacingClock clock = ui_state().plugin_windows.placing_clock;
    const auto scale = static_cast<float>(state().scale.load());
    PlaceScene scene = place_scene(scale);
    for (const PanelFrame& frame : frames) {
        if (frame.kept->placed) scene.windows.push_back(window_rect(frame.kept->at, frame.own));
    }
    double spent = 0.0;
    double dearest = 0.0;
    int placed = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        PanelFrame& frame = frames[i];
        PluginWindow& kept = *frame.kept;
        if (!ready[i]) continue;
        if (placed > 0 && spent + 1.25 * dearest > kPlacingBudgetUs) break;
        PlaceAsk ask;
        ask.size = frame.own;
        ask.slot = first_position(slot_of(*frame.panel, panels), scale);
        ask.was = kept.was;
        const double start = clock();
        kept.at = first_place(ask, scene);
        const double took = std::max(clock() - start, 0.0);
        spent += took;
        dearest = std::max(dearest, took);
        ++placed;
        kept.placed = true;
        kept.moved_by_player = false;
        kept.opened_at = -1.0;
        scene.windows.push_back(window_rect(kept.at, frame.own));
    }
}

// A window shut since the last frame (its plugin or the player shut it) opens again as a new
// one, where it stood when that is still free.
void forget_shut_windows(const std::vector<TrevnOverlayPanel*>& open) {
    PluginWindows& all = ui_state().plugin_windows;
    for (std::size_t index = 0; index < all.windows.size(); ++index) {
        PluginWindow& kept = all.windows[index];
        const bool still = std::any_of(open.begin(), open.end(), [&](const TrevnOverlayPanel* p) {
            return p->index == index;
        });
        if (still) continue;
        if (kept.placed) kept.was = kept.at;
        kept.placed = false;
        kept.moved_by_player = false;
        kept.opened_at = -1.0;
    }
}

}  // namespace

double steady_microseconds() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void draw_open_plugin_panels() {
    PluginWindows& all = ui_state().plugin_windows;
    all.drawn.clear();
    all.placed_titles.clear();
    PanelRegistry& registry = state().panels;
    // A button of the mouse is down, or was a moment ago: nothing but the player's drag moves.
    // Noted in every frame, with windows open or not: one may open just after a press.
    const int frame_now = ImGui::GetFrameCount();
    if (ImGui::IsAnyMouseDown()) all.mouse_down_frame = frame_now;
    const bool pressing = frame_now - all.mouse_down_frame <= kStillFramesAfterPress;
    // While the game loads, the windows plugins open wait for the start's notices: none stands
    // where they come. They open, to be placed, when the notices came.
    const bool loading = start_notices_to_come();
    std::vector<TrevnOverlayPanel*> open;
    for (TrevnOverlayPanel& panel : registry.panels) {
        if (panel.open && (!loading || panel.by_player)) open.push_back(&panel);
    }
    forget_shut_windows(open);
    if (open.empty()) return;
    // The windows plugins opened by their rank, then those the player opened in the panel's
    // list in the order opened: the order in which those ready together are placed.
    std::stable_sort(open.begin(), open.end(),
                     [](const TrevnOverlayPanel* a, const TrevnOverlayPanel* b) {
                         if (a->by_player != b->by_player) return !a->by_player;
                         if (a->by_player) return a->opened < b->opened;
                         return ranks_before(*a, *b);
                     });
    const double now = ImGui::GetTime();
    std::vector<PanelFrame> frames(open.size());
    for (std::size_t i = 0; i < open.size(); ++i) {
        PanelFrame& frame = frames[i];
        frame.panel = open[i];
        frame.kept = &kept_of(open[i]->index);
        // The plugin's title shows; the index is the window's identity.
        frame.name = open[i]->title + "###trevn-panel-" + std::to_string(open[i]->index);
        frame.window = ImGui::FindWindowByName(frame.name.c_str());
        take_rows(*open[i], !frame.kept->placed);
        measure(frame);
        note_size(frame, now);
        if (frame.kept->placed) follow_player(frame, pressing);
    }
    place_ready_windows(frames, registry.panels);
    // Where each stands among the overlay's windows is decided once the frame has drawn them
    // all (keep_windows_in_order).
    for (PanelFrame& frame : frames) {
        if (frame.kept->placed) draw_plugin_panel(frame);
    }
}

const std::vector<ImRect>& placed_window_titles() {
    return ui_state().plugin_windows.placed_titles;
}

void draw_panel_list() {
    PanelRegistry& registry = state().panels;
    const std::lock_guard hold(registry.mutex);
    if (registry.panels.empty()) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SameLine(0.0f, 3.0f * style.ItemSpacing.x);
    disabled_text(trevn::i18n::tr("Panels:"));
    for (TrevnOverlayPanel& panel : registry.panels) {
        ImGui::SameLine();
        const float width = ImGui::CalcTextSize(panel.title.c_str()).x + ImGui::GetFrameHeight() +
                            style.ItemInnerSpacing.x;
        if (width > ImGui::GetContentRegionAvail().x) ImGui::NewLine();
        ImGui::PushID(static_cast<int>(panel.index));
        bool open = panel.open;
        if (trevn::ui::checkbox(panel.title.c_str(), &open)) registry.set_open(panel, open, true);
        ImGui::PopID();
    }
}

void press_panel_button(const TrevnOverlayPanel& panel, std::uint64_t row_id) {
    const TrevnGameApi* game = state().game.load();
    if (game == nullptr) return;
    auto* press = new (std::nothrow) PanelPress{&panel, row_id};
    if (press == nullptr) return;
    if (game->run_on_main_thread(run_panel_button, press) != TREVN_OK) delete press;
}

void run_panel_button(void* work) noexcept {
    auto* press = static_cast<PanelPress*>(work);
    try {
        state().panels.invoke(press->panel, press->row_id);
    } catch (...) {
        // A plugin's exception ends its own call, not the game's frame.
    }
    delete press;
}

}  // namespace overlay
