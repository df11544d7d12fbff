#include "plugin_panels.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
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
#include "window_order.h"
#include "window_places.h"

namespace overlay {
namespace {

// Windows cascade: four columns, each further row of four moved down and right.
ImVec2 first_position(int slot, float scale) {
    const auto column = static_cast<float>(slot % 4);
    const auto row = static_cast<float>(slot / 4);
    return ImVec2((column * 330.0f + 48.0f + row * 28.0f) * scale, (row * 28.0f + 220.0f) * scale);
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

// The panel's slot in the cascade, given when its window is first drawn: its rank among all
// panels by owner, then title, so that the same plugins' windows stand in the same places at
// every start, whatever order their plugins made them in. A slot another window took already
// passes to the next free one.
int place_of(const TrevnOverlayPanel& panel, const std::deque<TrevnOverlayPanel>& panels) {
    // A window a plugin opened wants the slot of its rank among all panels, in every frame:
    // one whose plugin came late stands where it would have stood on time.
    if (!panel.by_player) {
        int rank = 0;
        for (const TrevnOverlayPanel& other : panels) {
            if (&other != &panel && ranks_before(other, panel)) ++rank;
        }
        return rank;
    }
    int& slot = kept_of(panel.index).slot;
    if (slot >= 0) return slot;
    const auto before = ranks_before;
    int rank = 0;
    std::vector<bool> taken(panels.size() + 1, false);
    for (const TrevnOverlayPanel& other : panels) {
        if (&other != &panel && before(other, panel)) ++rank;
        const int taken_by = kept_of(other.index).slot;
        if (taken_by >= 0 && static_cast<std::size_t>(taken_by) < taken.size()) {
            taken[static_cast<std::size_t>(taken_by)] = true;
        }
    }
    while (static_cast<std::size_t>(rank) < taken.size() && taken[static_cast<std::size_t>(rank)]) {
        ++rank;
    }
    slot = rank;
    return rank;
}

// How long a size must have been shown before the player has seen the window so: the windows
// that appear later keep clear of it from then on. Both, so that slow and fast frames alike give
// the player time to see it.
constexpr int kSeenFrames = 30;
constexpr float kSeenSeconds = 0.5f;

// The window around a content of that size: the title bar and the padding.
ImVec2 window_around(ImVec2 content) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float title = ImGui::GetFontSize() + 2.0f * style.FramePadding.y;
    return ImVec2(content.x + 2.0f * style.WindowPadding.x,
                  title + content.y + 2.0f * style.WindowPadding.y);
}

// The width a window's texts wrap at: 40 x the font size from the window's left edge.
float wrap_width() {
    return 40.0f * ImGui::GetFontSize() - ImGui::GetStyle().WindowPadding.x;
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

// Whether the windows plugins open still gather after the start's notices came; counts the
// frame.
bool start_windows_gathering() {
    UiState& ui = ui_state();
    if (ui.start_windows_gather <= 0) return false;
    --ui.start_windows_gather;
    return true;
}

// What the windows are placed in this frame: the work area less its right and bottom margins
// (its top-left corner stays allowed: the cascade begins 48 x scale in), and the notices and
// the badge drawn in front of them. Until the start's notices come (only windows the player
// opens show before them), the room of their column is kept for them, the whole height of the
// screen: a window placed there would have to move.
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
    const ImGuiWindow* badge = ImGui::FindWindowByID(ui_state().badge_window);
    if (badge != nullptr && badge->Active) {
        const ImRect rect = badge->Rect();
        scene.front.push_back(
            ImRect(rect.Min.x - gap, rect.Min.y - gap, rect.Max.x + gap, rect.Max.y + gap));
    } else if (const ImRect rect = menu_badge_rect(); rect.GetWidth() > 0.0f) {
        // Outside the main menu, its place stays clear of titles: a window there would have to
        // move when the player goes back to the menu.
        scene.keep_clear.push_back(
            ImRect(rect.Min.x - gap, rect.Min.y - gap, rect.Max.x + gap, rect.Max.y + gap));
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    scene.gap = gap;
    scene.title_height = ImGui::GetFontSize() + 2.0f * style.FramePadding.y;
    scene.row_height = ImGui::GetFrameHeightWithSpacing();
    scene.least_height = window_around(ImVec2(0.0f, ImGui::GetFrameHeight())).y;
    scene.text_width = window_around(ImVec2(wrap_width(), 0.0f)).x;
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

// Which of a panel's layouts: at its own width, at the width it is held to, and at that width
// less a scroll bar's.
enum class Width { own, held, held_scrolling };

// The height a window takes at most: 0.8 x the display's.
float tallest_window() {
    return std::floor(0.8f * ImGui::GetIO().DisplaySize.y);
}

LayoutMemo& memo_at(const TrevnOverlayPanel& panel, Width which, float width) {
    PluginWindows& all = ui_state().plugin_windows;
    // One slot each, made once: the frame holds references to them while it draws.
    LayoutMemo& memo = kept_of(panel.index).layouts[static_cast<std::size_t>(which)];
    const SentRows& shown = *shown_rows_of(panel).sent;
    // A window's own height, and the height it is held to, end within its tallest: the rows
    // there are laid out at once, the others as the frames' budget goes.
    if (update_layout(memo.layout, shown.rows, shown.sets, shown.set, width, tallest_window(),
                      all.layout_budget)) {
        memo.stamp = ++all.layouts_made;
    }
    return memo;
}

PanelLayout& layout_at(const TrevnOverlayPanel& panel, Width which, float width) {
    return memo_at(panel, which, width).layout;
}

// One open panel's window on its way to the screen in this frame.
struct PanelFrame {
    TrevnOverlayPanel* panel = nullptr;
    PluginWindow* kept = nullptr;  // what the overlay keeps of it
    std::string name;
    ImVec2 wanted;
    // The library's window, for this frame only: null for a window it never drew.
    ImGuiWindow* window = nullptr;
    bool seen = false;              // drawn in the frame before
    PanelLayout* layout = nullptr;  // at its own width
    ImVec2 own;                     // its own size
    float min_width = 0.0f;
    std::uint64_t stamp = 0;  // its layout's at its own width
    PlaceWindow input;
};

// The window's own size from its rows laid out at the wrap width (40 x the font size from the
// window's left edge): at least as wide as its title with its close button, at most as tall as
// a window may be.
void measure(PanelFrame& frame) {
    const float fs = ImGui::GetFontSize();
    LayoutMemo& own = memo_at(*frame.panel, Width::own, wrap_width());
    frame.layout = &own.layout;
    frame.stamp = own.stamp;
    const float title_width = ImGui::CalcTextSize(frame.panel->title.c_str()).x;
    frame.min_width = title_width + 3.0f * fs;
    frame.own = window_around(frame.layout->size);
    frame.own.x = std::max(frame.own.x, frame.min_width);
    frame.own.y = std::min(frame.own.y, tallest_window());
}

// The window as the plan takes it: its own size and how it holds its place.
PlaceWindow place_input(const PanelFrame& frame) {
    PlaceWindow input;
    input.size = frame.own;
    input.min_width = frame.min_width;
    input.wanted = frame.wanted;
    // Narrower, its rows wrap into more lines: its window as tall as they are, at most as tall
    // as a window may be. The rows are the same while the plan holds (its stamp).
    input.stamp = frame.stamp;
    const TrevnOverlayPanel* panel = frame.panel;
    input.height_at = [panel](float width) {
        const ImVec2 decoration = window_around(ImVec2(0.0f, 0.0f));
        const PanelLayout& layout = layout_at(*panel, Width::held, width - decoration.x);
        return std::min(decoration.y + layout.size.y, tallest_window());
    };
    PluginWindow& kept = *frame.kept;
    const ImGuiWindow* window = frame.window;
    if (window == nullptr) {
        // A window the library never drew (or drew in another context) appears.
        kept.placed = false;
        kept.moved_by_player = false;
        return input;
    }
    if (!kept.placed) return input;  // made, never placed
    // A press on a window's title, its empty space or its plain text begins a move in the UI
    // library, which from the next frame on sets the window where the mouse takes it, also while
    // the window is shut (its plugin may shut it during the press). Until the mouse has gone
    // past the drag threshold the press is a click, also with a hand that shakes by a pixel: the
    // window stays where it was placed, at the size and scroll it was shown at. Only a drag past
    // the threshold makes the window the player's, from then on; where the library left it
    // otherwise tells nothing.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool held = g.MovingWindow != nullptr && g.MovingWindow->RootWindow == window;
    if (held && ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left)) {
        kept.moved_by_player = true;
    }
    const bool by_player = kept.moved_by_player;
    input.kept = by_player ? Kept::player : Kept::seen;
    input.at = by_player ? window->Pos : kept.at;
    input.reserved = kept.room;
    // The size it was shown at, and whether it has been seen so a while. Until then, and shown
    // at its room's size, it holds the room it holds (a window that appears still keeps off
    // what lies below it as it shows).
    input.shown = kept.shown;
    input.settled = (input.shown.x != input.reserved.x || input.shown.y != input.reserved.y) &&
                    ImGui::GetFrameCount() - kept.shown_since_frame >= kSeenFrames &&
                    static_cast<float>(ImGui::GetTime()) - kept.shown_since_time >= kSeenSeconds;
    // Not drawn in the last frame: it comes back after it was closed.
    input.returning = !frame.seen;
    return input;
}

// Whether the last frame's plan holds for these windows: the same windows, sizes and scene;
// a window that shows now what that plan made of it, not cramped, holds it as well (the plan
// made again from that size would be the same).
bool plan_holds(const PlaceMemo& memo, const std::vector<PlaceWindow>& windows,
                const PlaceScene& scene) {
    if (!memo.made || memo.windows.size() != windows.size() || !(memo.scene == scene)) {
        return false;
    }
    for (std::size_t k = 0; k < windows.size(); ++k) {
        const PlaceWindow& now = windows[k];
        if (memo.windows[k] == now) continue;
        PlaceWindow as_planned = now;
        as_planned.shown = memo.windows[k].shown;
        const ImVec2 made = memo.placed[k].size;
        if (!(memo.windows[k] == as_planned) || now.shown.x != made.x || now.shown.y != made.y ||
            shown_cramped(now, scene)) {
            return false;
        }
    }
    return true;
}

// The plan of windows in the order they are drawn in now: the last frame's, when it holds.
const std::vector<Placed>& plan_of(const std::vector<PlaceWindow>& windows,
                                   const PlaceScene& scene) {
    PluginWindows& all = ui_state().plugin_windows;
    PlaceMemo& memo = all.plan;
    if (plan_holds(memo, windows, scene)) return memo.placed;
    memo.placed = plan_places(windows, scene);
    memo.windows = windows;
    memo.scene = scene;
    memo.made = true;
    ++all.plans_made;
    return memo.placed;
}

// How a window is drawn in this frame: where, how large, its rows laid out at the width it has
// and, held shorter than its rows, the height at which its content ends on a whole line (it
// scrolls for the rest).
struct Shown {
    ImVec2 at;
    ImVec2 size;
    bool place = true;  // false: the player's window, where the player left it
    PanelLayout* layout = nullptr;
    bool clipped = false;  // shorter than its rows: the content shows `clip_height` of them
    float clip_height = 0.0f;
};

Shown shown_as(const PanelFrame& frame, const Placed& placed) {
    Shown shown;
    shown.at = placed.at;
    shown.place = frame.input.kept != Kept::player;
    ImVec2 size = shown.place ? placed.size : frame.own;
    const ImVec2 decoration = window_around(ImVec2(0.0f, 0.0f));
    const float content_height = size.y - decoration.y;
    // Narrower than its own width its texts wrap in the width left, and again with a scroll bar
    // beside them when its rows are taller than it is.
    float width = size.x - decoration.x;
    shown.layout = frame.layout;
    if (width + 0.5f < frame.layout->size.x) {
        shown.layout = &layout_at(*frame.panel, Width::held, width);
    }
    if (shown.layout->size.y > content_height + 0.5f) {
        width -= ImGui::GetStyle().ScrollbarSize;
        shown.layout = width + 0.5f < frame.layout->size.x
                           ? &layout_at(*frame.panel, Width::held_scrolling, width)
                           : frame.layout;
    }
    if (shown.layout->size.y > content_height + 0.5f) {
        shown.clipped = true;
        shown.clip_height = whole_lines_height(*shown.layout, content_height);
        size.y = decoration.y + shown.clip_height;
    } else {
        size.y = decoration.y + shown.layout->size.y;
    }
    shown.size = size;
    return shown;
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
void place_window(const Shown& shown) {
    if (shown.place) ImGui::SetNextWindowPos(shown.at, ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(shown.size, ImGuiCond_Always);
    // Its content's size from the layout, not from the rows drawn: only those in sight are.
    ImGui::SetNextWindowContentSize(shown.layout->size);
}

// What the overlay keeps of a window for the frames after: its own size (tests read it), the
// frame that drew it, where it put it, the room it holds there and the size it showed it at
// since when.
void remember(const PanelFrame& frame, const Shown& shown, const Placed& placed) {
    PluginWindow& kept = *frame.kept;
    kept.own = frame.own;
    kept.drawn_frame = ImGui::GetFrameCount();
    if (!shown.place) return;
    kept.placed = true;
    kept.at = shown.at;
    kept.room = placed.reserved;
    if (kept.shown.x != placed.size.x || kept.shown.y != placed.size.y) {
        kept.shown = placed.size;
        kept.shown_since_frame = ImGui::GetFrameCount();
        kept.shown_since_time = static_cast<float>(ImGui::GetTime());
    }
}

// One panel's window, placed already, inside the frame with the registry's mutex held.
void draw_plugin_panel(const PanelFrame& frame, const Shown& shown, const Placed& placed) {
    TrevnOverlayPanel& panel = *frame.panel;
    place_window(shown);
    bool open = true;
    // Rows above the view laid out since the frame before move the view with them, the
    // library's own scrolling of this frame (the wheel's) included.
    if (const float shift = view_shift(*shown.layout); shift != 0.0f && frame.window != nullptr) {
        const ImGuiWindow& last = *frame.window;
        const float from = last.ScrollTarget.y != FLT_MAX ? last.ScrollTarget.y : last.Scroll.y;
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, std::max(0.0f, std::round(from + shift))));
    }
    // The scroll bar shows exactly when the window is shorter than its rows, from the frame it
    // gets shorter (the library would decide from the size of the frame before).
    const ImGuiWindowFlags scroll =
        shown.clipped ? ImGuiWindowFlags_AlwaysVerticalScrollbar : ImGuiWindowFlags_NoScrollbar;
    if (ImGui::Begin(frame.name.c_str(), &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                         scroll)) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // Held shorter, the content ends on a whole line; the rest is scrolled to.
        if (shown.clipped) {
            const float top = window->InnerRect.Min.y + window->WindowPadding.y;
            ImGui::PushClipRect(ImVec2(window->InnerRect.Min.x, window->InnerRect.Min.y),
                                ImVec2(window->InnerRect.Max.x, top + shown.clip_height), true);
        }
        draw_rows(panel, *shown.layout);
        if (shown.clipped) ImGui::PopClipRect();
    }
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    remember(frame, shown, placed);
    PluginWindows& all = ui_state().plugin_windows;
    all.drawn.push_back(window->ID);
    if (shown.place) {
        all.placed_titles.push_back(ImRect(
            shown.at, ImVec2(shown.at.x + shown.size.x, shown.at.y + window->TitleBarHeight())));
    }
    ImGui::End();
    if (!open) state().panels.set_open(panel, false);
}

// The window the player pressed in this frame, by the library's id of its root (0 for none):
// the one the library finds at the mouse as a button goes down, in front of the others there.
ImGuiID pressed_window() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool down = std::any_of(std::begin(g.IO.MouseClicked), std::end(g.IO.MouseClicked),
                                  [](bool clicked) { return clicked; });
    if (!down || g.HoveredWindow == nullptr) return 0;
    return g.HoveredWindow->RootWindow->ID;
}

// Whether the mouse is over a window (it is the one in front where the mouse is), or presses
// something of it.
bool pointed_at(const ImGuiWindow* window) {
    if (window == nullptr) return false;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const auto is_it = [&](const ImGuiWindow* other) {
        return other != nullptr && other->RootWindow == window;
    };
    return is_it(g.HoveredWindow) || is_it(g.ActiveIdWindow) || is_it(g.MovingWindow);
}

// Whether a window is placed as one the player opened in the panel's list: it appears now, or
// appeared a moment ago and its own size changed since (its rows, or their layout, came after),
// and the mouse is not on it.
bool opening(const PanelFrame& frame) {
    PluginWindow& kept = *frame.kept;
    const int now = ImGui::GetFrameCount();
    const auto time = static_cast<float>(ImGui::GetTime());
    if (!frame.panel->by_player) return false;
    if (!frame.seen) {
        kept.opened_frame = now;
        kept.opened_time = time;
        kept.opened_own = frame.own;
        return true;
    }
    const bool again =
        frame.input.kept == Kept::seen &&
        (now - kept.opened_frame < kSeenFrames || time - kept.opened_time < kSeenSeconds) &&
        (frame.own.x != kept.opened_own.x || frame.own.y != kept.opened_own.y) &&
        !pointed_at(frame.window);
    if (again) kept.opened_own = frame.own;
    return again;
}

PanelHeldBack& held_back() {
    static PanelHeldBack held = nullptr;
    return held;
}

}  // namespace

void hold_panels_back(PanelHeldBack held) {
    held_back() = held;
}

void draw_open_plugin_panels() {
    PluginWindows& all = ui_state().plugin_windows;
    all.drawn.clear();
    all.placed_titles.clear();
    all.order_ids.clear();
    PanelRegistry& registry = state().panels;
    // The windows the plugins opened (each from its own thread, at whatever moment the start
    // gives it) take the order of their ranks, so that the same windows stand in the same
    // places at every start, however late one of them came. Those the player opened in the
    // panel's list follow in the order they were opened: each finds its place around the
    // others, and the one opened last comes to the front.
    // While the game loads, the windows plugins open wait for the start's notices, and a moment
    // after them, and then come together: where each stands does not depend on which plugin's
    // thread opened its window first, and none stands where the notices come.
    const bool loading = start_windows_gathering() || start_notices_to_come();
    std::vector<TrevnOverlayPanel*> open;
    for (TrevnOverlayPanel& panel : registry.panels) {
        if (!panel.open) continue;
        // Asked also while the panel waits: the tests see its rows from the frame it opens.
        const bool held = held_back() != nullptr && held_back()(panel);
        if (!held && (!loading || panel.by_player)) open.push_back(&panel);
    }
    if (open.empty()) {
        forget_order(all.order);
        return;
    }
    std::stable_sort(open.begin(), open.end(),
                     [](const TrevnOverlayPanel* a, const TrevnOverlayPanel* b) {
                         if (a->by_player != b->by_player) return !a->by_player;
                         if (a->by_player) return a->opened < b->opened;
                         return ranks_before(*a, *b);
                     });
    const auto scale = static_cast<float>(state().scale.load());
    const int frame_now = ImGui::GetFrameCount();
    const PlaceScene scene = place_scene(scale);
    const ImGuiID pressed = pressed_window();
    // A button of the mouse is down, or was a moment ago: no window moves to take its size.
    if (ImGui::IsAnyMouseDown()) all.mouse_down_frame = frame_now;
    const bool pressing = frame_now - all.mouse_down_frame <= 2;
    // Every window is measured before any is drawn: a window's place depends on those in front
    // of it as well as those behind, and each is drawn at its size from its first frame.
    std::vector<PanelFrame> frames(open.size());
    std::vector<OrderWindow> ranked(open.size());
    for (std::size_t i = 0; i < open.size(); ++i) {
        PanelFrame& frame = frames[i];
        frame.panel = open[i];
        frame.kept = &kept_of(open[i]->index);
        // The plugin's title shows; the index is the window's identity.
        frame.name = open[i]->title + "###trevn-panel-" + std::to_string(open[i]->index);
        frame.wanted = first_position(place_of(*open[i], registry.panels), scale);
        frame.window = ImGui::FindWindowByName(frame.name.c_str());
        frame.seen = frame.window != nullptr && frame.kept->drawn_frame == frame_now - 1;
        take_rows(*open[i], !frame.seen);
        measure(frame);
        frame.input = place_input(frame);
        // Ticked in the panel's list, it is the window the player wants to read, also as its
        // rows come in the moments after.
        frame.input.opened_by_player = opening(frame);
        if (frame.input.kept == Kept::seen && shown_cramped(frame.input, scene)) {
            frame.input.under_mouse = pointed_at(frame.window) || pressing;
        }
        OrderWindow& window = ranked[i];
        window.id = open[i]->index;
        window.seen = frame.seen;
        window.pressed = frame.window != nullptr && frame.window->ID == pressed;
        window.by_player = open[i]->by_player;
        window.own = ImRect(frame.input.at,
                            ImVec2(frame.input.at.x + frame.own.x, frame.input.at.y + frame.own.y));
    }
    // The panel, while it is open, has its place in the order: the windows that appear come up
    // behind it.
    const std::size_t panel = ranked.size();
    if (state().panel_open.get()) {
        const ImGuiWindow* window = ImGui::FindWindowByName(kPanelWindowName);
        OrderWindow entry;
        entry.id = kPanelOrderId;
        entry.seen = window != nullptr && window->WasActive;
        entry.pressed = window != nullptr && window->ID == pressed;
        ranked.push_back(entry);
    }
    const WindowOrder drawn_order = order_windows(ranked, scene, all.order);
    const std::vector<std::size_t>& order = drawn_order.order;
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i].input.held = drawn_order.held[i];
    std::vector<PlaceWindow> inputs;
    inputs.reserve(order.size());
    for (const std::size_t i : order) {
        if (i != panel) inputs.push_back(frames[i].input);
    }
    const std::vector<Placed>& plan = plan_of(inputs, scene);
    std::size_t k = 0;
    for (const std::size_t i : order) {
        if (i == panel) {
            all.order_ids.push_back(0);
            continue;
        }
        PanelFrame& frame = frames[i];
        draw_plugin_panel(frame, shown_as(frame, plan[k]), plan[k]);
        ++k;
        frame.window = ImGui::FindWindowByName(frame.name.c_str());
        if (frame.window != nullptr) all.order_ids.push_back(frame.window->ID);
    }
}

void keep_windows_in_order() {
    PluginWindows& all = ui_state().plugin_windows;
    // The windows of the order that this frame draws, back to front, and the places they take
    // in the library's order of all windows: they are dealt out to those places in the order.
    // The library moved a window to the front where a press focused it, or where it appeared;
    // the other windows (the notices, the badge, a popup) keep their places.
    std::vector<ImGuiWindow*> windows;
    for (const ImGuiID id : all.order_ids) {
        ImGuiWindow* window =
            id == 0 ? ImGui::FindWindowByName(kPanelWindowName) : ImGui::FindWindowByID(id);
        if (window != nullptr && window->Active && window->RootWindow == window) {
            windows.push_back(window);
        }
    }
    all.order_ids.clear();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    std::vector<int> places;
    for (ImGuiWindow* window : windows) places.push_back(ImGui::FindWindowDisplayIndex(window));
    std::sort(places.begin(), places.end());
    for (std::size_t k = 0; k < windows.size(); ++k) g.Windows[places[k]] = windows[k];
}

std::uint64_t& place_plans_made() {
    return ui_state().plugin_windows.plans_made;
}

std::vector<ImGuiID>& drawn_panel_windows() {
    return ui_state().plugin_windows.drawn;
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
