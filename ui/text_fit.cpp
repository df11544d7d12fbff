/*
 * Shortens text to a pixel width with an ellipsis, draws it, and records what was drawn. Each draw
 * goes through the fitting step and then adds its result to one static list, which the query at
 * the end filters by frame number. Drawing needs a current ImGui context and a frame under way.
 */
#include "ui/text_fit.h"

#include <cfloat>

#include "ui/style.h"

namespace trevn::ui {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// Passes the end pointer, so the view needs no NUL; the 0.0f turns wrapping off.
float text_width(const ImFont* font, float size, std::string_view text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

std::vector<DrawnText>& drawn_texts() {
    static std::vector<DrawnText> texts;
    return texts;
}

}  // namespace

float button_width(const char* caption) {
    const std::string_view text(caption);
    // Without "##", find gives npos and substr keeps the whole caption.
    const std::string_view shown = text.substr(0, text.find("##"));
    return ImGui::GetStyle().FramePadding.x * 2.0f +
           ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x;
}

std::string fit_with_ellipsis(const ImFont* font, float size, float space, std::string_view text,
                              bool* cut) {
    const bool too_wide = text_width(font, size, text) > space;
    if (cut != nullptr) *cut = too_wide;
    if (!too_wide) return std::string(text);
    const float ellipsis = text_width(font, size, kEllipsis);
    float used = 0.0f;
    std::size_t kept = 0;
    while (kept < text.size()) {
        std::size_t next = kept + 1;
        // Steps over continuation bytes (10xxxxxx), so a cut never splits a character.
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
            ++next;
        }
        const float width = text_width(font, size, text.substr(kept, next - kept));
        // With space 50, ellipsis 10 and characters 8 wide, five stay (40 + 10 = 50); a sixth
        // would need 58.
        if (used + width + ellipsis > space) break;
        used += width;
        kept = next;
    }
    while (kept > 0 && text[kept - 1] == ' ') --kept;
    std::string shown(text.substr(0, kept));
    // When no character fits, the ellipsis stands alone, even if wider than the space.
    shown += kEllipsis;
    return shown;
}

float draw_text_with_ellipsis(ImDrawList* draw_list, const ImFont* font, ImVec2 position,
                              float right, ImU32 colour, std::string_view text, bool* cut) {
    const float size = ImGui::GetFontSize();
    bool was_cut = false;
    const std::string shown = fit_with_ellipsis(font, size, right - position.x, text, &was_cut);
    if (cut != nullptr) *cut = was_cut;
    draw_list->AddText(font, size, position, colour, shown.data(), shown.data() + shown.size());
    std::vector<DrawnText>& drawn = drawn_texts();
    const int frame = ImGui::GetFrameCount();
    // Entries all share one frame, so checking the first is enough; clearing here keeps the list
    // from growing across frames.
    if (!drawn.empty() && drawn.front().frame != frame) drawn.clear();
    drawn.push_back(DrawnText{frame, shown, position, colour, was_cut});
    return text_width(font, size, shown);
}

void draw_cstring_with_ellipsis(ImDrawList* draw_list, ImVec2 position, ImU32 colour, float right,
                                const char* text, bool* cut) {
    const ImFont* font = heading_font != nullptr ? heading_font : ImGui::GetFont();
    draw_text_with_ellipsis(draw_list, font, position, right, colour, text, cut);
}

std::vector<DrawnText> texts_drawn() {
    std::vector<DrawnText> found;
    for (const DrawnText& text : drawn_texts()) {
        // The list is cleared only on the next draw, so it may still hold an earlier frame's
        // texts.
        if (text.frame == ImGui::GetFrameCount()) found.push_back(text);
    }
    return found;
}

}  // namespace trevn::ui
