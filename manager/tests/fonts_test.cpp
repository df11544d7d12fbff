#include "manager/window/fonts.h"
#include "ui/glyph_requests.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/tests/temp_folder.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"

namespace trevn::manager {
namespace {

using i18n::Language;

// A Fonts folder made of free fonts under the names of the Windows ones.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        saved_language_ = i18n::current_language();
        ui::reset_glyph_requests();
    }
    void TearDown() override {
        i18n::set_current_language(saved_language_);
        ui::reset_glyph_requests();
        ImGui::DestroyContext(context_);
        // They belonged to the atlas just destroyed.
        ui::heading_font = nullptr;
        ui::mono_font = nullptr;
    }

    void add(const char* source, const wchar_t* name) {
        ASSERT_TRUE(
            CopyFileW(std::filesystem::path(source).c_str(), (folder / name).c_str(), FALSE))
            << source;
    }
    void add_windows_fonts() {
        add(TREVN_TEST_FONT_SANS, L"segoeui.ttf");
        add(TREVN_TEST_FONT_BOLD, L"seguisb.ttf");
        add(TREVN_TEST_FONT_MONO, L"consola.ttf");
    }
    // A face of every Chinese, Japanese and Korean character under the name of the system's
    // Simplified Chinese font.
    void add_system_cjk_font() { add(TREVN_TEST_FONT_CJK, L"msyh.ttc"); }
    ImFont* build(Language language, float scale) {
        i18n::set_current_language(language);
        build_fonts_from(folder.path(), scale);
        return ImGui::GetIO().Fonts->Fonts[0];
    }
    // One frame drawing the text in each of the three fonts.
    void draw(const std::string& text) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::Begin("page");
        for (ImFont* font : {ImGui::GetIO().Fonts->Fonts[0], ui::heading_font, ui::mono_font}) {
            if (font == nullptr) continue;
            ImGui::PushFont(font);
            ImGui::TextUnformatted(text.c_str());
            ImGui::PopFont();
        }
        ImGui::End();
        ImGui::Render();
    }
    // Draws the text and builds the fonts again, as the window does between frames, until no
    // glyph is asked for; answers the number of builds.
    int draw_until_built(const std::string& text, Language language) {
        int builds = 0;
        draw(text);
        while (ui::glyphs_requested() && builds < 20) {
            ui::take_glyph_requests();
            build(language, 1.0f);
            ++builds;
            draw(text);
        }
        return builds;
    }
    static std::vector<ImWchar> code_points(const std::string& text) {
        std::vector<ImWchar> found;
        for (const char* s = text.c_str(); *s != '\0';) {
            unsigned int c = 0;
            s += ImTextCharFromUtf8(&c, s, nullptr);
            if (c != ' ') found.push_back(static_cast<ImWchar>(c));
        }
        return found;
    }

    test::TempFolder folder;
    ImGuiContext* context_ = nullptr;
    Language saved_language_ = Language::english;
};

TEST_F(Fonts, SizesFollowTheScaleWithoutAdding) {
    add_windows_fonts();
    for (int round = 0; round < 3; ++round) {
        const ImFont* body = build(Language::english, 1.5f);
        EXPECT_FLOAT_EQ(body->FontSize, 25.5f);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 18.0f);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.x, 12.0f);
        ASSERT_NE(ui::heading_font, nullptr);
        EXPECT_FLOAT_EQ(ui::heading_font->FontSize, 20.06f * 1.5f);
        ASSERT_NE(ui::mono_font, nullptr);
        EXPECT_FLOAT_EQ(ui::mono_font->FontSize, 22.5f);
    }
    EXPECT_EQ(fonts_language(), Language::english);
}

TEST_F(Fonts, WithoutSegoeUiTheBuiltInFontAtThirteen) {
    add(TREVN_TEST_FONT_BOLD, L"seguisb.ttf");
    const ImFont* body = build(Language::english, 2.0f);
    EXPECT_FLOAT_EQ(body->FontSize, 26.0f);
    EXPECT_NE(ui::heading_font, nullptr);
    EXPECT_EQ(ui::mono_font, nullptr);
}

TEST_F(Fonts, JapaneseCarriesItsSubsetAndTheSystemFont) {
    add_windows_fonts();
    add(TREVN_TEST_FONT_SANS, L"YuGothR.ttc");
    ASSERT_FALSE(i18n::cjk_font(Language::japanese).empty());
    ASSERT_FALSE(i18n::cjk_bold_font(Language::japanese).empty());
    EXPECT_TRUE(i18n::cjk_font(Language::french).empty());
    EXPECT_TRUE(i18n::cjk_font(Language::english).empty());

    const ImFont* body = build(Language::japanese, 1.0f);
    // Each of the three fonts: its file, then the subset 1.12 times as large and one scaled
    // pixel lower, then the system font at the font's size; the heading takes the bold
    // subset before them (this Fonts folder has no bold system font).
    const ImVector<ImFontConfig>& sources = ImGui::GetIO().Fonts->ConfigData;
    ASSERT_EQ(sources.Size, 10);
    EXPECT_FLOAT_EQ(sources[1].SizePixels, 17.0f * 1.12f);
    EXPECT_FLOAT_EQ(sources[1].GlyphOffset.y, 1.0f);
    EXPECT_TRUE(sources[1].MergeMode);
    EXPECT_EQ(sources[1].FontData, i18n::cjk_font(Language::japanese).data());
    EXPECT_FLOAT_EQ(sources[2].SizePixels, 17.0f);
    EXPECT_FLOAT_EQ(sources[2].GlyphOffset.y, 0.0f);
    EXPECT_FLOAT_EQ(sources[4].SizePixels, 20.06f * 1.12f);
    EXPECT_EQ(sources[4].FontData, i18n::cjk_bold_font(Language::japanese).data());
    EXPECT_EQ(sources[5].FontData, i18n::cjk_font(Language::japanese).data());
    const char* label = i18n::translate(Language::japanese, "Plugins");
    const std::wstring wide = L"\u30D7\u30E9\u30B0\u30A4\u30F3";  // the label, as UTF-16
    ASSERT_STREQ(label, "\xE3\x83\x97\xE3\x83\xA9\xE3\x82\xB0\xE3\x82\xA4\xE3\x83\xB3");
    for (const wchar_t c : wide) {
        EXPECT_NE(body->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << int(c);
        EXPECT_NE(ui::heading_font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
    }
}

TEST_F(Fonts, SystemFontIsMappedOncePerProcess) {
    add_windows_fonts();
    add(TREVN_TEST_FONT_SANS, L"YuGothR.ttc");
    build(Language::japanese, 1.0f);
    build(Language::french, 1.0f);
    EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, 3);  // no script merged
    build(Language::japanese, 1.25f);
    const std::wstring path = (folder / L"YuGothR.ttc").wstring();
    int entries = 0;
    for (const MappedFontFile& file : mapped_font_files()) {
        if (file.path == path) {
            ++entries;
            EXPECT_NE(file.data, nullptr);
        }
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(Fonts, MissingSystemFontLeavesTheSubset) {
    add_windows_fonts();
    const ImFont* body = build(Language::korean, 1.0f);
    EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, 7);
    EXPECT_NE(body->FindGlyphNoFallback(static_cast<ImWchar>(0xD50C)), nullptr);  // 플
}

TEST_F(Fonts, TheHeadingCarriesTheScriptAtHeadingSize) {
    add_windows_fonts();
    const ImFont* body = build(Language::chinese_simplified, 1.0f);
    ASSERT_NE(ui::heading_font, nullptr);
    const ImWchar c = 0x63D2;  // the first character of the Plugins page's title
    const ImFontGlyph* text = body->FindGlyphNoFallback(c);
    const ImFontGlyph* heading = ui::heading_font->FindGlyphNoFallback(c);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(heading, nullptr);
    EXPECT_GE(heading->AdvanceX, text->AdvanceX * 20.06f / 17.0f - 0.5f);
    EXPECT_GE(heading->Y1 - heading->Y0, (text->Y1 - text->Y0) * 1.1f);
    // And in bold: more ink for its size.
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    const auto ink = [&](const ImFontGlyph& glyph) {
        const int x0 = static_cast<int>(glyph.U0 * width);
        const int x1 = static_cast<int>(glyph.U1 * width);
        const int y0 = static_cast<int>(glyph.V0 * height);
        const int y1 = static_cast<int>(glyph.V1 * height);
        double sum = 0.0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) sum += pixels[y * width + x];
        }
        return sum / std::max(1, (x1 - x0) * (y1 - y0));
    };
    EXPECT_GT(ink(*heading), ink(*text) * 1.15);
}

TEST_F(Fonts, GlyphsOfDrawnTextsAreBuiltBetweenFrames) {
    add_windows_fonts();
    add_system_cjk_font();
    // Polish, Cyrillic, Greek, the euro sign, Chinese and Korean: in no English text.
    const std::string text =
        "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 "
        "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xBD\xD1\x8B\xD0\xB9 "
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xE2\x82\xAC "
        "\xE6\xB8\xB8\xE6\x88\x8F\xE5\x9C\xB0\xE5\x9B\xBE \xEC\xA7\x80\xEB\x8F\x84";
    for (const Language language : {Language::english, Language::japanese, Language::polish}) {
        ui::reset_glyph_requests();
        build(language, 1.0f);
        EXPECT_EQ(draw_until_built(text, language), 1) << language_code(language);
        for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
            for (const ImWchar c : code_points(text)) {
                EXPECT_NE(font->FindGlyphNoFallback(c), nullptr)
                    << language_code(language) << " lacks U+" << std::hex << int(c);
            }
        }
    }

    // A code point no face has is asked for once, takes no room, and is not asked again.
    const std::string tibetan = "\xE0\xBC\x80";
    EXPECT_EQ(draw_until_built(tibetan, Language::polish), 1);
    EXPECT_EQ(std::count(ui::extra_glyphs().begin(), ui::extra_glyphs().end(), 0x0F00), 0);
    draw(tibetan);
    EXPECT_FALSE(ui::glyphs_requested());
}

TEST_F(Fonts, TheProgramsSubsetsDrawTheirCharactersWithoutSystemFonts) {
    add_windows_fonts();
    build(Language::english, 1.0f);
    // The title of the Plugins page in Chinese and Korean, drawn in an English window.
    const std::string text =
        "\xE6\x8F\x92\xE4\xBB\xB6 \xED\x94\x8C\xEB\x9F\xAC\xEA\xB7\xB8\xEC\x9D\xB8";
    EXPECT_EQ(draw_until_built(text, Language::english), 1);
    for (const ImWchar c : code_points(text)) {
        EXPECT_NE(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(c), nullptr) << int(c);
    }
}

TEST_F(Fonts, AHostileTextIsBuiltInBoundedSteps) {
    add_windows_fonts();
    add_system_cjk_font();
    build(Language::english, 1.0f);
    // Five thousand distinct Chinese characters in one log line.
    std::string text;
    for (unsigned c = 0x4E00; c < 0x4E00 + 5000; ++c) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    draw(text);
    ui::take_glyph_requests();
    EXPECT_EQ(ui::extra_glyphs().size(), ui::kGlyphsPerBuild);
    double slowest = 0.0;
    int builds = 0;
    for (; builds < 20; ++builds) {
        const auto start = std::chrono::steady_clock::now();
        build(Language::english, 1.0f);
        slowest = std::max(
            slowest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        draw(text);
        if (!ui::glyphs_requested()) break;
        ui::take_glyph_requests();
        EXPECT_LE(ui::extra_glyphs().size(), ui::kMaxExtraGlyphs);
    }
    EXPECT_EQ(ui::extra_glyphs().size(), ui::kMaxExtraGlyphs);
    EXPECT_EQ(builds + 1, static_cast<int>(ui::kMaxExtraGlyphs / ui::kGlyphsPerBuild));
    // The rest of the line keeps the fallback glyph; nothing more is asked for.
    draw(text);
    EXPECT_FALSE(ui::glyphs_requested());
    RecordProperty("slowest_build_ms", static_cast<int>(slowest * 1000.0));
    std::printf("slowest font build with %zu extra glyphs: %.0f ms\n", ui::kMaxExtraGlyphs,
                slowest * 1000.0);
}

// A log line of the 6,400 private-use characters, which no face has: they are asked for in
// the same bounded batches, keep their place under the limit, and are not asked for again, so
// the window stops building after the batches that fill the limit once.
TEST_F(Fonts, CharactersNoFaceHasAreBuiltInTheSameBoundedSteps) {
    add_windows_fonts();
    add_system_cjk_font();
    build(Language::english, 1.0f);
    std::string text;
    for (unsigned c = 0xE000; c <= 0xF8FF; ++c) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    EXPECT_EQ(draw_until_built(text, Language::english),
              static_cast<int>(ui::kMaxExtraGlyphs / ui::kGlyphsPerBuild));
    EXPECT_EQ(ui::extra_glyphs().size() + ui::missing_glyph_count(), ui::kMaxExtraGlyphs);
    draw(text);
    EXPECT_FALSE(ui::glyphs_requested());
}

TEST(FontRanges, FromTheLanguagesTexts) {
    const auto contains = [](const std::vector<ImWchar>& ranges, ImWchar c) {
        for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
            if (c >= ranges[i] && c <= ranges[i + 1]) return true;
        }
        return false;
    };
    const std::vector<ImWchar> polish = glyph_ranges_for(Language::polish);
    EXPECT_EQ(polish.back(), 0);
    EXPECT_TRUE(contains(polish, 'A'));
    EXPECT_TRUE(contains(polish, 0x0142));  // ł
    EXPECT_FALSE(contains(polish, 0x30D7));
    EXPECT_TRUE(contains(glyph_ranges_for(Language::japanese), 0x30D7));
    EXPECT_FALSE(contains(glyph_ranges_for(Language::english), 0x0142));
    // The loader's log lines carry dashes and arrows in every language.
    EXPECT_TRUE(contains(glyph_ranges_for(Language::english), 0x2014));
    EXPECT_TRUE(contains(glyph_ranges_for(Language::english), 0x2192));
}

MappedFontFile map(const std::filesystem::path& path) {
    return map_font_file(path.wstring());
}

TEST(MapFontFile, OncePerPathAndNothingForMissingOrEmpty) {
    test::TempFolder folder;
    const auto font = folder.write("a.ttf", "not really a font");
    const auto empty = folder.write("empty.ttf", "");
    const MappedFontFile first = map(font);
    ASSERT_NE(first.data, nullptr);
    EXPECT_EQ(first.size, 17u);
    EXPECT_EQ(map(font).data, first.data);
    EXPECT_EQ(map(empty).data, nullptr);
    EXPECT_EQ(map(folder / "missing.ttf").size, 0u);
}

}  // namespace
}  // namespace trevn::manager
