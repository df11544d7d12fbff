#include "manager/window/fonts.h"

#include <windows.h>

#include <algorithm>
#include <span>
#include <string_view>

#include "core/base/text.h"
#include "ui/glyph_requests.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"

namespace trevn::manager {
namespace {

// A face merged into each font: a font subset the program carries, or a system font mapped.
struct MergedFace {
    const void* data = nullptr;
    std::uint32_t size = 0;
    bool subset = false;  // drawn 1.12 times as large and one scaled pixel lower
};

// The context of one font build.
struct FontBuild {
    std::filesystem::path folder;
    float scale = 1.0f;
    // The language's own faces, in the order they are merged: for text and for headings.
    std::vector<MergedFace> script;
    std::vector<MergedFace> script_bold;
    // Faces of every script for the extra glyphs texts asked for.
    std::vector<MergedFace> fallback;
};
FontBuild g_build;
i18n::Language g_fonts_language = i18n::Language::english;
// The atlas reads the ranges when it is built: the language's own characters with the extra
// glyphs, and the extra glyphs alone.
std::vector<ImWchar> g_ranges;
std::vector<ImWchar> g_extra_ranges;

constexpr i18n::Language kScripts[] = {i18n::Language::japanese, i18n::Language::chinese_simplified,
                                       i18n::Language::chinese_traditional, i18n::Language::korean};

const wchar_t* system_font_name(i18n::Language language, bool bold) {
    switch (language) {
        case i18n::Language::chinese_simplified:
            return bold ? L"msyhbd.ttc" : L"msyh.ttc";
        case i18n::Language::chinese_traditional:
            return bold ? L"msjhbd.ttc" : L"msjh.ttc";
        case i18n::Language::japanese:
            return bold ? L"YuGothB.ttc" : L"YuGothR.ttc";
        case i18n::Language::korean:
            return bold ? L"malgunbd.ttf" : L"malgun.ttf";
        default:
            return nullptr;
    }
}

// Whether the bytes begin as a font file or collection does: the atlas fails as a whole on a
// face it cannot read.
bool looks_like_font(const void* data, std::uint32_t size) {
    if (data == nullptr || size < 12) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::string_view tag(reinterpret_cast<const char*>(bytes), 4);
    return tag == std::string_view("\0\1\0\0", 4) || tag == "OTTO" || tag == "true" ||
           tag == "ttcf";
}

void add_subset(std::vector<MergedFace>& faces, std::span<const std::uint8_t> subset) {
    const auto size = static_cast<std::uint32_t>(subset.size());
    if (looks_like_font(subset.data(), size)) faces.push_back({subset.data(), size, true});
}

void add_system_font(std::vector<MergedFace>& faces, i18n::Language language, bool bold) {
    const wchar_t* name = system_font_name(language, bold);
    if (name == nullptr) return;
    const MappedFontFile file = map_font_file((g_build.folder / name).wstring());
    if (looks_like_font(file.data, file.size)) faces.push_back({file.data, file.size, false});
}

// A no-break space the face lacks is drawn as the thin or the plain space, never as the
// fallback glyph: French texts put narrow ones before their punctuation.
void keep_spaces_unbroken(ImFont& font) {
    for (const ImWchar space : {ImWchar(0x00A0), ImWchar(0x202F)}) {
        if (font.FindGlyphNoFallback(space) != nullptr) continue;
        const ImWchar stand_in = font.FindGlyphNoFallback(0x2009) != nullptr ? 0x2009 : ' ';
        if (font.FindGlyphNoFallback(stand_in) != nullptr) font.AddRemapChar(space, stand_in);
    }
}

void merge_faces(ImFontAtlas* atlas, const std::vector<MergedFace>& faces, float size,
                 const ImWchar* ranges, const std::vector<MergedFace>& merged_before = {}) {
    for (const MergedFace& face : faces) {
        const auto same = [&](const MergedFace& other) { return other.data == face.data; };
        if (std::any_of(merged_before.begin(), merged_before.end(), same)) continue;
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.PixelSnapH = true;
        merge.OversampleH = 1;
        merge.GlyphOffset = ImVec2(0, face.subset ? g_build.scale : 0.0f);
        // This library version copies font data it does not own when it is added (megabytes
        // for each system font, in each font, at every build). It is told it owns the bytes,
        // then that it does not: it reads them in place and never frees them. The atlas only
        // reads them; its interface takes them as writable.
        merge.FontDataOwnedByAtlas = true;
        atlas->AddFontFromMemoryTTF(const_cast<void*>(face.data), static_cast<int>(face.size),
                                    face.subset ? size * 1.12f : size, &merge, ranges);
        atlas->ConfigData.back().FontDataOwnedByAtlas = false;
    }
}

}  // namespace

i18n::Language fonts_language() {
    return g_fonts_language;
}

ImFont* add_font_file(const wchar_t* name, float size, bool heading) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const std::filesystem::path path = g_build.folder / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    ImFontConfig config;
    config.OversampleH = 2;
    ImFont* font = atlas->AddFontFromFileTTF(utf8_from_wide(path.wstring()).c_str(), size, &config,
                                             g_ranges.data());
    if (font == nullptr) return nullptr;
    // In a merged font the earlier face wins for a character both have: the language's own
    // subset draws what it covers, its system font the rest (a heading takes the bold faces
    // first); then the faces of every script give the extra glyphs.
    if (heading) merge_faces(atlas, g_build.script_bold, size, g_ranges.data());
    merge_faces(atlas, g_build.script, size, g_ranges.data());
    if (!ui::extra_glyphs().empty()) {
        merge_faces(atlas, g_build.fallback, size, g_extra_ranges.data(), g_build.script);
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
    const std::vector<ImWchar>& extra = ui::extra_glyphs();
    g_ranges = glyph_ranges_for(g_fonts_language, extra);
    g_extra_ranges = ranges_of(std::vector<std::uint32_t>(extra.begin(), extra.end()));

    const std::span<const std::uint8_t> subset = i18n::cjk_font(g_fonts_language);
    if (!subset.empty()) {
        add_subset(g_build.script_bold, i18n::cjk_bold_font(g_fonts_language));
        add_system_font(g_build.script_bold, g_fonts_language, true);
        add_subset(g_build.script, subset);
        add_system_font(g_build.script, g_fonts_language, false);
    }
    if (!extra.empty()) {
        // The system's faces first, as Windows links them behind its own UI font, then the
        // program's subsets, which hold the characters of its texts and of its catalog; the
        // language's own script leads.
        std::vector<i18n::Language> scripts(std::begin(kScripts), std::end(kScripts));
        std::stable_partition(scripts.begin(), scripts.end(),
                              [](i18n::Language l) { return l == g_fonts_language; });
        for (const i18n::Language language : scripts) {
            add_system_font(g_build.fallback, language, false);
        }
        for (const i18n::Language language : scripts) {
            add_subset(g_build.fallback, i18n::cjk_font(language));
        }
    }

    if (add_font_file(L"segoeui.ttf", 17.0f * scale) == nullptr) {
        ImFontConfig config;
        config.SizePixels = 13.0f * scale;
        atlas->AddFontDefault(&config);
    }
    ui::heading_font = add_font_file(L"seguisb.ttf", 20.06f * scale, true);
    ui::mono_font = add_font_file(L"consola.ttf", 15.0f * scale);

    atlas->Build();
    ui::keep_found_glyphs(*atlas);
    for (ImFont* font : atlas->Fonts) keep_spaces_unbroken(*font);
    ui::watch_atlas(atlas);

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
