#include "fonts.h"

#include <windows.h>

#include <imgui_impl_dx9.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "frame_steps.h"
#include "overlay_state.h"
#include "ui/font_files.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"
#include "ui_state.h"

namespace overlay {
namespace {

using trevn::i18n::Language;

constexpr const wchar_t* kCjkFontFiles[4] = {L"msyh.ttc", L"msjh.ttc", L"YuGothR.ttc",
                                             L"malgun.ttf"};
// A longer path is not a font file of Windows' own folder.
constexpr std::size_t kMaxFontPathBytes = 780;

// What the current font build is made of; its subset's glyphs move down by the scale.
FontFiles g_build_files;
float g_build_scale = 1.0f;
Language g_build_language = Language::english;

// Font data the atlas reads but must never free: the DLL's own subsets and the mapped system
// fonts. This version of the library copies any data it does not own, which would read tens
// of megabytes of a mapped font into the game's memory; so the atlas is told that it owns
// these, and told otherwise again before anything can free them.
std::vector<const void*> g_borrowed;

ImFont* add_borrowed_font(const void* data, std::size_t size, float pixels, ImFontConfig config,
                          const ImWchar* ranges) {
    config.FontDataOwnedByAtlas = true;
    ImFont* font = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(
        const_cast<void*>(data), static_cast<int>(size), pixels, &config, ranges);
    g_borrowed.push_back(data);
    return font;
}

void add_builtin_font(double scale) {
    ImFontConfig config;
    config.SizePixels = static_cast<float>(scale * 13.0);
    ImGui::GetIO().Fonts->AddFontDefault(&config);
}

void clear_atlas() {
    release_mapped_font_data();
    ImGui::GetIO().Fonts->Clear();
    trevn::ui::heading_font = nullptr;
    trevn::ui::mono_font = nullptr;
}

// The library's common Chinese, Japanese and Korean ranges together: what a plugin's text in
// any of the three may use. Overlaps are fine: the atlas makes each character once.
std::vector<ImWchar> cjk_merge_ranges() {
    std::vector<ImWchar> ranges;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const ImWchar* list : {atlas->GetGlyphRangesChineseSimplifiedCommon(),
                                atlas->GetGlyphRangesJapanese(), atlas->GetGlyphRangesKorean()}) {
        for (; list[0] != 0; list += 2) {
            ranges.push_back(list[0]);
            ranges.push_back(list[1]);
        }
    }
    ranges.push_back(0);
    return ranges;
}

// Names of mods and plugins, and plugins' own texts, come in any European script whatever
// the player's language: Latin Extended, Greek and Cyrillic, which Windows' UI font carries.
// This library version draws its fallback glyph for anything outside the atlas's ranges.
std::vector<ImWchar> european_scripts() {
    std::vector<ImWchar> characters;
    for (ImWchar c = 0x0100; c <= 0x024F; ++c) characters.push_back(c);
    for (ImWchar c = 0x0370; c <= 0x03FF; ++c) characters.push_back(c);
    for (ImWchar c = 0x0400; c <= 0x04FF; ++c) characters.push_back(c);
    return characters;
}

}  // namespace

std::filesystem::path windows_fonts_folder() {
    wchar_t windows[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return {};
    return std::filesystem::path(std::wstring(windows, length)) / L"Fonts";
}

void release_mapped_font_data() {
    for (ImFontConfig& config : ImGui::GetIO().Fonts->ConfigData) {
        if (std::find(g_borrowed.begin(), g_borrowed.end(), config.FontData) != g_borrowed.end()) {
            config.FontDataOwnedByAtlas = false;
        }
    }
    g_borrowed.clear();
}

ImFont* load_system_font(const std::filesystem::path& folder, const wchar_t* file_name,
                         float size) {
    if (folder.empty()) return nullptr;
    const std::filesystem::path file = folder / file_name;
    const std::string path = trevn::utf8_from_wide(file.wstring());
    std::error_code error;
    if (path.size() > kMaxFontPathBytes || !std::filesystem::is_regular_file(file, error)) {
        return nullptr;
    }
    UiState& ui = ui_state();
    ImFontConfig config;
    config.OversampleH = 2;
    ImFont* face = ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), size, &config,
                                                            ui.glyph_ranges.data());
    if (face == nullptr) return nullptr;
    const std::span<const std::uint8_t> subset = trevn::i18n::cjk_font(g_build_language);
    if (!subset.empty()) {
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.PixelSnapH = true;
        merge.OversampleH = 1;
        merge.GlyphOffset = ImVec2(0.0f, g_build_scale);
        add_borrowed_font(subset.data(), subset.size(), size * 1.12f, merge,
                          ui.glyph_ranges.data());
    }
    return face;
}

void build_fonts(const FontFiles& files, double scale, Language language) {
    UiState& ui = ui_state();
    clear_atlas();
    const auto start = std::chrono::steady_clock::now();
    g_build_files = files;
    g_build_scale = static_cast<float>(scale);
    g_build_language = language;
    ui.glyph_ranges = trevn::ui::glyph_ranges_for(language, european_scripts());
    const float size = static_cast<float>(scale * 17.0);
    if (load_system_font(files.folder, files.regular, size) != nullptr) {
        trevn::ui::heading_font = load_system_font(files.folder, files.semibold, size * 1.18f);
    } else {
        add_builtin_font(scale);
    }
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (!atlas->Build()) {
        log_warning("the fonts in {} cannot be read; the overlay uses its own font",
                    trevn::utf8_from_wide(files.folder.wstring()));
        clear_atlas();
        add_builtin_font(scale);
        atlas->Build();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char line[128];
    std::snprintf(line, sizeof line, "fonts for %s at scale %.2f loaded in %.1f ms",
                  trevn::i18n::language_code(language), scale, ms);
    log_info("{}", line);
}

std::array<int, 4> cjk_font_order(Language language) {
    switch (language) {
        case Language::chinese_traditional:
            return {1, 0, 2, 3};
        case Language::japanese:
            return {2, 1, 0, 3};
        case Language::korean:
            return {3, 1, 2, 0};
        default:
            return {0, 1, 2, 3};
    }
}

void merge_plugin_cjk_fonts(const std::filesystem::path& folder) {
    UiState& ui = ui_state();
    if (ui.plugin_cjk_merged) return;
    if (!state().panels.needs_cjk.load() && !cjk_text_seen()) return;
    ui.plugin_cjk_merged = true;
    if (ui.cjk_merge_ranges.empty()) ui.cjk_merge_ranges = cjk_merge_ranges();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const std::vector<ImFont*> faces(atlas->Fonts.begin(), atlas->Fonts.end());
    int merged = 0;
    for (const int index : cjk_font_order(g_build_language)) {
        if (folder.empty()) break;
        const trevn::ui::MappedFontFile file =
            trevn::ui::map_font_file((folder / kCjkFontFiles[index]).wstring());
        if (file.data == nullptr) continue;
        for (ImFont* face : faces) {
            ImFontConfig config;
            config.MergeMode = true;
            config.DstFont = face;
            config.PixelSnapH = true;
            config.OversampleH = 1;
            add_borrowed_font(file.data, file.size, face->FontSize, config,
                              ui.cjk_merge_ranges.data());
        }
        ++merged;
    }
    char line[96];
    std::snprintf(line, sizeof line, "plugins' CJK text: %d of %zu system fonts merged", merged,
                  std::size(kCjkFontFiles));
    if (merged == static_cast<int>(std::size(kCjkFontFiles))) {
        log_info("{}", line);
    } else {
        log_warning("{}", line);
    }
    if (merged == 0) return;
    if (!atlas->Build()) {
        log_warning("the system CJK fonts cannot be read; plugins' CJK text stays unreadable");
        build_fonts(FontFiles(g_build_files), g_build_scale, g_build_language);
    }
    // The font texture is made again from the rebuilt atlas at the next new frame.
    if (ui.ui_device != nullptr) ImGui_ImplDX9_InvalidateDeviceObjects();
}

}  // namespace overlay
