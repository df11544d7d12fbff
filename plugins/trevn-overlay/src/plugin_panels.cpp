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

// The window's own memory of where the overlay last put it, and whether the player has moved
// it since: a window the player moved stays where the player left it. Read and written by key,
// never through references into the storage, which a new key moves.
struct Placement {
    ImGuiID x;
    ImGuiID y;
    ImGuiID moved;
};

Placement placement_keys(ImGuiWindow* window) {
    return {window->GetID("##placed-x"), window->GetID("##placed-y"),
            window->GetID("##moved-by-player")};
}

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

// Before the window's Begin, with its size limits set: its place for the size it takes in this
// frame, among the windows opened before it (`before`) and clear of the notices, until the
// player moves it. Adds the window's rectangle of this frame to `before`.
void place_window(const std::string& name, ImVec2 first, float scale, PlaceObstacles& before) {
    ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
    if (window == nullptr) {
        // New: measured unseen in this frame, placed for its size from the next one.
        ImGui::SetNextWindowPos(first, ImGuiCond_FirstUseEver, ImVec2(0.0f, 0.0f));
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float title_height = ImGui::GetFontSize() + 2.0f * style.FramePadding.y;
    const float row_height = ImGui::GetFrameHeightWithSpacing();
    const auto keep = [&](ImVec2 at, ImVec2 size) {
        const ImRect rect(at, ImVec2(at.x + size.x, at.y + size.y));
        before.windows.push_back(rect);
        before.readable.push_back(readable_part(rect, title_height, row_height));
    };
    ImGuiStorage& storage = window->StateStorage;
    const Placement keys = placement_keys(window);
    const float placed_x = storage.GetFloat(keys.x, -FLT_MAX);
    const float placed_y = storage.GetFloat(keys.y, -FLT_MAX);
    const bool elsewhere = placed_x != -FLT_MAX && (std::fabs(window->Pos.x - placed_x) > 0.5f ||
                                                    std::fabs(window->Pos.y - placed_y) > 0.5f);
    if (elsewhere) storage.SetBool(keys.moved, true);
    // A window held by the mouse is left to the drag; a click alone does not move it, and a
    // drag shows as a new position in the next frame.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool held = g.MovingWindow != nullptr && g.MovingWindow->RootWindow == window;
    if (storage.GetBool(keys.moved, false) || held) {
        keep(window->Pos, window->Size);
        return;
    }
    // The size it takes in this frame, or the one it has now when that is larger (a table in a
    // window fitted to its content may hold the width it had).
    const ImVec2 size = ImMax(window->Size, ImGui::CalcWindowNextAutoFitSize(window));
    const float margin = 12.0f * scale;
    const float gap = 8.0f * scale;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImRect area(viewport->WorkPos.x + margin, viewport->WorkPos.y + margin,
                      viewport->WorkPos.x + viewport->WorkSize.x - margin,
                      viewport->WorkPos.y + viewport->WorkSize.y - margin);
    // The work area's own top-left corner stays allowed: the cascade begins 48 x scale in.
    const ImRect allowed(viewport->WorkPos, area.Max);
    before.notices = notice_column(gap);
    const ImVec2 at = free_place(first, size, before, allowed, gap);
    ImGui::SetNextWindowPos(at, ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    storage.SetFloat(keys.x, at.x);
    storage.SetFloat(keys.y, at.y);
    keep(at, size);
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

void draw_rows(const TrevnOverlayPanel& panel, float fs) {
    const float wrap = 40.0f * fs;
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

}  // namespace

void draw_plugin_panel(TrevnOverlayPanel& panel, PlaceObstacles& before) {
    const auto scale = static_cast<float>(state().scale.load());
    const float fs = ImGui::GetFontSize();
    const float title_width = ImGui::CalcTextSize(panel.title.c_str()).x;
    ImGui::SetNextWindowSizeConstraints(ImVec2(title_width + 3.0f * fs, 0.0f),
                                        ImVec2(FLT_MAX, 0.8f * ImGui::GetIO().DisplaySize.y));
    // The plugin's title shows; the index is the window's identity.
    const std::string name = panel.title + "###trevn-panel-" + std::to_string(panel.index);
    const int slot = place_of(panel, state().panels.panels);
    place_window(name, first_position(slot, scale), scale, before);
    bool open = true;
    if (ImGui::Begin(name.c_str(), &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoSavedSettings)) {
        draw_rows(panel, fs);
        hide_while_growing();
    }
    drawn_panel_windows().push_back(ImGui::GetCurrentWindow());
    ImGui::End();
    if (!open) state().panels.set_open(panel, false);
}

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
    std::stable_sort(open.begin(), open.end(),
                     [](const TrevnOverlayPanel* a, const TrevnOverlayPanel* b) {
                         if (a->by_player != b->by_player) return !a->by_player;
                         if (a->by_player) return a->opened < b->opened;
                         return ranks_before(*a, *b);
                     });
    PlaceObstacles before;
    std::vector<ImGuiWindow*>& drawn = drawn_panel_windows();
    for (TrevnOverlayPanel* panel : open) draw_plugin_panel(*panel, before);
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
