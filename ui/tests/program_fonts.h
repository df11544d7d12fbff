#pragma once
// The fonts the programs draw with, for tests that measure texts as the player sees them:
// DejaVu Sans at 17 px (for Segoe UI) with the Chinese, Japanese and Korean characters merged
// from Noto Sans CJK. The library's own font has no such characters and draws every character
// narrower. The test program defines TREVN_TEST_FONT_SANS and TREVN_TEST_FONT_CJK.
#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/font_files.h"

namespace trevn::test {

// The atlas with printable ASCII and the given characters, the CJK face merged at `cjk_scale`
// times the size (the overlay merges its subset of the face a little larger).
inline void use_program_fonts(std::vector<std::uint32_t> characters, float cjk_scale = 1.0f) {
    static std::vector<ImWchar> ranges;  // the atlas reads them when it is built
    for (std::uint32_t c = 0x20; c < 0x7F; ++c) characters.push_back(c);
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
    ranges = ui::ranges_of(characters);
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    ImFontConfig config;
    config.OversampleH = 2;
    ASSERT_NE(io.Fonts->AddFontFromFileTTF(TREVN_TEST_FONT_SANS, 17.0f, &config, ranges.data()),
              nullptr);
    ImFontConfig merge;
    merge.MergeMode = true;
    merge.OversampleH = 1;
    ASSERT_NE(
        io.Fonts->AddFontFromFileTTF(TREVN_TEST_FONT_CJK, 17.0f * cjk_scale, &merge, ranges.data()),
        nullptr);
    ASSERT_TRUE(io.Fonts->Build());
}

}  // namespace trevn::test
