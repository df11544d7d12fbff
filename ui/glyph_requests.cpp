#include "ui/glyph_requests.h"

#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cstring>

namespace trevn::ui {
namespace {

struct GlyphRequests {
    const ImFontAtlas* atlas = nullptr;
    DrawnTextWatch watch = nullptr;
    // Code points noted once: each is asked for at most once until the fonts change.
    std::bitset<0x10000> asked;
    std::vector<ImWchar> waiting;
    std::vector<ImWchar> extra;
    // Asked for and found in no face: they count against the limit as the extra glyphs do.
    std::size_t missing = 0;
    // Builds taken since the fonts last changed language or scale.
    std::size_t builds = 0;
    std::size_t limit = kMaxExtraGlyphs;
};

DrawnTextPlaceWatch g_place_watch = nullptr;

GlyphRequests& requests() {
    static GlyphRequests state;
    return state;
}

// What counts against the limit: what waits, what the atlas carries, and what no face had.
std::size_t used(const GlyphRequests& state) {
    return state.waiting.size() + state.extra.size() + state.missing;
}

bool builds_left(const GlyphRequests& state) {
    return state.builds < kMaxGlyphBuilds;
}

bool any_font_has(const ImFontAtlas& atlas, ImWchar c) {
    for (const ImFont* font : atlas.Fonts) {
        if (font->FindGlyphNoFallback(c) != nullptr) return true;
    }
    return false;
}

// Notes, once each, the code points of a text that its font has no glyph for.
void note_missing(GlyphRequests& state, const ImFont* font, const char* begin, const char* end) {
    if (state.atlas == nullptr || font->ContainerAtlas != state.atlas) return;
    // Nothing noted now would be built, or fit.
    if (!builds_left(state) || used(state) >= state.limit) return;
    for (const char* s = begin; s < end;) {
        if (static_cast<unsigned char>(*s) < 0x80) {
            ++s;
            continue;
        }
        // The library's own decoding, so that the code point is the one it looks up.
        unsigned int c = 0;
        const int length = ImTextCharFromUtf8(&c, s, end);
        s += length > 0 ? length : 1;
        if (c < 0x20 || c > 0xFFFF || state.asked.test(c)) continue;
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) continue;
        // Past the limit nothing more is noted; what is noted stays asked for.
        if (used(state) >= state.limit) return;
        state.asked.set(c);
        state.waiting.push_back(static_cast<ImWchar>(c));
    }
}

}  // namespace

void set_extra_glyph_limit(std::size_t limit) {
    GlyphRequests& state = requests();
    state.limit = std::min(limit, kMaxExtraGlyphs);
    if (state.extra.size() > state.limit) state.extra.resize(state.limit);
    const std::size_t held = state.extra.size() + state.missing;
    const std::size_t room = held < state.limit ? state.limit - held : 0;
    if (state.waiting.size() > room) state.waiting.resize(room);
}

std::size_t extra_glyph_limit() {
    return requests().limit;
}

void watch_atlas(const ImFontAtlas* atlas) {
    requests().atlas = atlas;
}

void note_drawn_text(const ImFont* font, const char* begin, const char* end) {
    GlyphRequests& state = requests();
    if (font == nullptr || begin == nullptr) return;
    if (end == nullptr) end = begin + std::strlen(begin);
    note_missing(state, font, begin, end);
    // After noting: a watch sees which of the text's characters now wait for a build.
    if (state.watch != nullptr) state.watch(font, begin, end);
}

bool glyphs_requested() {
    const GlyphRequests& state = requests();
    return !state.waiting.empty() && builds_left(state);
}

bool glyph_awaited(ImWchar c) {
    const GlyphRequests& state = requests();
    return builds_left(state) &&
           std::find(state.waiting.begin(), state.waiting.end(), c) != state.waiting.end();
}

void take_glyph_requests() {
    GlyphRequests& state = requests();
    if (!builds_left(state)) return;
    const std::size_t held = state.extra.size() + state.missing;
    const std::size_t room = held < state.limit ? state.limit - held : 0;
    const std::size_t count = std::min({state.waiting.size(), kGlyphsPerBuild, room});
    if (count == 0) return;
    ++state.builds;
    state.extra.insert(state.extra.end(), state.waiting.begin(), state.waiting.begin() + count);
    state.waiting.erase(state.waiting.begin(), state.waiting.begin() + count);
    std::sort(state.extra.begin(), state.extra.end());
    state.extra.erase(std::unique(state.extra.begin(), state.extra.end()), state.extra.end());
}

const std::vector<ImWchar>& extra_glyphs() {
    return requests().extra;
}

void keep_found_glyphs(const ImFontAtlas& atlas) {
    GlyphRequests& state = requests();
    std::vector<ImWchar>& extra = state.extra;
    const auto found_in_none = std::remove_if(extra.begin(), extra.end(),
                                              [&](ImWchar c) { return !any_font_has(atlas, c); });
    state.missing += static_cast<std::size_t>(extra.end() - found_in_none);
    extra.erase(found_in_none, extra.end());
}

std::size_t missing_glyph_count() {
    return requests().missing;
}

void end_glyph_requests() {
    GlyphRequests& state = requests();
    state.builds = kMaxGlyphBuilds;
    state.missing += state.waiting.size();
    state.waiting.clear();
}

void renew_glyph_requests() {
    GlyphRequests& state = requests();
    state.asked.reset();
    for (const ImWchar c : state.extra) state.asked.set(c);
    for (const ImWchar c : state.waiting) state.asked.set(c);
    state.missing = 0;
    state.builds = 0;
}

void watch_drawn_texts(DrawnTextWatch watch) {
    requests().watch = watch;
}

void watch_drawn_text_places(DrawnTextPlaceWatch watch) {
    g_place_watch = watch;
}

bool drawn_text_places_watched() {
    return g_place_watch != nullptr;
}

void note_drawn_text_place(const DrawnTextPlace& place) {
    if (g_place_watch != nullptr) g_place_watch(place);
}

void reset_glyph_requests() {
    const DrawnTextWatch watch = requests().watch;
    const std::size_t limit = requests().limit;
    requests() = GlyphRequests{};
    requests().watch = watch;
    requests().limit = limit;
}

}  // namespace trevn::ui
