// Every text the UI library draws, its own widgets' and the program's, passes through one of
// the two forms of ImDrawList::AddText. The program is linked with both wrapped (the linker's
// --wrap, set where this library is linked), so that each text's missing glyphs are noted
// before it is drawn. The library is compiled apart, so the calls inside it are wrapped too;
// the short form's own call of the long one is not, and needs not be.
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/glyph_requests.h"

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
    trevn::ui::note_drawn_text(font != nullptr ? font : list->_Data->Font, text_begin,
                                    text_end);
    __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
        list, font, font_size, pos, col, text_begin, text_end, wrap_width, cpu_fine_clip_rect);
}

void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* list, const ImVec2* pos, ImU32 col,
                                                     const char* text_begin, const char* text_end) {
    trevn::ui::note_drawn_text(list->_Data->Font, text_begin, text_end);
    __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(list, pos, col, text_begin, text_end);
}
}
