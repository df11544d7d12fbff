#include "manager/window/fonts.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <span>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "ui/i18n/text_tables.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"

namespace trevn::manager {
namespace {

std::mutex g_mapped_lock;
std::vector<MappedFontFile> g_mapped;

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

void add_utf8_characters(const char* text, std::vector<std::uint32_t>& out) {
    const std::wstring wide = wide_from_utf8(text);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            // The atlas holds only the basic multilingual plane.
            ++i;
            continue;
        }
        out.push_back(c);
    }
}

}  // namespace

MappedFontFile map_font_file(const std::wstring& path) {
    const std::lock_guard lock(g_mapped_lock);
    for (const MappedFontFile& entry : g_mapped) {
        if (entry.path == path) return entry;
    }
    MappedFontFile entry{path, nullptr, 0};
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (file && GetFileSizeEx(file.get(), &size) && size.QuadPart >= 1 &&
        size.QuadPart <= 0x7FFFFFFE) {
        const UniqueHandle mapping(
            CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (mapping) {
            // The view outlives both handles and stays until the process ends.
            if (const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0)) {
                entry.data = view;
                entry.size = static_cast<std::uint32_t>(size.QuadPart);
            }
        }
    }
    g_mapped.push_back(entry);
    return entry;
}

std::vector<MappedFontFile> mapped_font_files() {
    const std::lock_guard lock(g_mapped_lock);
    return g_mapped;
}

i18n::Language fonts_language() {
    return g_fonts_language;
}

std::vector<ImWchar> glyph_ranges_for(i18n::Language language) {
    // This library version makes glyphs only for the ranges it is given, so the ranges are
    // the characters the language's texts use (its font subset is made from the same).
    std::vector<std::uint32_t> characters;
    for (std::uint32_t c = 0x20; c <= 0xFF; ++c) characters.push_back(c);
    // General punctuation (dashes, quotes, bullet, the ellipsis that ends a text cut to fit),
    // arrows and the replacement character: the loader's log and plugins' own texts use them
    // in every language.
    for (std::uint32_t c = 0x2010; c <= 0x2027; ++c) characters.push_back(c);
    for (std::uint32_t c = 0x2190; c <= 0x2193; ++c) characters.push_back(c);
    characters.push_back(0xFFFD);
    for (const i18n::TextPair& pair : i18n::texts_of(language)) {
        add_utf8_characters(pair.english, characters);
        add_utf8_characters(pair.translated, characters);
    }
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
    std::vector<ImWchar> ranges;
    for (std::size_t i = 0; i < characters.size();) {
        std::size_t j = i;
        while (j + 1 < characters.size() && characters[j + 1] == characters[j] + 1) ++j;
        if (characters[i] >= 0x20 && characters[j] <= 0xFFFF) {
            ranges.push_back(static_cast<ImWchar>(characters[i]));
            ranges.push_back(static_cast<ImWchar>(characters[j]));
        }
        i = j + 1;
    }
    ranges.push_back(0);
    return ranges;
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
