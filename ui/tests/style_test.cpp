/*
 * Checks that apply_style writes the theme's sizes and colours into the current ImGui style. Each
 * test gets an ImGui context of its own, so the style starts from ImGui's defaults and nothing
 * carries over from one test to the next.
 */
#include "ui/style.h"

#include <gtest/gtest.h>

namespace trevn::ui {
namespace {

class StyleTest : public ::testing::Test {
protected:
    // CreateContext makes the new context current when there is none, so GetStyle works without a
    // further call.
    void SetUp() override { context_ = ImGui::CreateContext(); }
    void TearDown() override { ImGui::DestroyContext(context_); }
    ImGuiContext* context_ = nullptr;
};

// ImGui keeps channels as floats, so 0x12 is compared as 18 / 255, about 0.0706, with a tolerance
// for rounding. Alpha is already a fraction.
void expect_colour(int slot, int r, int g, int b, float a) {
    const ImVec4 colour = ImGui::GetStyle().Colors[slot];
    EXPECT_NEAR(colour.x, r / 255.0f, 1e-6) << "slot " << slot;
    EXPECT_NEAR(colour.y, g / 255.0f, 1e-6) << "slot " << slot;
    EXPECT_NEAR(colour.z, b / 255.0f, 1e-6) << "slot " << slot;
    EXPECT_NEAR(colour.w, a, 1e-6) << "slot " << slot;
}

TEST_F(StyleTest, SizesAndColoursByName) {
    // Values the theme does not use: the checks on these two slots pass only if apply_style
    // overwrites them.
    ImGui::GetStyle().WindowPadding = ImVec2(99, 99);
    ImGui::GetStyle().Colors[ImGuiCol_Button] = ImVec4(1, 0, 1, 1);
    apply_style();
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.WindowPadding.x, 12);
    EXPECT_EQ(style.FramePadding.y, 4);
    EXPECT_EQ(style.ScrollbarRounding, 12);
    EXPECT_EQ(style.PopupRounding, 8);
    // Slots whose neighbours in newer versions differ: each lands on its own name.
    expect_colour(ImGuiCol_Text, 0xEC, 0xE8, 0xE1, 1.0f);
    expect_colour(ImGuiCol_WindowBg, 0x12, 0x11, 0x10, 0.97f);
    expect_colour(ImGuiCol_SliderGrab, 0xE8, 0x85, 0x3D, 1.0f);
    expect_colour(ImGuiCol_SliderGrabActive, 0xF0, 0x9A, 0x57, 1.0f);
    expect_colour(ImGuiCol_Button, 0x2A, 0x27, 0x24, 1.0f);
    expect_colour(ImGuiCol_Header, 0xE8, 0x85, 0x3D, 0.16f);
    expect_colour(ImGuiCol_TabHovered, 0x2E, 0x2B, 0x28, 1.0f);
    expect_colour(ImGuiCol_Tab, 0, 0, 0, 0.0f);
    expect_colour(ImGuiCol_TabActive, 0x1F, 0x1D, 0x1B, 1.0f);
    expect_colour(ImGuiCol_PlotLines, 0x7A, 0xA7, 0xE0, 1.0f);
    expect_colour(ImGuiCol_TableRowBgAlt, 0xFF, 0xFF, 0xFF, 0.03f);
    expect_colour(ImGuiCol_TextSelectedBg, 0xE8, 0x85, 0x3D, 0.35f);
    expect_colour(ImGuiCol_NavHighlight, 0xE8, 0x85, 0x3D, 1.0f);
    expect_colour(ImGuiCol_ModalWindowDimBg, 0x0D, 0x0C, 0x0B, 0.66f);
}

}  // namespace
}  // namespace trevn::ui
