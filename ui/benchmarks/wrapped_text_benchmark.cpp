// Microseconds per frame that wrapped text costs a page drawn by the shared widgets (the
// manager's pages and the overlay's panel in the game's frame): a page of notices, a
// paragraph in French and one in Japanese, and quoted names with numbers and their units in
// French and Japanese, drawn by ui::wrapped_text, beside the same texts
// drawn by the library's own wrapping; and the line breaking of long runs of one character, as a
// plugin's row or a mod's log may send them, each of the characters its rules treat apart. Not a
// test: run it by hand under Wine.
#include <windows.h>

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/thread_time.h"
#include "ui/benchmarks/benchmark_context.h"
#include "ui/widgets.h"

namespace {

// Frames per measurement; a number given on the command line replaces it (the thread's time
// is counted in steps of 10 ms under Wine, so finer figures need more frames).
int frames = 2000;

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
    // Quoted names, a code in brackets and numbers with their units, which stay whole.
    "Le plugin fast-map 1.2.0 du mod \xC2\xAB\xE2\x80\xAF"
    "Extended Timeline\xE2\x80\xAF\xC2\xBB "
    "(Workshop 2880587342) attend votre approbation\xE2\x80\xAF: 12 MB, environ 1,5 s.",
    "\xE3\x83\x97\xE3\x83\xA9\xE3\x82\xB0\xE3\x82\xA4\xE3\x83\xB3\xE3\x80\x8C"
    "not found\xE3\x80\x8D\xE3\x81\xAF 9 \xE5\x9B\x9E\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81"
    "\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x81\xA7\xE3\x81\x97"
    "\xE3\x81\x9F\xEF\xBC\x88trevn_plugin_load(not found)\xEF\xBC\x89\xE3\x80\x82",
};

// The time this thread has run, in microseconds: on a machine busy with other work the wall
// clock counts their turns too.
double thread_microseconds() {
    return trevn::test::thread_cpu_seconds() * 1e6;
}

struct FrameCost {
    double wall = 0.0;    // microseconds per frame
    double thread = 0.0;  // microseconds of this thread per frame
};

FrameCost microseconds_per_frame(bool own) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    const double thread_start = thread_microseconds();
    QueryPerformanceCounter(&start);
    for (int i = 0; i < frames; ++i) {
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
    return {(end.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart / frames,
            (thread_microseconds() - thread_start) / frames};
}

// The line breaking alone, as wrapped_text asks for it each frame: microseconds of this
// thread per frame of the same texts at a page's width.
double line_breaking_per_frame() {
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    std::size_t lines = 0;
    const double start = thread_microseconds();
    for (int i = 0; i < frames; ++i) {
        for (int copy = 0; copy < 4; ++copy) {
            for (const char* text : kTexts) {
                lines += trevn::ui::line_starts(text, 600.0f, font, 17.0f).size();
            }
        }
    }
    const double spent = (thread_microseconds() - start) / frames;
    return lines > 0 ? spent : 0.0;
}

// Runs of one character (or of a short word) that the line breaking treats apart: closing
// marks, opening brackets, dots, slashes, blanks, quotes, digits, Chinese characters and
// full-width marks, and words of many brackets.
const char* const kRuns[] = {")",
                             "(",
                             ".",
                             ",",
                             ":",
                             "/",
                             "\\",
                             " ",
                             "\"",
                             "'",
                             "%",
                             "1",
                             "1.",
                             "a",
                             "a(",
                             "ab(",
                             "\xC2\xAB",
                             "\xC2\xBB",
                             "\xE2\x80\xAF",
                             "\xE4\xB8\xAD",
                             "\xE3\x80\x82",
                             "\xE3\x80\x81",
                             "\xE3\x80\x8C",
                             "\xE3\x80\x8D",
                             "\xEF\xBC\x88",
                             "\xEF\xBC\x89",
                             "\xEF\xBC\x9F",
                             "\xE3\x83\xBC",
                             "\xEA\xB0\x80"};

// The text `run` repeated to `bytes` bytes.
std::string repeated(std::string_view run, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + run.size());
    while (text.size() < bytes) text += run;
    return text;
}

// Milliseconds of this thread that line_starts and widest_piece take over the text at a width.
double milliseconds_to_break(const std::string& text, float width) {
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const double start = thread_microseconds();
    const std::size_t lines = trevn::ui::line_starts(text, width, font, 17.0f).size();
    const float widest = trevn::ui::widest_piece(text, font, 17.0f);
    const double spent = (thread_microseconds() - start) / 1000.0;
    return lines > 0 && widest >= 0.0f ? spent : 0.0;
}

void print_runs() {
    constexpr std::size_t kSizes[] = {4096, 40000, 160000};
    std::printf(
        "runs of one character, line_starts and widest_piece, ms at 300 px (and 900 px):\n");
    for (const char* run : kRuns) {
        std::string shown;
        for (const char c : std::string_view(run)) {
            const auto b = static_cast<unsigned char>(c);
            char hex[8];
            std::snprintf(hex, sizeof hex, b < 0x80 && b > ' ' ? "%c" : "\\x%02X", b);
            shown += hex;
        }
        std::printf("  %-22s", ("\"" + shown + "\"").c_str());
        for (const std::size_t bytes : kSizes) {
            const std::string text = repeated(run, bytes);
            std::printf(" %zu B %.2f (%.2f)", bytes, milliseconds_to_break(text, 300.0f),
                        milliseconds_to_break(text, 900.0f));
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::atoi(argv[1]) > 0) frames = std::atoi(argv[1]);
    trevn::ui::benchmark::start_ui_context(ImVec2(1040, 720));
    const FrameCost library = microseconds_per_frame(false);
    const FrameCost own = microseconds_per_frame(true);
    const double breaking = line_breaking_per_frame();
    std::printf(
        "%d wrapped texts per frame (%zu texts, 4 times): library's wrapping %.1f us, "
        "wrapped_text %.1f us per frame (thread time %.1f us and %.1f us; line breaking alone "
        "%.1f us)\n",
        static_cast<int>(4 * std::size(kTexts)), std::size(kTexts), library.wall, own.wall,
        library.thread, own.thread, breaking);
    print_runs();
    ImGui::DestroyContext();
    return 0;
}
