#include "window_order.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <iterator>

#include "panel_window.h"
#include "ui_state.h"

namespace overlay {
namespace {

bool in_arrival_order(OrderKind kind) {
    return kind == OrderKind::notice || kind == OrderKind::plugin_window;
}

// How deep popups open one from another; a walk up from one never goes further.
constexpr int kMostNestedPopups = 16;

// Whether a window is a popup the panel opened, itself or through popups it opened.
bool popup_of(const ImGuiWindow* window, const ImGuiWindow* panel) {
    if ((window->Flags & ImGuiWindowFlags_Popup) == 0 ||
        (window->Flags & ImGuiWindowFlags_ChildWindow) != 0) {
        return false;
    }
    const ImGuiWindow* at = window;
    for (int depth = 0; depth < kMostNestedPopups && at != nullptr; ++depth) {
        if (at == panel) return true;
        if ((at->Flags & ImGuiWindowFlags_Popup) == 0) return false;
        at = at->ParentWindow != nullptr ? at->ParentWindow->RootWindow : nullptr;
    }
    return false;
}

// The root of the window the player pressed in this frame (null for none): the one the library
// found at the mouse as a button went down, in front of the others there.
const ImGuiWindow* pressed_window() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool down = std::any_of(std::begin(g.IO.MouseClicked), std::end(g.IO.MouseClicked),
                                  [](bool clicked) { return clicked; });
    if (!down || g.HoveredWindow == nullptr) return nullptr;
    return g.HoveredWindow->RootWindow;
}

}  // namespace

std::vector<std::size_t> order_windows(const std::vector<OrderWindow>& windows, int frame,
                                       OrderMemo& memo) {
    const std::size_t count = windows.size();
    std::vector<std::size_t> order;
    order.reserve(count);
    std::vector<bool> taken(count, false);
    // The notices and plugin windows of the frame before, as they stood.
    if (memo.frame == frame - 1) {
        for (const std::uint32_t key : memo.keys) {
            for (std::size_t i = 0; i < count; ++i) {
                if (taken[i] || windows[i].key != key || !in_arrival_order(windows[i].kind)) {
                    continue;
                }
                taken[i] = true;
                order.push_back(i);
                break;
            }
        }
    }
    // Those that came, in front of them, in the order given.
    for (std::size_t i = 0; i < count; ++i) {
        if (!taken[i] && in_arrival_order(windows[i].kind)) order.push_back(i);
    }
    // The one pressed, in front of them all.
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!windows[order[k]].pressed) continue;
        const std::size_t pressed = order[k];
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(k));
        order.push_back(pressed);
        break;
    }
    memo.frame = frame;
    memo.keys.clear();
    for (const std::size_t i : order) memo.keys.push_back(windows[i].key);
    for (const OrderKind kind : {OrderKind::badge, OrderKind::panel, OrderKind::panel_popup}) {
        for (std::size_t i = 0; i < count; ++i) {
            if (windows[i].kind == kind) order.push_back(i);
        }
    }
    return order;
}

void keep_windows_in_order() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    UiState& ui = ui_state();
    const ImGuiWindow* pressed = pressed_window();
    std::vector<ImGuiWindow*> shown;
    std::vector<OrderWindow> windows;
    const auto add = [&](ImGuiWindow* window, OrderKind kind) {
        // Only a window of this frame, at its root: the library draws a child with its parent.
        if (window == nullptr || !window->Active || window->RootWindow != window) return;
        if (std::find(shown.begin(), shown.end(), window) != shown.end()) return;
        shown.push_back(window);
        windows.push_back({kind, window->ID, window == pressed});
    };
    for (const ImGuiID id : ui.notice_windows) add(ImGui::FindWindowByID(id), OrderKind::notice);
    for (const ImGuiID id : ui.plugin_windows.drawn) {
        add(ImGui::FindWindowByID(id), OrderKind::plugin_window);
    }
    if (ui.badge_window != 0) add(ImGui::FindWindowByID(ui.badge_window), OrderKind::badge);
    ImGuiWindow* panel = ImGui::FindWindowByName(kPanelWindowName);
    if (panel != nullptr && panel->Active) {
        add(panel, OrderKind::panel);
        for (ImGuiWindow* window : g.Windows) {
            if (popup_of(window, panel)) add(window, OrderKind::panel_popup);
        }
    }
    if (shown.empty()) return;
    // In front of the library's other windows (a tooltip, which it draws over all anyway), in
    // the overlay's order; where each came among them (a new window first behind them all)
    // counts for nothing.
    const std::vector<std::size_t> order = order_windows(windows, g.FrameCount, ui.window_order);
    ImGuiWindow** others_end =
        std::stable_partition(g.Windows.begin(), g.Windows.end(), [&](ImGuiWindow* window) {
            return std::find(shown.begin(), shown.end(), window) == shown.end();
        });
    for (const std::size_t k : order) *others_end++ = shown[k];
}

}  // namespace overlay
