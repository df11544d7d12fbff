#pragma once
// Font files and glyph ranges for the UI library's atlas, shared by the manager and the
// overlay.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/language.h"

namespace trevn::ui {

// A font file mapped for the atlas, which reads glyphs from it for the life of the process.
struct MappedFontFile {
    std::wstring path;
    const void* data = nullptr;  // null when the file could not be mapped
    std::uint32_t size = 0;
};

// Maps a font file read-only, once per process: every later call for the path answers the
// same view, or nothing again when the first try failed. Files of 0 bytes or 2 GB and more
// are not mapped.
MappedFontFile map_font_file(const std::wstring& path);

// Every file mapped (or tried) so far.
std::vector<MappedFontFile> mapped_font_files();

// The characters the fonts of a language hold: Latin-1, general punctuation, arrows, the
// replacement character, every character of the language's texts and the extra ones given.
std::vector<ImWchar> glyph_ranges_for(i18n::Language language,
                                      const std::vector<ImWchar>& extra = {});

// Sorted code points as the atlas takes them: pairs of first and last, then 0.
std::vector<ImWchar> ranges_of(const std::vector<std::uint32_t>& characters);

}  // namespace trevn::ui
