#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ui/tests/imgui_harness.h"
#include "ui/widgets.h"

namespace trevn::test {

// One frame whose drawn text is captured through the library's own text log: every text an
// item rendered (labels without their "##" part), in drawing order. The library ends its log
// with the first top-level window that ends, so the log goes to a file, where what was
// written stays.
inline std::string captured_frame(ImGuiHarness& gui, const std::function<void()>& draw) {
    static int count = 0;
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("trevn-capture-" + std::to_string(GetCurrentProcessId()) +
                                        "-" + std::to_string(++count) + ".txt");
    std::filesystem::remove(file);
    gui.frame([&] {
        ImGui::LogToFile(-1, file.string().c_str());
        draw();
        ImGui::LogFinish();
    });
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::filesystem::remove(file);
    return text.str();
}

inline bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The colour a status icon of a kind is drawn in, as the widget draws it.
inline ImU32 status_icon_colour(int kind) {
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    ui::draw_status_icon(&list, ImVec2(10, 10), 16.0f, kind);
    return list.VtxBuffer.Size > 0 ? list.VtxBuffer[0].col : 0;
}

}  // namespace trevn::test
