#include "plugin_panels.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "fonts.h"
#include "frame_steps.h"
#include "overlay_state.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"
#include "ui_state.h"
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

// The panel's slot in the cascade, given when its window is first drawn: its rank among all
// panels by owner, then title, so that the same plugins' windows stand in the same places at
// every start, whatever order their plugins made them in. A slot another window took already
// passes to the next free one.
int place_of(TrevnOverlayPanel& panel, std::deque<TrevnOverlayPanel>& panels) {
    // A window a plugin opened wants the slot of its rank among all panels, in every frame:
    // one whose plugin came late stands where it would have stood on time.
    if (!panel.by_player) {
        int rank = 0;
        for (const TrevnOverlayPanel& other : panels) {
            if (&other != &panel && ranks_before(other, panel)) ++rank;
        }
        return rank;
    }
    if (panel.place >= 0) return panel.place;
    const auto before = ranks_before;
    int rank = 0;
    std::vector<bool> taken(panels.size() + 1, false);
    for (const TrevnOverlayPanel& other : panels) {
        if (&other != &panel && before(other, panel)) ++rank;
        if (other.place >= 0 && static_cast<std::size_t>(other.place) < taken.size()) {
            taken[static_cast<std::size_t>(other.place)] = true;
        }
    }
    while (static_cast<std::size_t>(rank) < taken.size() && taken[static_cast<std::size_t>(rank)]) {
        ++rank;
    }
    panel.place = rank;
    return rank;
}

// A window's own memory of where the overlay put it, the size it held it to, when it was first
// put there, and whether the player has moved it since: a window the player moved stays where the
// player left it. Read and written by key, never through references into the storage, which a new
// key moves.
struct PlaceKeys {
    ImGuiID x;
    ImGuiID y;
    ImGuiID limit_x;
    ImGuiID limit_y;
    ImGuiID natural_x;
    ImGuiID since;
    ImGuiID moved;
};

PlaceKeys place_keys(ImGuiWindow* window) {
    return {window->GetID("##placed-x"),       window->GetID("##placed-y"),
            window->GetID("##limit-x"),        window->GetID("##limit-y"),
            window->GetID("##natural-x"),      window->GetID("##placed-since"),
            window->GetID("##moved-by-player")};
}

// How long a window must have stood at its place before it counts as seen and keeps it: until
// then the windows that plugins open at nearly the same moment still take the places of their
// ranks, whichever came a frame late.
constexpr float kSeenAfterSeconds = 0.5f;

// The notice column of this frame, widened by the gap and reaching up to the work area's top:
// empty while no notice is drawn.
ImRect notice_column(float gap) {
    ImRect column(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const ImGuiWindow* notice : ui_state().notice_windows) {
        if (notice == nullptr || !notice->Active) continue;
        column.Add(notice->Rect());
    }
    if (column.Min.x > column.Max.x) return ImRect();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return ImRect(column.Min.x - gap, viewport->WorkPos.y,
                  viewport->WorkPos.x + viewport->WorkSize.x, column.Max.y + gap);
}

// What the windows are placed in this frame: the work area less its right and bottom margins
// (its top-left corner stays allowed: the cascade begins 48 x scale in), and the notices and
// the badge drawn in front of them.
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
    const ImGuiWindow* badge = ui_state().badge_window;
    if (badge != nullptr && badge->Active) {
        const ImRect rect = badge->Rect();
        scene.front.push_back(
            ImRect(rect.Min.x - gap, rect.Min.y - gap, rect.Max.x + gap, rect.Max.y + gap));
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    scene.gap = gap;
    scene.title_height = ImGui::GetFontSize() + 2.0f * style.FramePadding.y;
    scene.row_height = ImGui::GetFrameHeightWithSpacing();
    return scene;
}

// One open panel's window on its way to the screen in this frame.
struct PanelFrame {
    TrevnOverlayPanel* panel = nullptr;
    std::string name;
    ImVec2 wanted;
    ImVec2 min_size;
    ImVec2 max_size;
    ImGuiWindow* window = nullptr;  // null for a window that appears in this frame
    int input = -1;                 // its index among the plan's windows
    float wrap = 0.0f;              // where its texts wrap, window-local
};

// The size limits a panel's window takes: at least as wide as its title, at most 0.8 x the
// display's height.
void limit_size(PanelFrame& frame, float fs) {
    const float title_width = ImGui::CalcTextSize(frame.panel->title.c_str()).x;
    frame.min_size = ImVec2(title_width + 3.0f * fs, 0.0f);
    frame.max_size = ImVec2(FLT_MAX, 0.8f * ImGui::GetIO().DisplaySize.y);
}

// The window as the plan takes it: the size its content gives it in this frame, and how it
// holds its place.
PlaceWindow place_input(const PanelFrame& frame) {
    ImGuiWindow* window = frame.window;
    ImGui::SetNextWindowSizeConstraints(frame.min_size, frame.max_size);
    // The size it takes in this frame, or the one it has now when that is larger (a table in a
    // window fitted to its content may hold the width it had).
    PlaceWindow input;
    input.size = ImMax(window->Size, ImGui::CalcWindowNextAutoFitSize(window));
    ImGui::GetCurrentContext()->NextWindowData.ClearFlags();
    input.min_width = frame.min_size.x;
    input.wanted = frame.wanted;
    ImGuiStorage& storage = window->StateStorage;
    const PlaceKeys keys = place_keys(window);
    // Held narrower, its texts wrap within the width it has: its own width is the one it had
    // before, not the one its wrapped texts now give it.
    if (storage.GetFloat(keys.limit_x, FLT_MAX) != FLT_MAX) {
        input.size.x = std::max(input.size.x, storage.GetFloat(keys.natural_x, 0.0f));
    }
    const float placed_x = storage.GetFloat(keys.x, -FLT_MAX);
    const float placed_y = storage.GetFloat(keys.y, -FLT_MAX);
    const bool elsewhere = placed_x != -FLT_MAX && (std::fabs(window->Pos.x - placed_x) > 0.5f ||
                                                    std::fabs(window->Pos.y - placed_y) > 0.5f);
    if (elsewhere) storage.SetBool(keys.moved, true);
    // A window held by the mouse is left to the drag; a click alone does not move it, and a
    // drag shows as a new position in the next frame.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool held = g.MovingWindow != nullptr && g.MovingWindow->RootWindow == window;
    const float since = storage.GetFloat(keys.since, -FLT_MAX);
    if (storage.GetBool(keys.moved, false) || held) {
        input.kept = Kept::player;
    } else if (since != -FLT_MAX &&
               static_cast<float>(ImGui::GetTime()) - since >= kSeenAfterSeconds) {
        input.kept = Kept::seen;
    }
    if (input.kept != Kept::no) input.at = window->Pos;
    if (input.kept == Kept::seen) {
        input.limit = ImVec2(storage.GetFloat(keys.limit_x, FLT_MAX),
                             storage.GetFloat(keys.limit_y, FLT_MAX));
    }
    return input;
}

// The plan of the last frame that made one, and what it was made from: a frame whose windows,
// sizes and scene are the same takes it as it is.
struct PlaceMemo {
    std::vector<PlaceWindow> windows;
    PlaceScene scene;
    std::vector<Placed> placed;
    bool made = false;
};

PlaceMemo& place_memo() {
    static PlaceMemo memo;
    return memo;
}

const std::vector<Placed>& plan_of(const std::vector<PlaceWindow>& windows,
                                   const PlaceScene& scene) {
    PlaceMemo& memo = place_memo();
    if (memo.made && memo.windows == windows && memo.scene == scene) return memo.placed;
    memo.placed = plan_places(windows, scene);
    memo.windows = windows;
    memo.scene = scene;
    memo.made = true;
    ++place_plans_made();
    return memo.placed;
}

// Before the window's Begin: its size limits, and its place from the plan (a window that
// appears is measured unseen in this frame, at its cascade slot, and placed from the next).
void place_window(PanelFrame& frame, const std::vector<Placed>& plan,
                  const std::vector<PlaceWindow>& inputs) {
    const float fs = ImGui::GetFontSize();
    frame.wrap = 40.0f * fs;
    ImGuiWindow* window = frame.window;
    if (window == nullptr || frame.input < 0) {
        ImGui::SetNextWindowSizeConstraints(frame.min_size, frame.max_size);
        ImGui::SetNextWindowPos(frame.wanted, ImGuiCond_FirstUseEver, ImVec2(0.0f, 0.0f));
        return;
    }
    const Placed& placed = plan[static_cast<std::size_t>(frame.input)];
    const PlaceWindow& input = inputs[static_cast<std::size_t>(frame.input)];
    if (input.kept == Kept::player) {
        ImGui::SetNextWindowSizeConstraints(frame.min_size, frame.max_size);
        return;
    }
    // Held to less than its own size, it scrolls, and its texts wrap within the width it has.
    const bool narrower = placed.size.x < input.size.x;
    const bool shorter = placed.size.y < input.size.y;
    ImVec2 max_size = frame.max_size;
    if (narrower) {
        max_size.x = placed.size.x;
        const ImGuiStyle& style = ImGui::GetStyle();
        frame.wrap = std::min(frame.wrap, placed.size.x - style.WindowPadding.x -
                                              (shorter ? style.ScrollbarSize : 0.0f));
    }
    if (shorter) max_size.y = std::min(max_size.y, placed.size.y);
    ImGui::SetNextWindowSizeConstraints(frame.min_size, ImMax(max_size, frame.min_size));
    if (placed.at.x != window->Pos.x || placed.at.y != window->Pos.y) {
        ImGui::SetNextWindowPos(placed.at, ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    }
    ImGuiStorage& storage = window->StateStorage;
    const PlaceKeys keys = place_keys(window);
    storage.SetFloat(keys.x, placed.at.x);
    storage.SetFloat(keys.y, placed.at.y);
    storage.SetFloat(keys.limit_x, narrower ? placed.size.x : FLT_MAX);
    if (narrower) storage.SetFloat(keys.natural_x, input.size.x);
    storage.SetFloat(keys.limit_y, shorter ? placed.size.y : FLT_MAX);
    if (storage.GetFloat(keys.since, -FLT_MAX) == -FLT_MAX) {
        storage.SetFloat(keys.since, static_cast<float>(ImGui::GetTime()));
    }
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

bool is_value_row(const PanelRow& row) {
    return row.kind == TREVN_PANEL_ROW_TEXT && row.has_value;
}

// Text rows with values from `first` on, as one table of two fitted columns; the index of
// the first row after them.
std::size_t draw_values(const std::vector<PanelRow>& rows, std::size_t first, float wrap) {
    std::size_t end = first;
    while (end < rows.size() && is_value_row(rows[end])) ++end;
    if (ImGui::BeginTable("values", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (std::size_t i = first; i < end; ++i) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            trevn::ui::wrapped_text(rows[i].text, wrap);
            ImGui::TableNextColumn();
            // A second column that starts past the window's wrap still gets some width.
            trevn::ui::wrapped_text(
                rows[i].value,
                std::max(wrap, ImGui::GetCursorPosX() + 10.0f * ImGui::GetFontSize()));
        }
        ImGui::EndTable();
    }
    return end;
}

void draw_rows(const TrevnOverlayPanel& panel, float fs, float wrap) {
    const std::vector<PanelRow>& rows = panel.rows;
    for (std::size_t i = 0; i < rows.size();) {
        const PanelRow& row = rows[i];
        ImGui::PushID(static_cast<int>(i));
        std::size_t next = i + 1;
        switch (row.kind) {
            case TREVN_PANEL_ROW_SEPARATOR:
                ImGui::Separator();
                break;
            case TREVN_PANEL_ROW_BUTTON:
                if (ImGui::Button(row.text.c_str())) press_panel_button(panel, row.id);
                break;
            case TREVN_PANEL_ROW_COLOUR:
                ImGui::ColorButton("##swatch", rgb_colour(row.colour),
                                   ImGuiColorEditFlags_NoBorder | ImGuiColorEditFlags_NoTooltip |
                                       ImGuiColorEditFlags_NoPicker |
                                       ImGuiColorEditFlags_NoDragDrop,
                                   ImVec2(fs, fs));
                ImGui::SameLine();
                trevn::ui::text_line(row.text);
                if (row.has_value) {
                    ImGui::SameLine();
                    disabled_text(row.value);
                }
                break;
            default:
                if (row.has_value) {
                    next = draw_values(rows, i, wrap);
                } else {
                    trevn::ui::wrapped_text(row.text, wrap);
                }
                break;
        }
        ImGui::PopID();
        i = next;
    }
}

// A window sized to its content takes its size from the content of the frame before: the
// first frame after a plugin gave longer rows would show them cut. That one frame the window
// stays hidden, as the library hides a new window until it knows its size. At most once in
// kGrowthHideFrames frames: rows whose size changes at every frame show (cut at times) rather
// than blink.
constexpr int kGrowthHideFrames = 60;

void hide_while_growing() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The frame after a hidden one began without the window under the mouse (the library
    // skips hidden windows when it looks for the hovered one): it still takes the mouse, so a
    // click on it does not reach the game.
    const int last_hidden_at =
        window->StateStorage.GetInt(window->GetID("##growing"), -kGrowthHideFrames);
    if (last_hidden_at == ImGui::GetFrameCount() - 1 &&
        ImGui::IsMouseHoveringRect(window->Rect().Min, window->Rect().Max, false)) {
        ImGui::GetIO().WantCaptureMouse = true;
    }
    if (window->Hidden) return;  // a window that just appeared is already measured unseen
    const ImVec2 start = window->DC.CursorStartPos;
    const float wide = ImMax(window->DC.CursorMaxPos.x, window->DC.IdealMaxPos.x) - start.x;
    const float tall = ImMax(window->DC.CursorMaxPos.y, window->DC.IdealMaxPos.y) - start.y;
    if (IM_FLOOR(wide) <= window->ContentSizeIdeal.x &&
        IM_FLOOR(tall) <= window->ContentSizeIdeal.y) {
        return;
    }
    const int now = ImGui::GetFrameCount();
    int& last_hidden =
        *window->StateStorage.GetIntRef(window->GetID("##growing"), -kGrowthHideFrames);
    if (now - last_hidden < kGrowthHideFrames) return;
    last_hidden = now;
    window->Hidden = true;
}

// One panel's window, placed already, inside the frame with the registry's mutex held.
void draw_plugin_panel(const PanelFrame& frame) {
    TrevnOverlayPanel& panel = *frame.panel;
    bool open = true;
    if (ImGui::Begin(frame.name.c_str(), &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoSavedSettings)) {
        draw_rows(panel, ImGui::GetFontSize(), frame.wrap);
        hide_while_growing();
    }
    drawn_panel_windows().push_back(ImGui::GetCurrentWindow());
    ImGui::End();
    if (!open) state().panels.set_open(panel, false);
}

}  // namespace

void draw_open_plugin_panels() {
    drawn_panel_windows().clear();
    PanelRegistry& registry = state().panels;
    // The windows the plugins opened (each from its own thread, at whatever moment the start
    // gives it) take the order of their ranks, so that the same windows stand in the same
    // places at every start, however late one of them came. Those the player opened in the
    // panel's list follow in the order they were opened: each finds its place around the
    // others, and the one opened last comes to the front.
    std::vector<TrevnOverlayPanel*> open;
    for (TrevnOverlayPanel& panel : registry.panels) {
        if (panel.open) open.push_back(&panel);
    }
    if (open.empty()) return;
    std::stable_sort(open.begin(), open.end(),
                     [](const TrevnOverlayPanel* a, const TrevnOverlayPanel* b) {
                         if (a->by_player != b->by_player) return !a->by_player;
                         if (a->by_player) return a->opened < b->opened;
                         return ranks_before(*a, *b);
                     });
    const auto scale = static_cast<float>(state().scale.load());
    const float fs = ImGui::GetFontSize();
    // Every window is measured before any is drawn: a window's place depends on those in front
    // of it as well as those behind.
    std::vector<PanelFrame> frames(open.size());
    std::vector<PlaceWindow> inputs;
    inputs.reserve(open.size());
    for (std::size_t i = 0; i < open.size(); ++i) {
        PanelFrame& frame = frames[i];
        frame.panel = open[i];
        // The plugin's title shows; the index is the window's identity.
        frame.name = open[i]->title + "###trevn-panel-" + std::to_string(open[i]->index);
        frame.wanted = first_position(place_of(*open[i], registry.panels), scale);
        limit_size(frame, fs);
        frame.window = ImGui::FindWindowByName(frame.name.c_str());
        // A window about to appear asks for the glyphs of its texts before its first frame.
        if (frame.window == nullptr || !frame.window->WasActive) request_panel_glyphs(*open[i]);
        if (frame.window == nullptr) continue;
        frame.input = static_cast<int>(inputs.size());
        inputs.push_back(place_input(frame));
    }
    const std::vector<Placed>& plan = plan_of(inputs, place_scene(scale));
    std::vector<ImGuiWindow*>& drawn = drawn_panel_windows();
    for (PanelFrame& frame : frames) {
        place_window(frame, plan, inputs);
        draw_plugin_panel(frame);
    }
    // The library shows a window that appears in front of all: one a plugin opened goes
    // behind the plugins' windows placed after it, so that what stands in front is what was
    // placed around the others, as when they all came together.
    for (std::size_t i = open.size(); i-- > 1;) {
        const std::size_t at = i - 1;
        if (at >= drawn.size() || i >= drawn.size()) continue;
        if (open[at]->by_player || open[i]->by_player || !drawn[at]->Appearing) continue;
        ImGui::BringWindowToDisplayBehind(drawn[at], drawn[i]);
    }
}

std::uint64_t& place_plans_made() {
    static std::uint64_t plans = 0;
    return plans;
}

std::vector<ImGuiWindow*>& drawn_panel_windows() {
    static std::vector<ImGuiWindow*> windows;
    return windows;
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
