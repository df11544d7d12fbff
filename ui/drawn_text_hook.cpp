// Every text the UI library draws, its own widgets' and the program's, passes through one of
// the two forms of ImDrawList::AddText. The program is linked with both wrapped (the linker's
// --wrap, set where this library is linked), so that each text's missing glyphs are noted
// before it is drawn. The library is compiled apart, so the calls inside it are wrapped too;
// the short form's own call of the long one is not, and needs not be. A text some of whose
// glyphs the next build of the fonts brings draws its missing characters blank, not as the
// font's fallback glyph: a gap of their width for that frame, never the box.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "ui/glyph_requests.h"

namespace {

// Tells a watcher where the text goes: the list's clip rectangle, narrowed by the caller's.
void note_place(const ImDrawList* list, const ImFont* font, float size, const ImVec2& position,
                const char* begin, const char* end, float wrap_width, const ImVec4* fine_clip) {
    if (!trevn::ui::drawn_text_places_watched() || begin == nullptr) return;
    trevn::ui::DrawnTextPlace place;
    place.font = font != nullptr ? font : list->_Data->Font;
    place.size = size > 0.0f ? size : list->_Data->FontSize;
    place.position = position;
    place.wrap_width = wrap_width;
    // What the list draws under now: a table's column switches it without the stack.
    place.clip = list->_CmdHeader.ClipRect;
    if (fine_clip != nullptr) {
        place.clip = ImVec4(ImMax(place.clip.x, fine_clip->x), ImMax(place.clip.y, fine_clip->y),
                            ImMin(place.clip.z, fine_clip->z), ImMin(place.clip.w, fine_clip->w));
    }
    place.begin = begin;
    place.end = end != nullptr ? end : begin + std::strlen(begin);
    trevn::ui::note_drawn_text_place(place);
}

// While it lives, the font draws the characters it has no glyph for as blank: its fallback
// glyph is replaced by an invisible one of the same advance.
class BlankFallback {
public:
    explicit BlankFallback(const ImFont* font) : font_(const_cast<ImFont*>(font)) {
        if (font_ == nullptr || font_->FallbackGlyph == nullptr) {
            font_ = nullptr;
            return;
        }
        saved_ = font_->FallbackGlyph;
        blank_ = *saved_;
        blank_.Visible = 0;
        font_->FallbackGlyph = &blank_;
    }
    ~BlankFallback() {
        if (font_ != nullptr) font_->FallbackGlyph = saved_;
    }
    BlankFallback(const BlankFallback&) = delete;
    BlankFallback& operator=(const BlankFallback&) = delete;

private:
    ImFont* font_ = nullptr;
    const ImFontGlyph* saved_ = nullptr;
    ImFontGlyph blank_{};
};

}  // namespace

// A member function called with its object first, as the x64 calling convention passes it.
extern "C" {
void __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
    ImDrawList* list, const ImFont* font, float font_size, const ImVec2* pos, ImU32 col,
    const char* text_begin, const char* text_end, float wrap_width,
    const ImVec4* cpu_fine_clip_rect);
void __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* list, const ImVec2* pos, ImU32 col,
                                                     const char* text_begin, const char* text_end);

void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
    ImDrawList* list, const ImFont* font, float font_size, const ImVec2* pos, ImU32 col,
    const char* text_begin, const char* text_end, float wrap_width,
    const ImVec4* cpu_fine_clip_rect) {
    const ImFont* drawn = font != nullptr ? font : list->_Data->Font;
    const bool awaited = trevn::ui::note_drawn_text(drawn, text_begin, text_end, list);
    note_place(list, font, font_size, *pos, text_begin, text_end, wrap_width, cpu_fine_clip_rect);
    const BlankFallback blank(awaited ? drawn : nullptr);
    __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
        list, font, font_size, pos, col, text_begin, text_end, wrap_width, cpu_fine_clip_rect);
}

void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* list, const ImVec2* pos, ImU32 col,
                                                     const char* text_begin, const char* text_end) {
    const bool awaited = trevn::ui::note_drawn_text(list->_Data->Font, text_begin, text_end, list);
    note_place(list, nullptr, 0.0f, *pos, text_begin, text_end, 0.0f, nullptr);
    const BlankFallback blank(awaited ? list->_Data->Font : nullptr);
    __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(list, pos, col, text_begin, text_end);
}
}
