#pragma once
// The overlay's fonts: the regular and semibold faces of the Windows Fonts folder at the
// `scale` setting, with the player's script merged from the font subset the DLL carries and
// the system's own face of that script, the library's own font when the faces are missing,
// and glyphs on demand: the characters drawn texts lacked (a mod named in Chinese, a plugin's
// Korean row), taken from the system's Chinese, Japanese and Korean faces and the DLL's
// subsets, a bounded number at a time (ui/glyph_requests.h).
#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/formats/language.h"

struct TrevnOverlayPanel;

namespace overlay {

// The Fonts folder of Windows; empty when Windows does not name its folder.
std::filesystem::path windows_fonts_folder();

// Where the faces of a build come from.
struct FontFiles {
    std::filesystem::path folder;
    const wchar_t* regular = L"segoeui.ttf";
    const wchar_t* semibold = L"seguisb.ttf";
};

// What the last font build made, for the log and the frame benchmark.
struct FontBuildFacts {
    double ms = 0.0;
    std::size_t extra_glyphs = 0;  // glyphs beyond the language's own, asked for by texts
    int atlas_width = 0;
    int atlas_height = 0;
};

// Clears the atlas and builds the fonts of a language at a scale: the regular face at
// 17 * scale pixels, the semibold heading face (trevn::ui::heading_font) at 1.18 times that
// with the script's bold faces first, or the library's font at 13 * scale pixels without a
// heading face; each with the extra glyphs texts asked for. Logs how long it took.
void build_fonts(const FontFiles& files, double scale, trevn::i18n::Language language);

// Between frames: notes the windows the last frame showed (a window not seen yet is kept back
// while the glyphs of its texts load, ui/glyph_requests.h); when drawn texts asked for glyphs
// the atlas lacks, builds the fonts of the last build again with the next batch of them. True
// when it built; the font texture must then be made again.
bool build_requested_glyphs();

// Before a plugin's panel window appears (its first frame, or its first since it was closed),
// or shows new rows, inside the frame: asks for the glyphs its title and rows need that the
// font lacks (a plugin's own texts come in any script), so that the build before the next frame
// brings them. A new window is kept back until they are there. True when some of them are still
// to come. Its rows' characters were gathered when they came: no row's text is read.
bool request_panel_glyphs(const TrevnOverlayPanel& panel);

// The facts of the last build.
const FontBuildFacts& last_font_build();

// The system fonts tried for other scripts' characters, in the order a language prefers
// them: indices into msyh.ttc, msjh.ttc, YuGothR.ttc, malgun.ttf.
std::array<int, 4> cjk_font_order(trevn::i18n::Language language);

// Lets go of font data the atlas does not own before it is cleared.
void release_mapped_font_data();

}  // namespace overlay
