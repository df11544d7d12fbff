#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>

#include "ui/tests/imgui_harness.h"

namespace trevn::test {

// An item found under the mouse: where, and whether it is drawn disabled (the library still
// reports a disabled item as hovered, and says so).
struct ProbedItem {
    ImVec2 at;
    bool disabled = false;
};

// The active window of that name, or null.
inline ImGuiWindow* active_window(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window != nullptr && window->Active ? window : nullptr;
}

// Moves the mouse from `from` to `to` in small steps, a frame each, until the item with the
// label (its id part counts: "###confirm") in `window` is hovered; `scope` is the notice box
// it sits in, if any (a box pushes its id, then its kind).
inline std::optional<ProbedItem> probe_item(ImGuiHarness& gui, const std::function<void()>& draw,
                                            const char* window_name, const char* label,
                                            ImVec2 from, ImVec2 to, const char* scope = nullptr,
                                            int kind = 0) {
    ImGuiWindow* window = active_window(window_name);
    if (window == nullptr) return std::nullopt;
    ImGuiID seed = window->ID;
    if (scope != nullptr) {
        seed = ImHashStr(scope, 0, seed);
        seed = ImHashData(&kind, sizeof(kind), seed);
    }
    const ImGuiID id = ImHashStr(label, 0, seed);
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const int steps = static_cast<int>(std::max(std::abs(dx), std::abs(dy)) / 3.0f) + 1;
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i <= steps; ++i) {
        io.MousePos = ImVec2(from.x + dx * i / steps, from.y + dy * i / steps);
        gui.frame(draw);
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.HoveredId == id) {
            ProbedItem item{io.MousePos, g.HoveredIdDisabled};
            io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            return item;
        }
    }
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    return std::nullopt;
}

// A button of a dialog's last row, right-aligned.
inline std::optional<ProbedItem> probe_button_row(ImGuiHarness& gui,
                                                  const std::function<void()>& draw,
                                                  const char* window_name, const char* label) {
    ImGuiWindow* window = active_window(window_name);
    if (window == nullptr) return std::nullopt;
    const float y = window->DC.CursorMaxPos.y - 4.0f;
    return probe_item(gui, draw, window_name, label, ImVec2(window->WorkRect.Max.x - 2.0f, y),
                      ImVec2(window->WorkRect.Min.x, y));
}

// A checkbox at the left of a dialog, searched from top to bottom.
inline std::optional<ProbedItem> probe_left_column(ImGuiHarness& gui,
                                                   const std::function<void()>& draw,
                                                   const char* window_name, const char* label,
                                                   const char* scope = nullptr, int kind = 0) {
    ImGuiWindow* window = active_window(window_name);
    if (window == nullptr) return std::nullopt;
    // Past a notice box's icon column when in one.
    const float x = window->WorkRect.Min.x + (scope != nullptr ? 40.0f : 6.0f);
    return probe_item(gui, draw, window_name, label, ImVec2(x, window->Pos.y),
                      ImVec2(x, window->Pos.y + window->Size.y), scope, kind);
}

}  // namespace trevn::test
