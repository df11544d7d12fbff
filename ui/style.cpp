#include "ui/style.h"

#include <cstdint>

namespace trevn::ui {
namespace {

constexpr int kNone = -1;

struct ColourEntry {
    int slot;  // the library's colour slot, kNone where this library version has no such slot
    std::uint8_t r, g, b;
    float a;
};

// The palette in the order of the colour slots of newer library versions (61 of them).
// The slots this version lacks (a slider frame tint, the text cursor, the tab overlines, link
// text, tree lines, the drop target's background and the unsaved marker) are kept in the
// table so the order stays checkable, and skipped when applied.
constexpr ColourEntry kPalette[] = {
    {ImGuiCol_Text, 0xEC, 0xE8, 0xE1, 1.0f},
    {ImGuiCol_TextDisabled, 0x8A, 0x85, 0x7E, 1.0f},
    {ImGuiCol_WindowBg, 0x12, 0x11, 0x10, 0.97f},
    {ImGuiCol_ChildBg, 0x18, 0x17, 0x16, 1.0f},
    {ImGuiCol_PopupBg, 0x1F, 0x1D, 0x1B, 0.98f},
    {ImGuiCol_Border, 0x4A, 0x45, 0x40, 1.0f},
    {ImGuiCol_BorderShadow, 0x00, 0x00, 0x00, 0.0f},
    {ImGuiCol_FrameBg, 0x24, 0x22, 0x20, 1.0f},
    {ImGuiCol_FrameBgHovered, 0x2E, 0x2B, 0x28, 1.0f},
    {ImGuiCol_FrameBgActive, 0x38, 0x34, 0x2F, 1.0f},
    {ImGuiCol_TitleBg, 0x0D, 0x0C, 0x0B, 1.0f},
    {ImGuiCol_TitleBgActive, 0x1F, 0x1D, 0x1B, 1.0f},
    {ImGuiCol_TitleBgCollapsed, 0x0D, 0x0C, 0x0B, 0.85f},
    {ImGuiCol_MenuBarBg, 0x1F, 0x1D, 0x1B, 1.0f},
    {ImGuiCol_ScrollbarBg, 0x00, 0x00, 0x00, 0.0f},
    {ImGuiCol_ScrollbarGrab, 0x3D, 0x39, 0x35, 1.0f},
    {ImGuiCol_ScrollbarGrabHovered, 0x5C, 0x56, 0x4F, 1.0f},
    {ImGuiCol_ScrollbarGrabActive, 0xE8, 0x85, 0x3D, 1.0f},
    {ImGuiCol_CheckMark, 0xE8, 0x85, 0x3D, 1.0f},
    {kNone, 0x5B, 0x3E, 0x28, 1.0f},
    {ImGuiCol_SliderGrab, 0xE8, 0x85, 0x3D, 1.0f},
    {ImGuiCol_SliderGrabActive, 0xF0, 0x9A, 0x57, 1.0f},
    {ImGuiCol_Button, 0x2A, 0x27, 0x24, 1.0f},
    {ImGuiCol_ButtonHovered, 0x36, 0x32, 0x2E, 1.0f},
    {ImGuiCol_ButtonActive, 0x42, 0x3D, 0x37, 1.0f},
    {ImGuiCol_Header, 0xE8, 0x85, 0x3D, 0.16f},
    {ImGuiCol_HeaderHovered, 0xE8, 0x85, 0x3D, 0.22f},
    {ImGuiCol_HeaderActive, 0xE8, 0x85, 0x3D, 0.28f},
    {ImGuiCol_Separator, 0x2C, 0x29, 0x26, 1.0f},
    {ImGuiCol_SeparatorHovered, 0xE8, 0x85, 0x3D, 0.6f},
    {ImGuiCol_SeparatorActive, 0xE8, 0x85, 0x3D, 1.0f},
    {ImGuiCol_ResizeGrip, 0x4A, 0x45, 0x40, 0.4f},
    {ImGuiCol_ResizeGripHovered, 0xE8, 0x85, 0x3D, 0.6f},
    {ImGuiCol_ResizeGripActive, 0xE8, 0x85, 0x3D, 1.0f},
    {kNone, 0xE8, 0x85, 0x3D, 1.0f},  // text cursor
    {ImGuiCol_TabHovered, 0x2E, 0x2B, 0x28, 1.0f},
    {ImGuiCol_Tab, 0x00, 0x00, 0x00, 0.0f},
    {ImGuiCol_TabActive, 0x1F, 0x1D, 0x1B, 1.0f},
    {kNone, 0xE8, 0x85, 0x3D, 1.0f},  // overline of the selected tab
    {ImGuiCol_TabUnfocused, 0x00, 0x00, 0x00, 0.0f},
    {ImGuiCol_TabUnfocusedActive, 0x1F, 0x1D, 0x1B, 1.0f},
    {kNone, 0xE8, 0x85, 0x3D, 1.0f},  // overline of the selected tab of an unfocused bar
    {ImGuiCol_PlotLines, 0x7A, 0xA7, 0xE0, 1.0f},
    {ImGuiCol_PlotLinesHovered, 0xF0, 0x9A, 0x57, 1.0f},
    {ImGuiCol_PlotHistogram, 0xE8, 0x85, 0x3D, 1.0f},
    {ImGuiCol_PlotHistogramHovered, 0xF0, 0x9A, 0x57, 1.0f},
    {ImGuiCol_TableHeaderBg, 0x1F, 0x1D, 0x1B, 1.0f},
    {ImGuiCol_TableBorderStrong, 0x4A, 0x45, 0x40, 1.0f},
    {ImGuiCol_TableBorderLight, 0x2C, 0x29, 0x26, 1.0f},
    {ImGuiCol_TableRowBg, 0x00, 0x00, 0x00, 0.0f},
    {ImGuiCol_TableRowBgAlt, 0xFF, 0xFF, 0xFF, 0.03f},
    {kNone, 0x7A, 0xA7, 0xE0, 1.0f},  // link text
    {ImGuiCol_TextSelectedBg, 0xE8, 0x85, 0x3D, 0.35f},
    {kNone, 0x4A, 0x45, 0x40, 1.0f},  // tree lines
    {ImGuiCol_DragDropTarget, 0xE8, 0x85, 0x3D, 1.0f},
    {kNone, 0xE8, 0x85, 0x3D, 0.16f},  // drop target background
    {kNone, 0xEC, 0xE8, 0xE1, 1.0f},   // unsaved marker
    {ImGuiCol_NavHighlight, 0xE8, 0x85, 0x3D, 1.0f},
    {ImGuiCol_NavWindowingHighlight, 0xE8, 0x85, 0x3D, 0.7f},
    {ImGuiCol_NavWindowingDimBg, 0x0D, 0x0C, 0x0B, 0.6f},
    {ImGuiCol_ModalWindowDimBg, 0x0D, 0x0C, 0x0B, 0.66f},
};
static_assert(sizeof kPalette / sizeof kPalette[0] == 61);

}  // namespace

void apply_style() {
    ImGuiStyle& style = ImGui::GetStyle();
    style = ImGuiStyle();
    style.WindowPadding = ImVec2(12, 12);
    style.WindowRounding = 6;
    style.WindowBorderSize = 1;
    style.ChildRounding = 6;
    style.PopupRounding = 8;
    style.FramePadding = ImVec2(8, 4);
    style.FrameRounding = 4;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(8, 6);
    style.ScrollbarSize = 12;
    style.ScrollbarRounding = 12;
    style.GrabRounding = 4;
    style.TabRounding = 4;
    // This library version draws no tab overline, so its size has nowhere to go.
    for (const ColourEntry& entry : kPalette) {
        if (entry.slot == kNone) continue;
        style.Colors[entry.slot] =
            ImVec4(entry.r / 255.0f, entry.g / 255.0f, entry.b / 255.0f, entry.a);
    }
}

}  // namespace trevn::ui
