#pragma once
// The UI library's context the UI benchmarks time their frames in: a display of the given size
// and DejaVu Sans at 17 px, as the tests draw with (the library's own font where it is missing).
#include <imgui.h>

namespace trevn::ui::benchmark {

inline void start_ui_context(ImVec2 display) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    ImFontConfig config;
    config.OversampleH = 2;
    if (io.Fonts->AddFontFromFileTTF("Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 17.0f,
                                     &config, io.Fonts->GetGlyphRangesDefault()) == nullptr) {
        io.Fonts->AddFontDefault();
    }
    io.Fonts->Build();
}

}  // namespace trevn::ui::benchmark
