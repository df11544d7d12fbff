// A crash title in the few lines a list row has: whole words, and "…" when more would follow.
#include "manager/app/wrapped_lines.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "ui/tests/imgui_harness.h"

namespace trevn::manager {
namespace {

float width_of(std::string_view text) {
    return ImGui::GetFont()
        ->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, text.data(), text.data() + text.size())
        .x;
}

std::vector<std::string> lines_of(std::string_view text, std::string_view room, std::size_t most) {
    return wrapped_lines(text, width_of(room), ImGui::GetFont(), ImGui::GetFontSize(), most);
}

// Inside a frame: the font is the current one only there.
void check_wrapped_lines() {
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        std::string text;
        std::string room;  // a text as wide as the lines may be
        std::size_t most;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no plugin involved", "no plugin involved", 3, {"no plugin involved"}},
        {"", "abc", 3, {""}},
        // Blanks at a break stay at the end of the line and are not drawn.
        {"alpha beta   gamma", "alpha beta", 3, {"alpha beta", "gamma"}},
        {"alpha\nbeta", "alpha beta gamma", 3, {"alpha", "beta"}},
        // The last line gives up the word that leaves no room for "…".
        {"one two three four five six", "one two", 2, {"one two", "three" + ellipsis}},
        {"one two three four five six", "one two three", 1, {"one two" + ellipsis}},
        // No fewer than one line.
        {"one two three", "one two three", 0, {"one two three"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = lines_of(c.text, c.room, c.most);
        EXPECT_EQ(lines, c.expected) << c.text;
        for (const std::string& line : lines) {
            EXPECT_LE(width_of(line), width_of(c.room)) << c.text << ": " << line;
        }
    }
    // A damaged report's summary of a megabyte: the start of it, cut with "…".
    std::string huge;
    while (huge.size() < (1u << 20)) huge += "word ";
    const std::vector<std::string> lines = lines_of(huge, "word word word", 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"word word word", "word word word",
                                               "word word" + ellipsis}));
}

TEST(WrappedLines, BreakAtBlanksAndEndWithAnEllipsisWhenMoreWouldFollow) {
    test::ImGuiHarness gui;
    gui.frame([] { check_wrapped_lines(); });
}

}  // namespace
}  // namespace trevn::manager
