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
    std::size_t limit = kMaxExtraGlyphs;
};

DrawnTextPlaceWatch g_place_watch = nullptr;

GlyphRequests& requests() {
    static GlyphRequests state;
    return state;
}

bool any_font_has(const ImFontAtlas& atlas, ImWchar c) {
    for (const ImFont* font : atlas.Fonts) {
        if (font->FindGlyphNoFallback(c) != nullptr) return true;
    }
    return false;
}

}  // namespace

void set_extra_glyph_limit(std::size_t limit) {
    GlyphRequests& state = requests();
    state.limit = std::min(limit, kMaxExtraGlyphs);
    if (state.extra.size() > state.limit) state.extra.resize(state.limit);
    const std::size_t room = state.limit - state.extra.size();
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
    if (state.watch != nullptr) state.watch(font, begin, end);
    if (state.atlas == nullptr || font->ContainerAtlas != state.atlas) return;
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
        if (state.waiting.size() + state.extra.size() >= state.limit) return;
        state.asked.set(c);
        state.waiting.push_back(static_cast<ImWchar>(c));
    }
}

bool glyphs_requested() {
    return !requests().waiting.empty();
}

void take_glyph_requests() {
    GlyphRequests& state = requests();
    const std::size_t room =
        state.extra.size() < state.limit ? state.limit - state.extra.size() : 0;
    const std::size_t count = std::min({state.waiting.size(), kGlyphsPerBuild, room});
    state.extra.insert(state.extra.end(), state.waiting.begin(), state.waiting.begin() + count);
    state.waiting.erase(state.waiting.begin(), state.waiting.begin() + count);
    std::sort(state.extra.begin(), state.extra.end());
    state.extra.erase(std::unique(state.extra.begin(), state.extra.end()), state.extra.end());
}

const std::vector<ImWchar>& extra_glyphs() {
    return requests().extra;
}

void keep_found_glyphs(const ImFontAtlas& atlas) {
    std::vector<ImWchar>& extra = requests().extra;
    extra.erase(std::remove_if(extra.begin(), extra.end(),
                               [&](ImWchar c) { return !any_font_has(atlas, c); }),
                extra.end());
}

void renew_glyph_requests() {
    GlyphRequests& state = requests();
    state.asked.reset();
    for (const ImWchar c : state.extra) state.asked.set(c);
    for (const ImWchar c : state.waiting) state.asked.set(c);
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
