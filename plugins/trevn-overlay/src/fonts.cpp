#include "fonts.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "overlay_state.h"
#include "panel_registry.h"
#include "ui/font_files.h"
#include "ui/glyph_requests.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"
#include "ui_state.h"

namespace overlay {
namespace {

using trevn::i18n::Language;

constexpr Language kCjkLanguages[4] = {Language::chinese_simplified, Language::chinese_traditional,
                                       Language::japanese, Language::korean};
constexpr const wchar_t* kCjkFontFiles[4] = {L"msyh.ttc", L"msjh.ttc", L"YuGothR.ttc",
                                             L"malgun.ttf"};
constexpr const wchar_t* kCjkBoldFontFiles[4] = {L"msyhbd.ttc", L"msjhbd.ttc", L"YuGothB.ttc",
                                                 L"malgunbd.ttf"};
// The glyphs texts may add to the atlas at scale 1, beyond the language's own.
constexpr std::size_t kExtraGlyphsAtScaleOne = 2048;
// A longer path is not a font file of Windows' own folder.
constexpr std::size_t kMaxFontPathBytes = 780;

// A face merged into each font: a font subset the DLL carries, or a system font mapped.
struct MergedFace {
    const void* data = nullptr;
    std::uint32_t size = 0;
    bool subset = false;  // drawn 1.12 times as large and one scaled pixel lower
};

// What the current font build is made of.
struct FontBuild {
    FontFiles files;
    float scale = 1.0f;
    Language language = Language::english;
    // The language's own faces, in the order they are merged: for headings (bold first) and
    // for text.
    std::vector<MergedFace> script_bold;
    std::vector<MergedFace> script;
    // Faces of every script for the extra glyphs texts asked for.
    std::vector<MergedFace> fallback;
};
FontBuild g_build;
FontBuildFacts g_facts;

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

// Whether the bytes begin as a font file or collection does: the atlas fails as a whole on a
// face it cannot read.
bool looks_like_font(const void* data, std::uint32_t size) {
    if (data == nullptr || size < 12) return false;
    const std::string_view tag(static_cast<const char*>(data), 4);
    return tag == std::string_view("\0\1\0\0", 4) || tag == "OTTO" || tag == "true" ||
           tag == "ttcf";
}

void add_subset(std::vector<MergedFace>& faces, std::span<const std::uint8_t> subset) {
    const auto size = static_cast<std::uint32_t>(subset.size());
    if (looks_like_font(subset.data(), size)) faces.push_back({subset.data(), size, true});
}

void add_system_font(std::vector<MergedFace>& faces, const wchar_t* name) {
    if (g_build.files.folder.empty()) return;
    const trevn::ui::MappedFontFile file =
        trevn::ui::map_font_file((g_build.files.folder / name).wstring());
    if (looks_like_font(file.data, file.size)) faces.push_back({file.data, file.size, false});
}

int cjk_index(Language language) {
    const auto* found = std::find(std::begin(kCjkLanguages), std::end(kCjkLanguages), language);
    return found != std::end(kCjkLanguages) ? static_cast<int>(found - std::begin(kCjkLanguages))
                                            : -1;
}

// In a merged font the earlier face wins for a character both have; a face merged before
// (given in `skip`) is not merged again.
// `size` is the font's: its own FontSize is set only when the atlas is built.
void merge_faces(ImFont* font, float size, const std::vector<MergedFace>& faces,
                 const ImWchar* ranges, const std::vector<MergedFace>& skip = {}) {
    for (const MergedFace& face : faces) {
        const auto same = [&](const MergedFace& other) { return other.data == face.data; };
        if (std::any_of(skip.begin(), skip.end(), same)) continue;
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.DstFont = font;
        merge.PixelSnapH = true;
        merge.OversampleH = 1;
        merge.GlyphOffset = ImVec2(0.0f, face.subset ? g_build.scale : 0.0f);
        add_borrowed_font(face.data, face.size, face.subset ? size * 1.12f : size, merge, ranges);
    }
}

// Names of mods and plugins, and plugins' own texts, come in any European script whatever
// the player's language: Latin Extended, Greek and Cyrillic, which Windows' UI font carries.
std::vector<ImWchar> european_scripts() {
    std::vector<ImWchar> characters;
    for (ImWchar c = 0x0100; c <= 0x024F; ++c) characters.push_back(c);
    for (ImWchar c = 0x0370; c <= 0x03FF; ++c) characters.push_back(c);
    for (ImWchar c = 0x0400; c <= 0x04FF; ++c) characters.push_back(c);
    return characters;
}

// A face of the folder at a pixel size with the language's faces merged in (its bold ones
// first for a heading) and the faces of every script for the extra glyphs; null when the file
// is missing or its path is too long.
ImFont* add_face(const wchar_t* file_name, float size, bool heading) {
    const std::filesystem::path file = g_build.files.folder / file_name;
    const std::string path = trevn::utf8_from_wide(file.wstring());
    std::error_code error;
    if (g_build.files.folder.empty() || path.size() > kMaxFontPathBytes ||
        !std::filesystem::is_regular_file(file, error)) {
        return nullptr;
    }
    UiState& ui = ui_state();
    ImFontConfig config;
    config.OversampleH = 2;
    ImFont* font = ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), size, &config,
                                                            ui.glyph_ranges.data());
    if (font == nullptr) return nullptr;
    if (heading) merge_faces(font, size, g_build.script_bold, ui.glyph_ranges.data());
    merge_faces(font, size, g_build.script, ui.glyph_ranges.data());
    if (!trevn::ui::extra_glyphs().empty()) {
        merge_faces(font, size, g_build.fallback, ui.extra_ranges.data(), g_build.script);
    }
    return font;
}

// The faces of a build: the language's own script, and when texts asked for extra glyphs the
// system's face of each script (the language's own first, as Windows links them) and then the
// DLL's subsets, which hold the characters of every language's texts.
void gather_faces(bool with_fallback) {
    const int own = cjk_index(g_build.language);
    if (own >= 0) {
        add_subset(g_build.script_bold, trevn::i18n::cjk_bold_font(g_build.language));
        add_system_font(g_build.script_bold, kCjkBoldFontFiles[own]);
        add_subset(g_build.script, trevn::i18n::cjk_font(g_build.language));
        add_system_font(g_build.script, kCjkFontFiles[own]);
    }
    if (!with_fallback) return;
    const std::array<int, 4> order = cjk_font_order(g_build.language);
    for (const int index : order) add_system_font(g_build.fallback, kCjkFontFiles[index]);
    for (const int index : order) {
        add_subset(g_build.fallback, trevn::i18n::cjk_font(kCjkLanguages[index]));
    }
}

// The characters texts asked for that no face has: the first few named, once per build.
void log_missing_glyphs(const std::vector<ImWchar>& asked, const std::vector<ImWchar>& found) {
    std::string named;
    std::size_t missing = 0;
    for (const ImWchar c : asked) {
        if (std::binary_search(found.begin(), found.end(), c)) continue;
        if (++missing <= 8) {
            char code[12];
            std::snprintf(code, sizeof code, " U+%04X", static_cast<unsigned>(c));
            named += code;
        }
    }
    if (missing == 0) return;
    log_warning("no font has a glyph for {} character(s) texts drew:{}{}", missing, named,
                missing > 8 ? " ..." : "");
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

void build_fonts(const FontFiles& files, double scale, Language language) {
    UiState& ui = ui_state();
    clear_atlas();
    const auto start = std::chrono::steady_clock::now();
    g_build = FontBuild{};
    g_build.files = files;
    g_build.scale = static_cast<float>(scale);
    g_build.language = language;
    // A glyph's room in the atlas grows with the square of the scale: fewer extra glyphs at a
    // larger scale keep the texture within what every Direct3D 9 device takes.
    trevn::ui::set_extra_glyph_limit(static_cast<std::size_t>(
        static_cast<double>(kExtraGlyphsAtScaleOne) / std::max(1.0, scale * scale)));
    const std::vector<ImWchar>& extra = trevn::ui::extra_glyphs();
    std::vector<ImWchar> characters = european_scripts();
    characters.insert(characters.end(), extra.begin(), extra.end());
    ui.glyph_ranges = trevn::ui::glyph_ranges_for(language, characters);
    ui.extra_ranges = trevn::ui::ranges_of(std::vector<std::uint32_t>(extra.begin(), extra.end()));
    gather_faces(!extra.empty());

    const float size = static_cast<float>(scale * 17.0);
    if (add_face(files.regular, size, false) != nullptr) {
        trevn::ui::heading_font = add_face(files.semibold, size * 1.18f, true);
    } else {
        add_builtin_font(scale);
    }
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const bool built = atlas->Build();
    if (!built) {
        log_warning("the fonts in {} cannot be read; the overlay uses its own font",
                    trevn::utf8_from_wide(files.folder.wstring()));
        clear_atlas();
        add_builtin_font(scale);
        atlas->Build();
    }
    // Characters no face has are not asked for again until the language or scale changes;
    // they draw as the fallback glyph, which the log says.
    const std::vector<ImWchar> asked = trevn::ui::extra_glyphs();
    trevn::ui::keep_found_glyphs(*atlas);
    trevn::ui::watch_atlas(atlas);
    log_missing_glyphs(asked, trevn::ui::extra_glyphs());
    // The same faces would fail again at every build the texts ask for, each one a stall of
    // the game's frame.
    if (!built) trevn::ui::end_glyph_requests();

    g_facts.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    g_facts.extra_glyphs = trevn::ui::extra_glyphs().size();
    g_facts.atlas_width = atlas->TexWidth;
    g_facts.atlas_height = atlas->TexHeight;
    char line[160];
    std::snprintf(line, sizeof line,
                  "fonts for %s at scale %.2f loaded in %.1f ms (%zu glyphs asked for by texts, "
                  "atlas %dx%d)",
                  trevn::i18n::language_code(language), scale, g_facts.ms, g_facts.extra_glyphs,
                  g_facts.atlas_width, g_facts.atlas_height);
    log_info("{}", line);
}

bool build_requested_glyphs() {
    // What the last frame showed: a window the player has not seen yet is kept back while
    // the glyphs of its texts load.
    trevn::ui::note_windows_shown();
    if (!trevn::ui::glyphs_requested()) return false;
    trevn::ui::take_glyph_requests();
    build_fonts(FontFiles(g_build.files), g_build.scale, g_build.language);
    return true;
}

bool request_panel_glyphs(const TrevnOverlayPanel& panel) {
    const ImFont* font = ImGui::GetFont();
    const bool title = trevn::ui::request_glyphs(font, panel.title);
    return trevn::ui::request_glyphs(font, panel.sent->characters) || title;
}

const FontBuildFacts& last_font_build() {
    return g_facts;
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

}  // namespace overlay
