/*
 * Checks the parts of taking screenshots that need no real window, and which messages count as
 * mouse buttons. Page choice, file names and message tests are plain calls with fixed answers. The
 * settling test draws a small page through ImGui and compares the signatures of successive frames
 * to find when the layout stops moving.
 */
#include "manager/window/screenshot.h"

#include <gtest/gtest.h>

#include "ui/tests/imgui_harness.h"
#include "manager/window/window.h"
#include "ui/fitted_child.h"

namespace trevn::manager {
namespace {

TEST(ScreenshotPages, AllOrTheOneAskedFor) {
    ScreenshotOptions options;
    const std::vector<std::string> all = {"Trevn",   "Catalog", "Plugins", "Benchmark",
                                          "Crashes", "Log",     "About"};
    // With no tab set, the pages come in exactly this order.
    EXPECT_EQ(screenshot_pages(options), all);
    options.tab = "Crashes";
    EXPECT_EQ(screenshot_pages(options), std::vector<std::string>{"Crashes"});
}

TEST(ScreenshotPages, FileNames) {
    // An empty second part leaves out the hyphen as well.
    EXPECT_EQ(screenshot_file_name("Crashes", ""), L"crashes.png");
    EXPECT_EQ(screenshot_file_name("Trevn", "Plan"), L"trevn-plan.png");
    EXPECT_EQ(screenshot_file_name("Benchmark", "send-429-Tomorrow"),
              L"benchmark-send-429-tomorrow.png");
    // Only ASCII letters change case.
    EXPECT_EQ(screenshot_file_name("\xC3\x84x", ""), L"\u00C4x.png");
}

TEST(ScreenshotSettling, FramesDrawAlikeOnlyOnceACardHasItsHeight) {
    // A card measures its content in one frame and takes that height in the next: a picture
    // taken before would cut what follows it.
    test::ImGuiHarness gui(400.0f, 300.0f);
    float card_height = 0.0f;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("page");
        if (ui::begin_fitted_child("card", true, 0)) {
            for (int i = 0; i < 4; ++i) ImGui::Text("line %d", i);
            ImGui::Button("Install...");
        }
        // Read before EndChild, while the card is still the current window; afterwards this would
        // give the height of the page.
        card_height = ImGui::GetCurrentWindow()->Size.y;
        ImGui::EndChild();
        ImGui::Button("after the card");
        ImGui::End();
    };
    std::vector<std::uint64_t> signatures;
    std::vector<float> heights;
    for (int i = 0; i < 6; ++i) {
        gui.frame(draw);
        signatures.push_back(draw_data_signature(*ImGui::GetDrawData()));
        heights.push_back(card_height);
    }
    // Ends as the index of the first frame that equals the one before it: signatures A, B, C, C
    // give 3. Reaching the size means that no two neighbours matched.
    std::size_t alike = 1;
    while (alike < signatures.size() && signatures[alike] != signatures[alike - 1]) ++alike;
    ASSERT_LT(alike, signatures.size());
    EXPECT_GT(alike, 1u);  // the first frames move
    EXPECT_EQ(heights[alike - 1], heights.back());
    EXPECT_GT(heights.back(), 4.0f * ImGui::GetTextLineHeight());
    // Frames alike stay alike.
    for (std::size_t i = alike; i < signatures.size(); ++i)
        EXPECT_EQ(signatures[i], signatures[alike]);
}

TEST(WindowProcedure, MouseButtonMessages) {
    // These codes are consecutive, from the left button's press to the middle button's double
    // click. The wheel message follows them, so the X buttons beyond it are listed separately.
    for (UINT message = WM_LBUTTONDOWN; message <= WM_MBUTTONDBLCLK; ++message) {
        EXPECT_TRUE(is_mouse_button_message(message)) << message;
    }
    for (UINT message : {WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK}) {
        EXPECT_TRUE(is_mouse_button_message(message)) << message;
    }
    for (UINT message : {WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_MOUSEHWHEEL, WM_MOUSELEAVE, WM_KEYDOWN}) {
        EXPECT_FALSE(is_mouse_button_message(message)) << message;
    }
}

}  // namespace
}  // namespace trevn::manager
