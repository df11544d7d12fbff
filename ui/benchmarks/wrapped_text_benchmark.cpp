// Microseconds per frame that wrapped text costs a page drawn by the shared widgets (the
// manager's pages and the overlay's panel in the game's frame): a page of notices, a
// paragraph in French and one in Japanese, drawn by ui::wrapped_text, beside the same texts
// drawn by the library's own wrapping. Not a test: run it by hand under Wine.
#include <windows.h>

#include <imgui.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/widgets.h"

namespace {

constexpr int kFrames = 2000;

const char* const kTexts[] = {
    "Trevn 1.27.0 is installed, but some of its files differ from its package: "
    "trevn/plugins/trevn-game/trevn_game.dll differs.",
    "Should Trevn ask GitHub for new releases when the Manager or the game starts? The game "
    "asks about Trevn; the Manager also reads the list of the team's plugins and shows which "
    "installed ones have an update. Nothing is downloaded or installed until you click.",
    "Pas con\xC3\xA7u pour cette version du jeu\xE2\x80\xAF; il fonctionne sur "
    "eu4-1.37.5-steam-win64, eu4-1.37.5.0-gog-win64, eu4-1.37.5.2-gog-win64.",
    "Rien n'est t\xC3\xA9l\xC3\xA9\x63harg\xC3\xA9 avant que vous cliquiez\xE2\x80\xAF: la liste "
    "depuis le d\xC3\xA9p\xC3\xB4t trevn sur GitHub, et le zip d'un plugin depuis sa version "
    "GitHub, install\xC3\xA9 seulement si son SHA-256 est celui de la liste.",
    "\xE3\x82\xAF\xE3\x83\xAA\xE3\x83\x83\xE3\x82\xAF\xE3\x81\x99\xE3\x82\x8B\xE3\x81\xBE\xE3\x81"
    "\xA7\xE4\xBD\x95\xE3\x82\x82\xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC\xE3"
    "\x83\x89\xE3\x81\x95\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82",
};

double microseconds_per_frame(bool own) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kFrames; ++i) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(620, 700));
        ImGui::Begin("page");
        for (int copy = 0; copy < 4; ++copy) {
            for (const char* text : kTexts) {
                if (own) {
                    trevn::ui::wrapped_text(text);
                } else {
                    ImGui::PushTextWrapPos(0.0f);
                    ImGui::TextUnformatted(text);
                    ImGui::PopTextWrapPos();
                }
            }
        }
        ImGui::End();
        ImGui::Render();
    }
    QueryPerformanceCounter(&end);
    return (end.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart / kFrames;
}

}  // namespace

int main() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1040, 720);
    io.DeltaTime = 1.0f / 60.0f;
    ImFontConfig config;
    config.OversampleH = 2;
    if (io.Fonts->AddFontFromFileTTF("Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 17.0f,
                                     &config, io.Fonts->GetGlyphRangesDefault()) == nullptr) {
        io.Fonts->AddFontDefault();
    }
    io.Fonts->Build();
    const double library = microseconds_per_frame(false);
    const double own = microseconds_per_frame(true);
    std::printf(
        "%d wrapped texts per frame (%zu texts, 4 times): library's wrapping %.1f us, "
        "wrapped_text %.1f us per frame\n",
        static_cast<int>(4 * std::size(kTexts)), std::size(kTexts), library, own);
    ImGui::DestroyContext();
    return 0;
}
