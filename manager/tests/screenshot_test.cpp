#include "manager/window/screenshot.h"

#include <gtest/gtest.h>

#include "manager/window/window.h"

namespace trevn::manager {
namespace {

TEST(ScreenshotPages, AllOrTheOneAskedFor) {
    ScreenshotOptions options;
    const std::vector<std::string> all = {"Trevn",   "Catalog", "Plugins", "Benchmark",
                                          "Crashes", "Log",     "About"};
    EXPECT_EQ(screenshot_pages(options), all);
    options.tab = "Crashes";
    EXPECT_EQ(screenshot_pages(options), std::vector<std::string>{"Crashes"});
}

TEST(ScreenshotPages, FileNames) {
    EXPECT_EQ(screenshot_file_name("Crashes", ""), L"crashes.png");
    EXPECT_EQ(screenshot_file_name("Trevn", "Plan"), L"trevn-plan.png");
    EXPECT_EQ(screenshot_file_name("Benchmark", "send-429-Tomorrow"),
              L"benchmark-send-429-tomorrow.png");
    // Only ASCII letters change case.
    EXPECT_EQ(screenshot_file_name("\xC3\x84x", ""), L"\u00C4x.png");
}

TEST(WindowProcedure, MouseButtonMessages) {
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
