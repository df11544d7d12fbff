// Linked into a copy of the overlay for the in-game tests of the player's edits in the panel,
// which cannot reach into the game's process. With TREVN_EDITS_PROBE_FILE naming a file, it
// appends one line for every frame the overlay draws, at the frame's end:
//   "frame F mouse X Y B hovered H fh FH inner I saves N switch S SX SY | T0 | ... | message M"
// F the UI library's frame number; the mouse's place in the window and whether its left button
// is down (1 or 0); the id of the item under the mouse; the frame height and the inner item
// spacing of the style (to find a switch beside its label); N the saves of the player's edits
// asked for and not reported yet, one asked in this frame among them. S "on", "off" or "-":
// the state the detail header's switch shows by its text, and SX SY its middle. Each Tn is
// "X Y W H" of the first text drawn this frame equal to the n-th text of
// TREVN_EDITS_PROBE_TEXTS (texts joined by "|"), or "-". M is "-" without a panel message,
// else "L whole" or "L cut": the lines of the message as drawn and whether any of them runs
// past the edge that clips it.
#include <imgui.h>
#include <imgui_internal.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "save_worker.h"
#include "ui/glyph_requests.h"
#include "ui/i18n/texts.h"
#include "ui_state.h"

namespace {

struct Drawn {
    ImVec2 at;
    ImVec2 size;
    ImVec4 clip;
    std::string text;
};

struct Probe {
    std::wstring file;
    std::vector<std::string> names;
    std::vector<Drawn> drawn;
    bool hooked = false;
};

Probe& probe() {
    static Probe state;
    return state;
}

std::string environment(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    if (length == 0 || length >= 4096) return {};
    return trevn::utf8_from_wide(std::wstring(buffer, length));
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

const Drawn* first_equal(const std::vector<Drawn>& drawn, const std::string& text) {
    for (const Drawn& item : drawn) {
        if (item.text == text) return &item;
    }
    return nullptr;
}

// At the end of each frame, before it is rendered.
void write_frame(ImGuiContext* context, ImGuiContextHook*) {
    Probe& state = probe();
    const ImGuiContext& g = *context;
    const ImGuiStyle& style = g.Style;
    const float fh = g.FontSize + 2.0f * style.FramePadding.y;
    std::string line =
        "frame " + std::to_string(g.FrameCount) + " mouse " + number(g.IO.MousePos.x) + " " +
        number(g.IO.MousePos.y) + (g.IO.MouseDown[0] ? " 1" : " 0") + " hovered " +
        std::to_string(g.HoveredId) + " fh " + number(fh) + " inner " +
        number(style.ItemInnerSpacing.x) + " saves " + std::to_string(overlay::saves_unreported());
    // The detail header's switch: its text stands right of where the tab keeps its place.
    const overlay::UiState& ui = overlay::ui_state();
    const float switch_x = ui.plugins_tab.switch_x;
    std::string shown = " switch -";
    for (const Drawn& item : state.drawn) {
        const bool on = item.text == trevn::i18n::tr("On");
        if ((!on && item.text != trevn::i18n::tr("Off")) || item.at.x <= switch_x ||
            item.at.x > switch_x + 3.0f * fh) {
            continue;
        }
        shown = std::string(" switch ") + (on ? "on " : "off ") + number(switch_x + 0.95f * fh) +
                " " + number(item.at.y - style.FramePadding.y + fh / 2.0f);
        break;
    }
    line += shown;
    for (const std::string& name : state.names) {
        const Drawn* item = first_equal(state.drawn, name);
        line += item == nullptr ? " | -"
                                : " | " + number(item->at.x) + " " + number(item->at.y) + " " +
                                      number(item->size.x) + " " + number(item->size.y);
    }
    std::string message = " | message -";
    if (!ui.panel_message.empty()) {
        // The message is drawn as one text of its lines; it begins as the message does.
        const std::string start = ui.panel_message.substr(0, 12);
        for (const Drawn& item : state.drawn) {
            if (item.text.compare(0, start.size(), start) != 0) continue;
            std::size_t lines = 1;
            for (const char c : item.text) lines += c == '\n' ? 1 : 0;
            const bool cut = item.at.x + item.size.x > item.clip.z + 1.0f ||
                             item.at.y + item.size.y > item.clip.w + 1.0f;
            message = " | message " + std::to_string(lines) + (cut ? " cut" : " whole");
            break;
        }
    }
    line += message + "\n";
    state.drawn.clear();
    if (FILE* out = _wfopen(state.file.c_str(), L"ab")) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fclose(out);
    }
}

void note_place(const trevn::ui::DrawnTextPlace& place) {
    Probe& state = probe();
    if (!state.hooked) {
        state.hooked = true;
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_RenderPre;
        hook.Callback = write_frame;
        ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
    }
    Drawn drawn;
    drawn.at = place.position;
    drawn.size = place.font->CalcTextSizeA(place.size, FLT_MAX, 0.0f, place.begin, place.end);
    drawn.clip = place.clip;
    drawn.text.assign(place.begin, place.end);
    if (state.drawn.size() < 20000) state.drawn.push_back(std::move(drawn));
}

// While the DLL loads, before any frame.
const bool installed = [] {
    Probe& state = probe();
    state.file = trevn::wide_from_utf8(environment(L"TREVN_EDITS_PROBE_FILE"));
    if (state.file.empty()) return false;
    const std::string names = environment(L"TREVN_EDITS_PROBE_TEXTS");
    for (std::size_t start = 0; start < names.size();) {
        std::size_t end = names.find('|', start);
        if (end == std::string::npos) end = names.size();
        state.names.push_back(names.substr(start, end - start));
        start = end + 1;
    }
    trevn::ui::watch_drawn_text_places(note_place);
    return true;
}();

}  // namespace
