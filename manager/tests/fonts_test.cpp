#include "manager/window/fonts.h"

#include <windows.h>

#include <gtest/gtest.h>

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
    }
    void TearDown() override {
        i18n::set_current_language(saved_language_);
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
    ImFont* build(Language language, float scale) {
        i18n::set_current_language(language);
        build_fonts_from(folder.path(), scale);
        ImGui::GetIO().Fonts->Build();
        return ImGui::GetIO().Fonts->Fonts[0];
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
    EXPECT_TRUE(i18n::cjk_font(Language::french).empty());
    EXPECT_TRUE(i18n::cjk_font(Language::english).empty());

    const ImFont* body = build(Language::japanese, 1.0f);
    // Each of the three fonts: its file, then the subset 1.12 times as large and one scaled
    // pixel lower, then the system font at the font's size.
    const ImVector<ImFontConfig>& sources = ImGui::GetIO().Fonts->ConfigData;
    ASSERT_EQ(sources.Size, 9);
    EXPECT_FLOAT_EQ(sources[1].SizePixels, 17.0f * 1.12f);
    EXPECT_FLOAT_EQ(sources[1].GlyphOffset.y, 1.0f);
    EXPECT_TRUE(sources[1].MergeMode);
    EXPECT_FLOAT_EQ(sources[2].SizePixels, 17.0f);
    EXPECT_FLOAT_EQ(sources[2].GlyphOffset.y, 0.0f);
    EXPECT_FLOAT_EQ(sources[4].SizePixels, 20.06f * 1.12f);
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
    EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, 6);
    EXPECT_NE(body->FindGlyphNoFallback(static_cast<ImWchar>(0xD50C)), nullptr);  // 플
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
