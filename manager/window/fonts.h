#pragma once
#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/language.h"

namespace trevn::manager {

// A font file mapped for the atlas, which reads glyphs from it for the life of the process.
struct MappedFontFile {
    std::wstring path;
    const void* data = nullptr;  // null when the file could not be mapped
    std::uint32_t size = 0;
};

// Maps a font file read-only, once per process; the same view on every later call.
MappedFontFile map_font_file(const std::wstring& path);

// Every file mapped (or tried) so far.
std::vector<MappedFontFile> mapped_font_files();

// Builds the body, heading and monospace fonts of the current UI language at a scale from
// the Windows Fonts folder, with the extra glyphs texts asked for (glyph_requests.h), builds
// the atlas, then applies the style at that scale.
void build_fonts(float scale);
void build_fonts_from(const std::filesystem::path& fonts_folder, float scale);

// A font of the Fonts folder at a pixel size, with the language's script merged into it (its
// bold faces first for a heading) and the faces of every script for the extra glyphs; null
// when the file cannot be loaded. Works inside a font build.
ImFont* add_font_file(const wchar_t* name, float size, bool heading = false);

// The language the current fonts were built for.
i18n::Language fonts_language();

// The characters the fonts of a language hold: Latin-1, punctuation, every character of its
// texts and the extra ones given.
std::vector<ImWchar> glyph_ranges_for(i18n::Language language,
                                      const std::vector<ImWchar>& extra = {});

}  // namespace trevn::manager
