#pragma once
// Glyphs on demand. The UI library of this build (Dear ImGui 1.86) rasterises only the code
// points it is given ranges for when its atlas is built, and draws its fallback glyph for any
// other. So the window notes each code point a text drew without a glyph (a mod named in
// Cyrillic, a catalog summary in Chinese, a path, a log line, a plugin's own translation) and
// builds the atlas again between frames with those added, from the system's faces and the
// program's own font subsets. Window thread only.
#include <imgui.h>

#include <cstddef>
#include <vector>

namespace trevn::ui {

// What keeps a hostile text (a log full of distinct characters) from stalling the window:
// the code points one rebuild takes, and the most the atlas carries beyond the language's own.
inline constexpr std::size_t kGlyphsPerBuild = 256;
inline constexpr std::size_t kMaxExtraGlyphs = 2048;
// The most builds drawn texts cause between two changes of language or scale: enough to fill
// the extra glyphs in full batches (2048 / 256) and three times as many for characters that
// come a few at a time (every window of the standard plugins in Chinese, opened one by one,
// takes about six). Each build stalls the frame it runs in; past the last, characters the atlas
// lacks draw as the fallback glyph until the fonts change.
inline constexpr std::size_t kMaxGlyphBuilds = 32;

// The most the atlas carries beyond the language's own: kMaxExtraGlyphs unless a program sets
// less (the overlay, whose atlas grows with the square of its scale and must stay a texture
// every device takes). Glyphs past a lower limit are let go.
void set_extra_glyph_limit(std::size_t limit);
std::size_t extra_glyph_limit();

// The fonts of this atlas are the ones watched; texts drawn with the fonts of any other
// atlas are not looked at. The font build sets it.
void watch_atlas(const ImFontAtlas* atlas);

// A text was drawn with a font: notes, once each, the code points the font has no glyph for.
void note_drawn_text(const ImFont* font, const char* begin, const char* end);

// Whether noted code points wait for a build, and builds are left.
bool glyphs_requested();

// Whether a code point is noted and a build for it is still to come.
bool glyph_awaited(ImWchar c);

// Moves up to kGlyphsPerBuild waiting code points into the extra glyphs (never more than the
// limit in all); the next build adds them. Counts one build when it moved any.
void take_glyph_requests();

// The code points the atlas carries beyond the language's own, sorted.
const std::vector<ImWchar>& extra_glyphs();

// After a build: drops the extra code points that no font of the atlas found in any face, so
// they take no room in the atlas; they are not asked for again until the fonts change language
// or scale, and until then they keep their place under the limit: otherwise a text of
// characters no face has (private use, or any after a failed build) would free room for the
// next batch at every build, and build again for as long as it has new ones.
void keep_found_glyphs(const ImFontAtlas& atlas);

// The code points asked for that no face had, since the fonts last changed language or scale.
std::size_t missing_glyph_count();

// The atlas could not be built with the faces for the extra glyphs: a build with the same
// faces fails again, so none is asked for until the fonts change language or scale.
void end_glyph_requests();

// The fonts change language or scale: code points no face had may be found now, and builds
// are counted anew.
void renew_glyph_requests();

// Every text drawn and its font also go to this function while one is set (tests read what
// a frame drew with it).
using DrawnTextWatch = void (*)(const ImFont* font, const char* begin, const char* end);
void watch_drawn_texts(DrawnTextWatch watch);

// Where a text is drawn: its font at its size, where it starts, its wrap width (0: none) and
// the rectangle it is clipped to (the draw list's, narrowed by the one the caller gives).
struct DrawnTextPlace {
    const ImFont* font = nullptr;
    float size = 0.0f;
    ImVec2 position;
    float wrap_width = 0.0f;
    ImVec4 clip;
    const char* begin = nullptr;
    const char* end = nullptr;
};
// Every text drawn also goes to this function with its place while one is set (tests check
// with it that no text runs past the edge that clips it).
using DrawnTextPlaceWatch = void (*)(const DrawnTextPlace& place);
void watch_drawn_text_places(DrawnTextPlaceWatch watch);
// Whether one is set; the drawing hook gives places only then.
bool drawn_text_places_watched();
void note_drawn_text_place(const DrawnTextPlace& place);

// Forgets every request and extra glyph (tests).
void reset_glyph_requests();

}  // namespace trevn::ui
