#pragma once
#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/language.h"
#include "ui/font_files.h"

namespace trevn::manager {

// The font files and glyph ranges the overlay shares.
using ui::glyph_ranges_for;
using ui::map_font_file;
using ui::mapped_font_files;
using ui::MappedFontFile;
using ui::ranges_of;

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

}  // namespace trevn::manager
