#pragma once
// The overlay's fonts: the regular and semibold faces of the Windows Fonts folder at the
// `scale` setting, with the player's script merged from the font subset the DLL carries, the
// library's own font when the faces are missing, and the system Chinese, Japanese and Korean
// fonts merged in once plugin texts need them.
#include <imgui.h>

#include <array>
#include <filesystem>

#include "core/formats/language.h"

namespace overlay {

// The Fonts folder of Windows; empty when Windows does not name its folder.
std::filesystem::path windows_fonts_folder();

// Where the faces of a build come from.
struct FontFiles {
    std::filesystem::path folder;
    const wchar_t* regular = L"segoeui.ttf";
    const wchar_t* semibold = L"seguisb.ttf";
};

// Clears the atlas and builds the fonts of a language at a scale: the regular face at
// 17 * scale pixels, the semibold heading face (trevn::ui::heading_font) at 1.18 times that,
// or the library's font at 13 * scale pixels without a heading face. Logs how long it took.
void build_fonts(const FontFiles& files, double scale, trevn::i18n::Language language);

// A face of the folder at a pixel size with the language's subset merged in; null when the
// file is missing or its path is too long.
ImFont* load_system_font(const std::filesystem::path& folder, const wchar_t* file_name, float size);

// The system fonts tried for plugin texts, in the order a language prefers them: indices
// into msyh.ttc, msjh.ttc, YuGothR.ttc, malgun.ttf.
std::array<int, 4> cjk_font_order(trevn::i18n::Language language);

// Once after each font build, when a plugin panel or a loader text needs CJK glyphs: merges
// the system CJK fonts of the folder into every face, then rebuilds the atlas and drops the
// Direct3D 9 objects so the font texture is made again. The library's atlas does not grow
// by itself.
void merge_plugin_cjk_fonts(const std::filesystem::path& folder);

// Lets go of font data the atlas does not own before it is cleared.
void release_mapped_font_data();

}  // namespace overlay
