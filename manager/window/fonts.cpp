#include "manager/window/fonts.h"

#include <windows.h>

#include <span>

#include "core/base/text.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"

namespace trevn::manager {
namespace {

// The context of one font build.
struct FontBuild {
    std::filesystem::path folder;
    std::span<const std::uint8_t> subset;
    MappedFontFile system_font;
    float scale = 1.0f;
};
FontBuild g_build;
i18n::Language g_fonts_language = i18n::Language::english;
// The atlas reads the ranges when it is built, after build_fonts returned.
std::vector<ImWchar> g_ranges;

const wchar_t* system_font_name(i18n::Language language) {
    switch (language) {
        case i18n::Language::chinese_simplified:
            return L"msyh.ttc";
        case i18n::Language::chinese_traditional:
            return L"msjh.ttc";
        case i18n::Language::japanese:
            return L"YuGothR.ttc";
        case i18n::Language::korean:
            return L"malgun.ttf";
        default:
            return nullptr;
    }
}

}  // namespace

i18n::Language fonts_language() {
    return g_fonts_language;
}

ImFont* add_font_file(const wchar_t* name, float size) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const std::filesystem::path path = g_build.folder / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    ImFontConfig config;
    config.OversampleH = 2;
    ImFont* font = atlas->AddFontFromFileTTF(utf8_from_wide(path.wstring()).c_str(), size, &config,
                                             g_ranges.data());
    if (font == nullptr) return nullptr;
    if (!g_build.subset.empty()) {
        ImFontConfig merge;
        merge.FontDataOwnedByAtlas = false;
        merge.MergeMode = true;
        merge.PixelSnapH = true;
        merge.OversampleH = 1;
        merge.GlyphOffset = ImVec2(0, g_build.scale);
        // The atlas only reads the data; its interface takes it as writable.
        atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(g_build.subset.data()),
                                    static_cast<int>(g_build.subset.size()), size * 1.12f, &merge,
                                    g_ranges.data());
        if (g_build.system_font.data != nullptr) {
            merge.GlyphOffset = ImVec2(0, 0);
            atlas->AddFontFromMemoryTTF(const_cast<void*>(g_build.system_font.data),
                                        static_cast<int>(g_build.system_font.size), size, &merge,
                                        g_ranges.data());
        }
    }
    return font;
}

void build_fonts_from(const std::filesystem::path& fonts_folder, float scale) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    g_build = FontBuild{};
    g_build.folder = fonts_folder;
    g_build.scale = scale;
    g_fonts_language = i18n::current_language();
    g_ranges = glyph_ranges_for(g_fonts_language);
    g_build.subset = i18n::cjk_font(g_fonts_language);
    if (const wchar_t* system = system_font_name(g_fonts_language);
        system != nullptr && !g_build.subset.empty()) {
        g_build.system_font = map_font_file((fonts_folder / system).wstring());
    }

    if (add_font_file(L"segoeui.ttf", 17.0f * scale) == nullptr) {
        ImFontConfig config;
        config.SizePixels = 13.0f * scale;
        atlas->AddFontDefault(&config);
    }
    ui::heading_font = add_font_file(L"seguisb.ttf", 20.06f * scale);
    ui::mono_font = add_font_file(L"consola.ttf", 15.0f * scale);

    ui::apply_style();
    ImGui::GetStyle().ScaleAllSizes(scale);
}

void build_fonts(float scale) {
    wchar_t windows[260] = {};
    const UINT length = GetWindowsDirectoryW(windows, 260);
    const std::filesystem::path folder =
        std::filesystem::path(std::wstring(windows, length < 260 ? length : 0)) / L"Fonts";
    build_fonts_from(folder, scale);
}

}  // namespace trevn::manager
