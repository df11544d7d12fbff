/*
 * Draws the small building blocks the pages share on top of Dear ImGui. A draw list paints without
 * moving the cursor or writing to ImGui's log, so code here that paints its own text also reserves
 * its room with a Dummy item and passes it to log_drawn_text. Sizes come from the current font and
 * style on every call and nothing is kept between frames. The drawing helpers need a window
 * already begun, while center_next_dialog prepares the one begun after it.
 */
#include "manager/app/page_widgets.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui_internal.h>

#include "ui/fitted_child.h"
#include "ui/plugins_model.h"
#include "ui/style.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace trevn::manager {

void draw_heading(std::string_view text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (ui::heading_font != nullptr) {
        ImGui::PushFont(ui::heading_font);
        ImGui::TextUnformatted(begin, end);
        ImGui::PopFont();
    } else {
        // This library version has no font sizes of its own: the text is drawn at the size
        // and its room taken as an item.
        ImFont* font = ImGui::GetFont();
        const float size = ImGui::GetFontSize() * 1.18f;
        const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end);
        ImGui::GetWindowDrawList()->AddText(font, size, ImGui::GetCursorScreenPos(),
                                            ImGui::GetColorU32(ImGuiCol_Text), begin, end);
        // AddText left the cursor where it was, so this still reads the position the text was
        // painted at. The Dummy has to come last because it moves the cursor on.
        log_drawn_text(ImGui::GetCursorScreenPos(), text);
        ImGui::Dummy(extent);
    }
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
}

void text_in_font(ImFont* font, std::string_view text, ImU32 colour) {
    if (font == nullptr) font = ImGui::GetFont();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const float size = ImGui::GetFontSize();
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(extent.x, std::max(extent.y, size)));
    log_drawn_text(at, text);
    // The test refers to the Dummy just submitted, so no item may come between them. Text scrolled
    // out of view is not painted, but it has been logged and still takes its room.
    if (ImGui::IsItemVisible())
        ImGui::GetWindowDrawList()->AddText(font, size, at, colour, begin, end);
}

void log_drawn_text(ImVec2 at, std::string_view text) {
    if (!ImGui::GetCurrentContext()->LogEnabled) return;
    ImGui::LogRenderedText(&at, text.data(), text.data() + text.size());
}

bool begin_card(const char* id) {
    const float font = ImGui::GetFontSize();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kCardBackground);
    ImGui::PushStyleColor(ImGuiCol_Border, kLineColour);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        ImVec2(std::round(0.75f * font), std::round(0.6f * font)));
    const bool open = ui::begin_fitted_child(
        id, true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // The pushed values are needed only while the child begins. Popping them here keeps them off
    // the card's content and leaves the caller no style to restore.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    return open;
}

void draw_hint(std::string_view text) {
    const float indent = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
    ImGui::Indent(indent);
    ImGui::PushStyleColor(ImGuiCol_Text, kHintColour);
    ui::wrapped_text(text);
    ImGui::PopStyleColor();
    ImGui::Unindent(indent);
}

void next_in_row(const char* caption) {
    ui::same_line_if_fits(ui::button_width(caption));
}

float align_buttons_right(std::span<const char* const> captions) {
    ImGui::Spacing();
    float row = 0.0f;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        if (i > 0) row += ImGui::GetStyle().ItemSpacing.x;
        row += ui::button_width(captions[i]);
    }
    // With captions 80, 60 and 100 wide and a spacing of 8, the row is 256. In 400 of free width
    // the cursor moves 144 to the right; in 200 the difference is negative and it stays.
    const float free = ImGui::GetContentRegionAvail().x - row;
    if (free > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free);
    return ImGui::GetCursorPosX();
}

void titled_separator(std::string_view title) {
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float x = max.x + ImGui::GetStyle().ItemInnerSpacing.x;
    // The content region is relative to the window, while item rectangles and draw lists use
    // screen coordinates, hence the added window position.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float y = std::round((min.y + max.y) / 2.0f);
    if (right > x) {
        ImGui::GetWindowDrawList()->AddLine(ImVec2(x, y), ImVec2(right, y), kLineColour, 1.0f);
    }
}

void center_next_dialog(float width) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 centre(viewport->Pos.x + viewport->Size.x * 0.5f,
                        viewport->Pos.y + viewport->Size.y * 0.5f);
    // The pivot of one half puts the window's middle, not its corner, on the centre point. The
    // height of 0 below leaves the height to ImGui.
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width * ImGui::GetFontSize(), 0.0f), ImGuiCond_Always);
}

}  // namespace trevn::manager

namespace trevn::ui {

void status_icon(int kind) {
    const float size = ImGui::GetFontSize();
    draw_status_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), size, kind);
    ImGui::Dummy(ImVec2(size, size));
}

}  // namespace trevn::ui
