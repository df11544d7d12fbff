// Linked into a copy of the overlay for the in-game test of window places, which cannot reach
// into the game's process: it logs the rectangles the overlay drew its windows at and the heights
// of their contents, in the order they are drawn (back to front), once their places have held
// for a few frames. The test reads
// that line and checks that no window lies over the title and first rows of one behind it or
// under the notice column.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>

#include "overlay_state.h"
#include "ui/glyph_requests.h"

namespace {

// Frames a layout must stay the same before it is logged: a window measured unseen, placed in
// the next frame, or a notice that came in this one leave a frame or two between places.
constexpr int kSteadyFrames = 3;

struct Probe {
    ImGuiContext* hooked = nullptr;
    std::string layout;  // the last frame's
    int same_frames = 0;
    bool started = false;
};

Probe& probe() {
    static Probe state;
    return state;
}

bool starts_with(const char* text, const char* prefix) {
    return std::string(text).rfind(prefix, 0) == 0;
}

// Before the frame's draw data is made: the windows are in their final order and places.
void report_places(ImGuiContext* context, ImGuiContextHook*) {
    Probe& state = probe();
    const ImGuiContext& g = *context;
    int plugins = 0;
    int notices = 0;
    int others = 0;
    std::string entries;
    for (const ImGuiWindow* window : g.Windows) {
        // As the library draws them: active, not hidden, not a child; tooltips stand apart.
        if (!window->Active || window->Hidden) continue;
        if ((window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip)) != 0) {
            continue;
        }
        const char* kind = "other";
        if (std::string(window->Name).find("###trevn-panel-") != std::string::npos) {
            kind = "plugin";
            ++plugins;
        } else if (starts_with(window->Name, "##notice-")) {
            kind = "notice";
            ++notices;
        } else {
            ++others;
        }
        // The height of its content beside its rectangle: a window held shorter than its rows
        // shows it.
        char rect[112];
        std::snprintf(rect, sizeof rect, "%s %.0f %.0f %.0f %.0f %.0f ", kind, window->Pos.x,
                      window->Pos.y, window->Size.x, window->Size.y, window->ContentSizeIdeal.y);
        entries += " | ";
        entries += rect;
        entries += window->Name;
    }
    const float title = g.FontSize + 2.0f * g.Style.FramePadding.y;
    const float row = title + g.Style.ItemSpacing.y;
    char counts[160];
    std::snprintf(counts, sizeof counts,
                  "%d plugin window(s), %d notice(s), %d other window(s); title %.0f, row %.0f; "
                  "display %.0f %.0f",
                  plugins, notices, others, title, row, g.IO.DisplaySize.x, g.IO.DisplaySize.y);
    const std::string layout = std::string(counts) + entries;
    if (layout != state.layout) {
        state.layout = layout;
        state.same_frames = 1;
        return;
    }
    if (++state.same_frames == kSteadyFrames) {
        overlay::log_info("window places held: {}", layout);
    }
}

// The frame hook goes into each context the overlay draws with; a text drawn is the first
// sign of one.
void hook_context(const ImFont*, const char*, const char*) {
    Probe& state = probe();
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr || context == state.hooked) return;
    state.hooked = context;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_RenderPre;
    hook.Callback = report_places;
    ImGui::AddContextHook(context, &hook);
    if (!state.started) {
        state.started = true;
        overlay::log_info("window places probe: steady places are logged");
    }
}

// While the DLL loads, before any frame.
const bool installed = [] {
    trevn::ui::watch_drawn_texts(hook_context);
    return true;
}();

}  // namespace
