// Linked into a copy of the overlay for the in-game glyph tests, which cannot reach into the
// game's process: every text the overlay draws is checked against the glyphs of the font it is
// drawn with, as the manager's page test checks its pages. A character drawn without its glyph
// while no build for it is to come (no face has it, the atlas is full, the builds are spent, a
// font outside the atlas) is a fault the player sees; each is logged once as a warning. So is a
// character drawn without its glyph, on its way or not, in the first frame a window shows: a
// window is kept back until its texts' glyphs are built.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "overlay_state.h"
#include "ui/glyph_requests.h"

namespace {

// A character drawn without its glyph in a window not shown before, as the frame's end judges
// it: a fault when the window shows in that frame.
struct Unseen {
    const ImGuiWindow* root = nullptr;
    unsigned c = 0;
    std::string text;
};

struct Probe {
    bool started = false;
    std::bitset<0x10000> told;
    // The windows whose texts were checked, each named once in the log.
    std::set<std::string> windows;
    std::vector<Unseen> unseen;
    // The windows shown in an earlier frame and drawn since.
    std::set<const ImGuiWindow*> shown;
    std::bitset<0x10000> told_unseen;
};

Probe& probe() {
    static Probe state;
    return state;
}

std::string quoted(const char* begin, const char* end) {
    std::string text(begin, begin + std::min<std::ptrdiff_t>(end - begin, 160));
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// At the end of each frame, before it is rendered: which windows it shows.
void judge_frame(ImGuiContext* context, ImGuiContextHook*) {
    Probe& state = probe();
    for (const Unseen& unseen : state.unseen) {
        if (!unseen.root->Active || unseen.root->Hidden || state.told_unseen.test(unseen.c)) {
            continue;
        }
        state.told_unseen.set(unseen.c);
        char code[12];
        std::snprintf(code, sizeof code, "U+%04X", unseen.c);
        overlay::log_warning(
            "in the first frame a window shows, drawn without a glyph: {} in \"{}\"", code,
            unseen.text);
    }
    state.unseen.clear();
    for (const ImGuiWindow* window : context->Windows) {
        if (window->Active && !window->Hidden) {
            state.shown.insert(window);
        } else if (!window->Active) {
            state.shown.erase(window);
        }
    }
}

void check_drawn_text(const ImFont* font, const char* begin, const char* end) {
    Probe& state = probe();
    if (!state.started) {
        state.started = true;
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_RenderPre;
        hook.Callback = judge_frame;
        ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
        overlay::log_info("glyph probe: every text drawn is checked");
    }
    const ImGuiWindow* current = ImGui::GetCurrentWindowRead();
    const ImGuiWindow* root = current != nullptr ? current->RootWindow : nullptr;
    const bool first_shown = root != nullptr && state.shown.count(root) == 0;
    if (const ImGuiWindow* window = ImGui::GetCurrentWindowRead(); window != nullptr) {
        if (state.windows.insert(window->Name).second) {
            overlay::log_info("glyph probe: texts of the window \"{}\"", window->Name);
        }
    }
    for (const char* s = begin; s < end;) {
        unsigned int c = 0;
        const int length = ImTextCharFromUtf8(&c, s, end);
        s += length > 0 ? length : 1;
        // Control characters draw nothing; the library decodes anything past its range as
        // U+FFFD, which is checked as such.
        if (c < 0x20 || c > 0xFFFF) continue;
        const auto glyph = static_cast<ImWchar>(c);
        if (font->FindGlyphNoFallback(glyph) != nullptr) continue;
        if (first_shown && state.unseen.size() < 256) {
            state.unseen.push_back({root, c, quoted(begin, end)});
        }
        if (state.told.test(c) || trevn::ui::glyph_awaited(glyph)) continue;
        state.told.set(c);
        char code[12];
        std::snprintf(code, sizeof code, "U+%04X", c);
        overlay::log_warning("drawn without a glyph: {} in \"{}\"", code, quoted(begin, end));
    }
}

// While the DLL loads, before any frame.
const bool installed = [] {
    trevn::ui::watch_drawn_texts(check_drawn_text);
    return true;
}();

}  // namespace
