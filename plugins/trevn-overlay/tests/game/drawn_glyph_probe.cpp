// Linked into a copy of the overlay for the in-game glyph tests, which cannot reach into the
// game's process: every text the overlay draws is checked against the glyphs of the font it is
// drawn with, as the manager's page test checks its pages. A character drawn without its glyph
// while no build for it is to come (no face has it, the atlas is full, the builds are spent, a
// font outside the atlas) is a fault the player sees; each is logged once as a warning.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <set>
#include <string>

#include "overlay_state.h"
#include "ui/glyph_requests.h"

namespace {

struct Probe {
    bool started = false;
    std::bitset<0x10000> told;
    // The windows whose texts were checked, each named once in the log.
    std::set<std::string> windows;
};

Probe& probe() {
    static Probe state;
    return state;
}

void check_drawn_text(const ImFont* font, const char* begin, const char* end) {
    Probe& state = probe();
    if (!state.started) {
        state.started = true;
        overlay::log_info("glyph probe: every text drawn is checked");
    }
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
        if (c < 0x20 || c > 0xFFFF || state.told.test(c)) continue;
        const auto glyph = static_cast<ImWchar>(c);
        if (font->FindGlyphNoFallback(glyph) != nullptr || trevn::ui::glyph_awaited(glyph)) {
            continue;
        }
        state.told.set(c);
        char code[12];
        std::snprintf(code, sizeof code, "U+%04X", c);
        std::string text(begin, begin + std::min<std::ptrdiff_t>(end - begin, 160));
        std::replace(text.begin(), text.end(), '\n', ' ');
        overlay::log_warning("drawn without a glyph: {} in \"{}\"", code, text);
    }
}

// While the DLL loads, before any frame.
const bool installed = [] {
    trevn::ui::watch_drawn_texts(check_drawn_text);
    return true;
}();

}  // namespace
