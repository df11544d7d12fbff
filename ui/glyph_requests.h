#pragma once
// Glyphs on demand. The UI library of this build (Dear ImGui 1.86) rasterises only the code
// points it is given ranges for when its atlas is built, and draws its fallback glyph for any
// other. So the window notes each code point a text drew without a glyph (a mod named in
// Cyrillic, a catalog summary in Chinese, a path, a log line, a plugin's own translation) and
// builds the atlas again between frames with those added, from the system's faces and the
// program's own font subsets. Until that build, no such character shows as the fallback box:
// a window the player has not seen yet is kept back (where the program says which windows
// were shown), and a window already seen draws the character blank for that frame. Window
// thread only.
#include <imgui.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>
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
// The most frames in a row a window not seen yet is kept back while its glyphs load: one
// build brings kGlyphsPerBuild of them, so this covers a window that fills the extra glyphs
// in full batches, and a window of a hostile text shows after it all the same.
inline constexpr int kMaxHeldFrames = static_cast<int>(kMaxExtraGlyphs / kGlyphsPerBuild) + 2;

// The most the atlas carries beyond the language's own: kMaxExtraGlyphs unless a program sets
// less (the overlay, whose atlas grows with the square of its scale and must stay a texture
// every device takes). Glyphs past a lower limit are let go.
void set_extra_glyph_limit(std::size_t limit);
std::size_t extra_glyph_limit();

// The fonts of this atlas are the ones watched; texts drawn with the fonts of any other
// atlas are not looked at. The font build sets it.
void watch_atlas(const ImFontAtlas* atlas);

// A text is drawn with a font into a draw list: notes, once each, the code points the font
// has no glyph for. True when one of its characters lacks its glyph and the next builds bring
// it: the text then draws its missing characters blank, never as the fallback glyph; and
// when the draw list is the window's being drawn and the player has not seen that window
// since it appeared, the window is kept back (hidden) in this frame, for at most
// kMaxHeldFrames frames in a row (note_windows_shown turns this on).
bool note_drawn_text(const ImFont* font, const char* begin, const char* end,
                     const ImDrawList* list = nullptr);

// Asks for the glyphs a text will need before it is drawn: a window's texts before its first
// frame, so that the build between frames brings them by the frame it shows in. True when one
// of its characters lacks its glyph and the next builds bring it.
bool request_glyphs(const ImFont* font, std::string_view text);

// The characters of texts beyond ASCII, as the library decodes them, each once in the order
// they first come: what asking for the texts' glyphs needs. Gathered where texts come (a
// plugin's panel rows, as it sends them, on its own thread), so that asking for their glyphs in
// a frame reads none of the texts again, however long they are.
struct TextCharacters {
    std::vector<ImWchar> found;
    std::bitset<0x10000> seen;  // the same, for a look-up
};
// Adds a text's characters (any thread: it touches nothing else).
void gather_characters(TextCharacters& characters, std::string_view text);

// Asks for the glyphs of characters gathered so, as request_glyphs does for a text's.
bool request_glyphs(const ImFont* font, const std::vector<ImWchar>& characters);

// Between frames, before the next begins: the windows drawn visible in the last frame count as
// seen, those not drawn at all are forgotten, and from now on a window of this context not
// seen yet is kept back while the glyphs of its texts load (note_drawn_text).
void note_windows_shown();

// Whether noted code points wait for a build, and builds are left.
bool glyphs_requested();

// Whether a code point is noted and a build for it is still to come: drawn now, it shows blank.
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

// The bytes of text looked over for characters their fonts lack, in the process so far (texts
// drawn and texts asked for): tests count a frame's work by it.
std::uint64_t& text_looked_over();

// Forgets every request and extra glyph (tests).
void reset_glyph_requests();

}  // namespace trevn::ui
