#include "ui/glyph_requests.h"

#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>

namespace trevn::ui {
namespace {

struct GlyphRequests {
    const ImFontAtlas* atlas = nullptr;
    DrawnTextWatch watch = nullptr;
    // Code points noted once: each is asked for at most once until the fonts change.
    std::bitset<0x10000> asked;
    std::vector<ImWchar> waiting;
    // The code points of `waiting`, for a look-up in every text drawn.
    std::bitset<0x10000> awaiting;
    std::vector<ImWchar> extra;
    // Asked for and found in no face: they count against the limit as the extra glyphs do.
    std::size_t missing = 0;
    // Builds taken since the fonts last changed language or scale.
    std::size_t builds = 0;
    std::size_t limit = kMaxExtraGlyphs;
    // The context whose windows are kept back while their glyphs load: the one the program
    // tells which windows were shown (note_windows_shown), none until it does.
    const ImGuiContext* holding = nullptr;
};

// What a window's own storage holds for the keeping back: whether the player saw it drawn since
// it last appeared, the frames it was kept back in a row and the last of them. Keys of their
// own, the same in every window.
const ImGuiID kSeenKey = ImHashStr("trevn-glyphs-seen");
const ImGuiID kHeldKey = ImHashStr("trevn-glyphs-held");
const ImGuiID kHeldAtKey = ImHashStr("trevn-glyphs-held-at");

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

// Calls `each` with every code point of a text beyond ASCII that a glyph may stand for, in the
// library's own decoding, so that it is the code point the library looks up.
template <typename Each>
void for_each_character(const char* begin, const char* end, Each&& each) {
    for (const char* s = begin; s < end;) {
        // Runs of plain ASCII eight bytes at a time, on to the first byte beyond it: a plugin's
        // panel may hold megabytes.
        while (end - s >= 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, s, sizeof eight);
            const std::uint64_t beyond = eight & 0x8080808080808080ULL;
            if (beyond != 0) {
                s += __builtin_ctzll(beyond) / 8;
                break;
            }
            s += 8;
        }
        if (s >= end) break;
        if (static_cast<unsigned char>(*s) < 0x80) {
            ++s;
            continue;
        }
        unsigned int c = 0;
        const auto lead = static_cast<unsigned char>(s[0]);
        if (lead >= 0xC2 && lead <= 0xDF && end - s >= 2 &&
            (static_cast<unsigned char>(s[1]) & 0xC0) == 0x80) {
            // Two bytes, the commonest beyond ASCII (Latin, Greek, Cyrillic letters), always
            // valid: decoded here as the library does.
            c = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(s[1]) & 0x3Fu);
            s += 2;
        } else {
            const int length = ImTextCharFromUtf8(&c, s, end);
            s += length > 0 ? length : 1;
        }
        if (c < 0x20 || c > 0xFFFF) continue;
        each(static_cast<ImWchar>(c));
    }
}

// Whether the characters of a text drawn with this font are noted now: its atlas is the one
// watched, builds are left, and something noted now could be built (with no room left and none
// waiting, nothing is either noted or awaited).
bool notes_for(const GlyphRequests& state, const ImFont* font) {
    if (state.atlas == nullptr || font->ContainerAtlas != state.atlas) return false;
    return builds_left(state) && !(state.waiting.empty() && used(state) >= state.limit);
}

// Notes a character once if its font has no glyph for it. True when it lacks its glyph and a
// build for it is still to come.
bool note_character(GlyphRequests& state, const ImFont* font, ImWchar glyph) {
    if (state.asked.test(glyph)) {
        // Asked for by this text or another: awaited while it waits for its build.
        return state.awaiting.test(glyph) && font->FindGlyphNoFallback(glyph) == nullptr;
    }
    if (font->FindGlyphNoFallback(glyph) != nullptr) return false;
    // Past the limit nothing more is noted; what is noted stays asked for.
    if (used(state) >= state.limit) return false;
    state.asked.set(glyph);
    state.awaiting.set(glyph);
    state.waiting.push_back(glyph);
    return true;
}

// Notes, once each, the code points of a text that its font has no glyph for. True when one of
// them lacks its glyph and a build for it is still to come.
bool note_missing(GlyphRequests& state, const ImFont* font, const char* begin, const char* end) {
    if (!notes_for(state, font)) return false;
    text_looked_over() += static_cast<std::uint64_t>(end - begin);
    bool awaited = false;
    for_each_character(begin, end,
                       [&](ImWchar c) { awaited = note_character(state, font, c) || awaited; });
    return awaited;
}

// Keeps the window being drawn back in this frame when the player has not seen it since it
// appeared: it draws a text whose glyphs the next build brings. A window kept back is laid out
// and draws as always, unseen, so that every text it shows asks for its glyphs; at most
// kMaxHeldFrames frames in a row, after which it shows with what the atlas has.
void hold_unseen_window(const GlyphRequests& state, const ImDrawList* list) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr || context != state.holding || context->CurrentWindow == nullptr ||
        context->CurrentWindow->DrawList != list) {
        return;
    }
    ImGuiWindow* root = context->CurrentWindow->RootWindow;
    // Measured unseen by the library in this frame: nothing to keep back.
    if (root == nullptr || root->HiddenFramesCanSkipItems > 0 ||
        root->HiddenFramesCannotSkipItems > 0) {
        return;
    }
    // Read and written by key: a reference into the storage moves when a key is added.
    ImGuiStorage& storage = root->StateStorage;
    const int frame = context->FrameCount;
    if (storage.GetBool(kSeenKey, false) || storage.GetInt(kHeldAtKey, -1) == frame) return;
    const int held = storage.GetInt(kHeldKey, 0);
    if (held >= kMaxHeldFrames) return;
    storage.SetInt(kHeldKey, held + 1);
    storage.SetInt(kHeldAtKey, frame);
    // Hidden for this frame's rendering only: the library sets the flag anew at the end of the
    // window's Begin, after its title is drawn, and keeps it set for a frame hidden this way.
    root->Hidden = true;
    if (root->HiddenFramesForRenderOnly < 1) root->HiddenFramesForRenderOnly = 1;
}

}  // namespace

void set_extra_glyph_limit(std::size_t limit) {
    GlyphRequests& state = requests();
    state.limit = std::min(limit, kMaxExtraGlyphs);
    if (state.extra.size() > state.limit) state.extra.resize(state.limit);
    const std::size_t held = state.extra.size() + state.missing;
    const std::size_t room = held < state.limit ? state.limit - held : 0;
    if (state.waiting.size() > room) {
        for (std::size_t i = room; i < state.waiting.size(); ++i) {
            state.awaiting.reset(state.waiting[i]);
        }
        state.waiting.resize(room);
    }
}

std::size_t extra_glyph_limit() {
    return requests().limit;
}

void watch_atlas(const ImFontAtlas* atlas) {
    requests().atlas = atlas;
}

bool note_drawn_text(const ImFont* font, const char* begin, const char* end,
                     const ImDrawList* list) {
    GlyphRequests& state = requests();
    if (font == nullptr || begin == nullptr) return false;
    if (end == nullptr) end = begin + std::strlen(begin);
    const bool awaited = note_missing(state, font, begin, end);
    if (awaited && list != nullptr) hold_unseen_window(state, list);
    // After noting and keeping back: a watch sees which of the text's characters now wait for
    // a build, and whether its window shows.
    if (state.watch != nullptr) state.watch(font, begin, end);
    return awaited;
}

bool request_glyphs(const ImFont* font, std::string_view text) {
    if (font == nullptr || text.empty()) return false;
    return note_missing(requests(), font, text.data(), text.data() + text.size());
}

void gather_characters(TextCharacters& characters, std::string_view text) {
    for_each_character(text.data(), text.data() + text.size(), [&](ImWchar c) {
        if (characters.seen.test(c)) return;
        characters.seen.set(c);
        characters.found.push_back(c);
    });
}

bool request_glyphs(const ImFont* font, const std::vector<ImWchar>& characters) {
    GlyphRequests& state = requests();
    if (font == nullptr || !notes_for(state, font)) return false;
    bool awaited = false;
    for (const ImWchar c : characters) awaited = note_character(state, font, c) || awaited;
    return awaited;
}

void note_windows_shown() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr) return;
    requests().holding = context;
    for (ImGuiWindow* window : context->Windows) {
        if (window->RootWindow != window) continue;
        // Drawn unseen (kept back, or measured by the library) it keeps what it had; a window
        // closed, or no longer drawn, is kept back again when it appears anew.
        const bool shown = window->Active && !window->Hidden;
        if (!shown && window->Active) continue;
        ImGuiStorage& storage = window->StateStorage;
        if (storage.GetBool(kSeenKey, false) != shown) storage.SetBool(kSeenKey, shown);
        if (storage.GetInt(kHeldKey, 0) != 0) storage.SetInt(kHeldKey, 0);
    }
}

bool glyphs_requested() {
    const GlyphRequests& state = requests();
    return !state.waiting.empty() && builds_left(state);
}

bool glyph_awaited(ImWchar c) {
    const GlyphRequests& state = requests();
    return builds_left(state) && state.awaiting.test(c);
}

void take_glyph_requests() {
    GlyphRequests& state = requests();
    if (!builds_left(state)) return;
    const std::size_t held = state.extra.size() + state.missing;
    const std::size_t room = held < state.limit ? state.limit - held : 0;
    const std::size_t count = std::min({state.waiting.size(), kGlyphsPerBuild, room});
    if (count == 0) return;
    ++state.builds;
    for (std::size_t i = 0; i < count; ++i) state.awaiting.reset(state.waiting[i]);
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
    state.awaiting.reset();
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

std::uint64_t& text_looked_over() {
    static std::uint64_t bytes = 0;
    return bytes;
}

void reset_glyph_requests() {
    const DrawnTextWatch watch = requests().watch;
    const std::size_t limit = requests().limit;
    requests() = GlyphRequests{};
    requests().watch = watch;
    requests().limit = limit;
}

}  // namespace trevn::ui
