#include "ui_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/tests/thread_time.h"
#include "d3d9_hooks.h"
#include "failing_allocations.h"
#include "fonts.h"
#include "frame_steps.h"
#include "notices.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "panel_service.h"
#include "plugin_panels.h"
#include "real_device.h"
#include "ui/glyph_requests.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"
#include "ui_state.h"

namespace overlay::testing {
namespace {

using trevn::i18n::Language;

constexpr D3DCOLOR kClear = 0xFF285A96;

class UiHost : public OverlayTest {
protected:
    UiHost() {
        if (!device.error().empty()) return;
        hook_device(device.get(), device.window(), &device.parameters(), false);
    }
    void SetUp() override { ASSERT_EQ(device.error(), "") << "the test run gives an X server"; }

    // One scene of the game: cleared, begun, and ended through the overlay's detour.
    HRESULT frame() {
        device.get()->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0);
        EXPECT_EQ(device.get()->BeginScene(), S_OK) << "the scene before was not ended";
        return hooked_end_scene(device.get());
    }
    void open_panel() {
        state().panel_open.set();
        state().visible.set();
    }
    // The panel's middle, away from its title and text.
    D3DCOLOR panel_middle() {
        const D3DPRESENT_PARAMETERS& p = device.parameters();
        return device.pixel(static_cast<int>(p.BackBufferWidth / 2),
                            static_cast<int>(p.BackBufferHeight / 2));
    }

    RealDevice& device = RealDevice::shared();
};

TEST_F(UiHost, ThePanelIsDrawnOnlyIntoTheBackBuffer) {
    EXPECT_EQ(frame(), S_OK);
    EXPECT_EQ(panel_middle(), kClear) << "nothing to show: nothing drawn";
    open_panel();
    EXPECT_EQ(frame(), S_OK);
    EXPECT_NE(panel_middle(), kClear);

    // A scene that renders into a texture: no frame, no state changed.
    IDirect3DSurface9* texture = nullptr;
    IDirect3DSurface9* back_buffer = nullptr;
    ASSERT_EQ(device.get()->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                               FALSE, &texture, nullptr),
              S_OK);
    ASSERT_EQ(device.get()->GetRenderTarget(0, &back_buffer), S_OK);
    device.get()->SetRenderTarget(0, texture);
    const int frames = ImGui::GetFrameCount();
    state().want_mouse.set();
    ui_state().input_cleared = true;
    ImGui::GetIO().MouseDown[2] = true;
    EXPECT_EQ(frame(), S_OK);
    EXPECT_EQ(ImGui::GetFrameCount(), frames);
    EXPECT_TRUE(state().want_mouse.get());
    EXPECT_TRUE(ui_state().input_cleared);
    EXPECT_TRUE(ImGui::GetIO().MouseDown[2]);
    device.get()->SetRenderTarget(0, back_buffer);
    back_buffer->Release();
    texture->Release();
    ImGui::GetIO().MouseDown[2] = false;
    EXPECT_EQ(frame(), S_OK);
    EXPECT_EQ(ImGui::GetFrameCount(), frames + 1);
}

TEST_F(UiHost, InputIsClearedWhenTheOverlayAppearsAgain) {
    open_panel();
    ASSERT_EQ(frame(), S_OK);
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[1] = true;
    io.KeysDown['A'] = true;
    // While it stays visible, held keys and buttons stay held.
    ASSERT_EQ(frame(), S_OK);
    EXPECT_TRUE(io.MouseDown[1]);
    EXPECT_TRUE(io.KeysDown['A']);
    state().panel_open.clear();
    ASSERT_EQ(frame(), S_OK);
    EXPECT_FALSE(state().visible.get());
    EXPECT_FALSE(ui_state().input_cleared);
    io.AddInputCharacter('x');
    io.MouseWheel = 2.0f;
    open_panel();
    ASSERT_EQ(frame(), S_OK);
    EXPECT_FALSE(io.MouseDown[1]);
    EXPECT_FALSE(io.KeysDown['A']);
    EXPECT_EQ(io.InputQueueCharacters.Size, 0);
    EXPECT_EQ(io.MouseWheel, 0.0f);
}

TEST_F(UiHost, AClickWithinOneFrameIsSeenAsAClick) {
    open_panel();
    ASSERT_EQ(frame(), S_OK);
    ImGuiIO& io = ImGui::GetIO();
    const HWND window = device.window();
    const LPARAM point = MAKELPARAM(40, 40);
    // Pressed and let go between two frames, as at a low frame rate; then a slow click.
    forward_to_ui(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
    forward_to_ui(window, WM_LBUTTONUP, 0, point);
    ASSERT_EQ(frame(), S_OK);
    EXPECT_TRUE(io.MouseClicked[0]);
    EXPECT_FALSE(io.MouseDown[0]) << "the next frame sees the button up";
    ASSERT_EQ(frame(), S_OK);
    EXPECT_FALSE(io.MouseClicked[0]);
    EXPECT_TRUE(io.MouseReleased[0]);
    forward_to_ui(window, WM_RBUTTONDOWN, MK_RBUTTON, point);
    ASSERT_EQ(frame(), S_OK);
    EXPECT_TRUE(io.MouseClicked[1]);
    forward_to_ui(window, WM_RBUTTONUP, 0, point);
    EXPECT_FALSE(io.MouseDown[1]) << "a release after a frame saw the press goes at once";
    ASSERT_EQ(frame(), S_OK);
    EXPECT_TRUE(io.MouseReleased[1]);
}

TEST_F(UiHost, FontsAndStyleFollowTheScaleAndTheLanguage) {
    open_panel();
    ASSERT_EQ(frame(), S_OK);
    const ImGuiStyle base = ui_state().base_style;
    state().scale.store(1.25);
    ASSERT_EQ(frame(), S_OK);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, base.WindowPadding.x * 1.25f);
    EXPECT_EQ(lines_with("fonts for en at scale 1.25 loaded in").size(), 1u);
    trevn::i18n::set_current_language(Language::french);
    ASSERT_EQ(frame(), S_OK);
    EXPECT_EQ(lines_with("fonts for fr at scale 1.25 loaded in").size(), 1u);
    // Unchanged: not built again.
    ASSERT_EQ(frame(), S_OK);
    EXPECT_EQ(lines_with("fonts for").size(), 3u);
}

class FontBuild : public UiHost {
protected:
    void SetUp() override {
        UiHost::SetUp();
        // The library runs: its context and atlas exist.
        open_panel();
        ASSERT_EQ(frame(), S_OK);
    }
    // Free fonts under the names of Windows' own (segoeui.ttf, seguisb.ttf) and of one
    // system CJK font in regular and bold (msjh.ttc, msjhbd.ttc), made by the build.
    const std::filesystem::path fonts{trevn::wide_from_utf8(TREVN_TEST_FONTS)};
};

TEST_F(FontBuild, FacesAtTheScaleOrTheLibrarysOwnFont) {
    struct Case {
        const char* name;
        const wchar_t* regular;
        float size;
        float heading;  // 0: none
    };
    for (const Case& c : {Case{"both faces", L"segoeui.ttf", 25.5f, 30.09f},
                          Case{"no regular face", L"missing.ttf", 19.5f, 0.0f}}) {
        SCOPED_TRACE(c.name);
        build_fonts(FontFiles{fonts, c.regular}, 1.5, Language::english);
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        ASSERT_TRUE(atlas->IsBuilt());
        EXPECT_FLOAT_EQ(atlas->Fonts[0]->FontSize, c.size);
        if (c.heading == 0.0f) {
            EXPECT_EQ(trevn::ui::heading_font, nullptr);
        } else {
            ASSERT_NE(trevn::ui::heading_font, nullptr);
            EXPECT_NEAR(trevn::ui::heading_font->FontSize, c.heading, 0.01f);
        }
    }
    // Polish letters are in the atlas for Polish; in every language a mod's or plugin's name
    // in Cyrillic, Greek or Latin Extended is drawn with real glyphs ("П", "λ", "ő").
    build_fonts(FontFiles{fonts}, 1.0, Language::polish);
    EXPECT_NE(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0x0142), nullptr);
    for (const Language language : {Language::english, Language::japanese}) {
        build_fonts(FontFiles{fonts}, 1.0, language);
        for (const ImWchar c : {ImWchar{0x041F}, ImWchar{0x03BB}, ImWchar{0x0151}}) {
            EXPECT_NE(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(c), nullptr) << c;
        }
    }
}

// One frame in which a text draws in the regular and the heading face.
void draw_text(const std::string& text) {
    // Large enough for every line to be drawn, none clipped away: the library draws only the
    // lines of a long text that fall inside the display. The next frame of the device sets the
    // display's own size again.
    ImGui::GetIO().DisplaySize = ImVec2(20000, 20000);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(20000, 20000));
    ImGui::Begin("probe");
    ImGui::TextUnformatted(text.c_str());
    if (trevn::ui::heading_font != nullptr) {
        ImGui::PushFont(trevn::ui::heading_font);
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopFont();
    }
    ImGui::End();
    ImGui::Render();
}

// The text is drawn, and the fonts are built again between frames with the glyphs it lacked,
// as the overlay's frame does, until none is asked for. The number of builds.
int settle(const std::string& text) {
    int builds = 0;
    // A window is measured unseen in its first frame.
    draw_text(text);
    draw_text(text);
    while (builds < 40 && build_requested_glyphs()) {
        ++builds;
        draw_text(text);
    }
    return builds;
}

// The code points of a text that a font draws with its fallback glyph.
std::vector<unsigned> missing_glyphs(const ImFont* font, const std::string& text) {
    std::vector<unsigned> missing;
    for (const char* s = text.c_str(); *s != '\0';) {
        unsigned c = 0;
        s += ImTextCharFromUtf8(&c, s, nullptr);
        if (c <= ' ') continue;
        // A glyph without ink would draw a gap.
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
        if (glyph == nullptr || !glyph->Visible) missing.push_back(c);
    }
    return missing;
}

TEST_F(FontBuild, TextsGetTheGlyphsTheyLackBetweenFrames) {
    // A mod named in Chinese, the Traditional characters of the standard plugins' windows, a
    // plugin's Korean and Japanese rows, and the language names of the overlay's setting.
    const std::string text =
        "mod '\xE4\xB8\xAD\xE6\x96\x87\xE6\xA8\xA1\xE7\xB5\x84' "    // 中文模組
        "\xE5\x9C\x96\xE5\xB9\x80\xE7\x95\xAB\xE7\xB9\xBC\xE7\xBA\x8C"  // 圖幀畫繼續
        "\xE8\x85\xB3\xE8\xA7\xB8\xE9\x88\x95\xE9\x89\xA4\xE9\xA1\x8F "  // 腳觸鈕鉤顏
        "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "                          // 한국어
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE "              // 日本語の
        "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87 "              // 简体中文
        "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87";              // 繁體中文
    for (const Language language :
         {Language::english, Language::chinese_traditional, Language::korean}) {
        SCOPED_TRACE(trevn::i18n::language_code(language));
        trevn::ui::reset_glyph_requests();
        build_fonts(FontFiles{fonts}, 1.0, language);
        ASSERT_NE(trevn::ui::heading_font, nullptr);
        if (language == Language::english) {
            EXPECT_FALSE(missing_glyphs(ImGui::GetIO().Fonts->Fonts[0], text).empty());
        }
        EXPECT_GE(settle(text), 1);
        EXPECT_EQ(missing_glyphs(ImGui::GetIO().Fonts->Fonts[0], text), std::vector<unsigned>{});
        EXPECT_EQ(missing_glyphs(trevn::ui::heading_font, text), std::vector<unsigned>{});
        // Drawn again: nothing more is asked for.
        EXPECT_EQ(settle(text), 0);
    }
    EXPECT_GE(lines_with("glyphs asked for by texts").size(), 3u);
    trevn::ui::reset_glyph_requests();
}

TEST_F(FontBuild, HeadingsDrawTheirScriptInBold) {
    // The bold subset leads the heading face: its CJK glyphs are heavier than the text's.
    build_fonts(FontFiles{fonts}, 1.0, Language::chinese_traditional);
    const ImWchar c = 0x5916;  // 外, in the overlay's own texts
    const ImFont* regular = ImGui::GetIO().Fonts->Fonts[0];
    const ImFont* heading = trevn::ui::heading_font;
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(regular->FindGlyphNoFallback(c), nullptr);
    ASSERT_NE(heading->FindGlyphNoFallback(c), nullptr);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    // Ink per square pixel of the glyph's box.
    const auto ink = [&](const ImFontGlyph& glyph) {
        const int x0 = static_cast<int>(glyph.U0 * width), x1 = static_cast<int>(glyph.U1 * width);
        const int y0 = static_cast<int>(glyph.V0 * height), y1 = static_cast<int>(glyph.V1 * height);
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += pixels[y * width + x];
        return sum / std::max(1, (x1 - x0) * (y1 - y0));
    };
    EXPECT_GT(ink(*heading->FindGlyphNoFallback(c)), 1.15 * ink(*regular->FindGlyphNoFallback(c)));
}

// A character of the Basic Multilingual Plane in UTF-8.
std::string utf8_of(unsigned c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) {
        return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

// The private-use characters U+E000 to U+F8FF, 6,400 of them, which no face of the build has:
// a mod's name or a log line of them, 64 to a line.
std::string private_use_text() {
    std::string text;
    for (unsigned c = 0xE000; c <= 0xF8FF; ++c) {
        text += utf8_of(c);
        if (c % 64 == 63) text += '\n';
    }
    return text;
}

// The builds a flood of new characters may cost between two changes of language or scale:
// batches that fill the atlas's room beyond the language's own, once.
int bounded_builds() {
    const std::size_t limit = trevn::ui::extra_glyph_limit();
    return static_cast<int>((limit + trevn::ui::kGlyphsPerBuild - 1) / trevn::ui::kGlyphsPerBuild);
}

// The mean processor time of work done `times` times: the processor clock moves in
// steps of several milliseconds, about what one build of small fonts takes.
template <class Work>
double mean_cpu_seconds(int times, Work&& work) {
    return trevn::test::cpu_seconds_of([&] {
               for (int i = 0; i < times; ++i) work();
           }) /
           times;
}

// What a flood of characters may cost the processor in all: the bounded builds, each at most
// `build`, and a frame of the text before, between and after them; twice that for the clock's
// steps and a busy machine. Builds without end cost several times more.
double cost_limit(double build, double frame) {
    const int builds = bounded_builds();
    return 2.0 * (builds * build + (builds + 3) * frame) + 0.03;
}

// A log or a plugin full of distinct characters, half of them Chinese, half private-use ones
// no face has: the atlas grows by bounded batches to a bounded size, a texture every Direct3D 9
// device takes, even at the largest scale, and all the builds together cost the processor no
// more than the bounded number of builds of the full atlas.
TEST_F(FontBuild, TheAtlasStaysBoundedUnderAFloodOfCharacters) {
    std::string flood;
    for (unsigned i = 0; i < 6000; ++i) {
        flood += utf8_of(0x4E00 + i);
        flood += utf8_of(0xE000 + i);
        if (i % 64 == 63) flood += '\n';
    }
    for (const Language language : {Language::english, Language::chinese_traditional}) {
        SCOPED_TRACE(trevn::i18n::language_code(language));
        // Once untimed: the faces' files stay mapped for the program's life, and the first
        // reading of their pages (the Chinese face's, the first time English needs it) is the
        // program's once, not a cost of the builds. Measured, it made the merge 3-5 times one
        // full build on a busy machine.
        trevn::ui::reset_glyph_requests();
        build_fonts(FontFiles{fonts}, 2.5, language);
        settle(flood);
        trevn::ui::reset_glyph_requests();
        build_fonts(FontFiles{fonts}, 2.5, language);
        int builds = 0;
        const double merge = trevn::test::cpu_seconds_of([&] { builds = settle(flood); });
        EXPECT_LE(builds, bounded_builds());
        const FontBuildFacts facts = last_font_build();
        // The characters no face has hold their place under the limit as the found ones do.
        EXPECT_GT(facts.extra_glyphs, 0u);
        EXPECT_GT(trevn::ui::missing_glyph_count(), 0u);
        EXPECT_EQ(facts.extra_glyphs + trevn::ui::missing_glyph_count(),
                  trevn::ui::extra_glyph_limit());
        EXPECT_LE(facts.atlas_width, 4096);
        EXPECT_LE(facts.atlas_height, 4096);
        EXPECT_EQ(settle(flood), 0) << "drawn again: nothing more is built";
        // The last build is the largest: each build of the merge costs at most what it does.
        const double build =
            mean_cpu_seconds(3, [&] { build_fonts(FontFiles{fonts}, 2.5, language); });
        const double frame = mean_cpu_seconds(10, [&] { draw_text(flood); });
        EXPECT_LE(merge, cost_limit(build, frame))
            << builds << " builds took " << merge << " s; one build of the full atlas " << build
            << " s, one frame " << frame << " s";
        std::printf("%s at scale 2.5: %d builds, %zu glyphs asked for, %zu found in no face, "
                    "atlas %dx%d; processor time of the merge %.0f ms, of one full build %.0f ms, "
                    "of one frame %.1f ms\n",
                    trevn::i18n::language_code(language), builds, facts.extra_glyphs,
                    trevn::ui::missing_glyph_count(), facts.atlas_width, facts.atlas_height,
                    merge * 1000.0, build * 1000.0, frame * 1000.0);
    }
    trevn::ui::reset_glyph_requests();
    build_fonts(FontFiles{fonts}, 1.0, Language::english);
}

// A mod named in 6,400 private-use characters: they cost the game's frame at most the builds
// that fill the atlas's room once, and then none, however often the name is drawn. Measured
// against one build that merges the faces for a batch of those characters.
TEST_F(FontBuild, CharactersNoFaceHasCostAtMostTheBoundedBuilds) {
    const std::string name = private_use_text();
    struct Case {
        Language language;
        double scale;
    };
    for (const Case& c : {Case{Language::english, 1.0}, Case{Language::korean, 1.5}}) {
        SCOPED_TRACE(trevn::i18n::language_code(c.language));
        // One build with a batch of them, as each build of the flood is; one frame of the name.
        const std::string batch(name, 0, name.find('\n', 3 * trevn::ui::kGlyphsPerBuild));
        double builds_of_a_batch = 0.0;
        for (int i = 0; i < 8; ++i) {
            trevn::ui::reset_glyph_requests();
            build_fonts(FontFiles{fonts}, c.scale, c.language);
            draw_text(batch);
            trevn::ui::take_glyph_requests();
            builds_of_a_batch += trevn::test::cpu_seconds_of(
                [&] { build_fonts(FontFiles{fonts}, c.scale, c.language); });
        }
        const double build = builds_of_a_batch / 8;
        const double frame = mean_cpu_seconds(10, [&] { draw_text(name); });

        trevn::ui::reset_glyph_requests();
        build_fonts(FontFiles{fonts}, c.scale, c.language);
        int builds = 0;
        const double all = trevn::test::cpu_seconds_of([&] { builds = settle(name); });
        EXPECT_LE(builds, bounded_builds());
        EXPECT_EQ(trevn::ui::missing_glyph_count() + trevn::ui::extra_glyphs().size(),
                  trevn::ui::extra_glyph_limit());
        EXPECT_EQ(settle(name), 0) << "drawn again: nothing more is built";
        EXPECT_LE(all, cost_limit(build, frame))
            << builds << " builds took " << all << " s; one build of a batch " << build
            << " s, one frame " << frame << " s";
        std::printf("%s at scale %.1f: %d builds for 6,400 private-use characters, processor "
                    "time %.0f ms; one build of a batch %.1f ms, one frame %.1f ms\n",
                    trevn::i18n::language_code(c.language), c.scale, builds, all * 1000.0,
                    build * 1000.0, frame * 1000.0);
        // A new language or scale may find them: asked for again, within the same bound.
        trevn::ui::renew_glyph_requests();
        build_fonts(FontFiles{fonts}, c.scale * 1.25, c.language);
        EXPECT_EQ(trevn::ui::missing_glyph_count(), 0u);
        EXPECT_GE(settle(name), 1);
        EXPECT_EQ(settle(name), 0);
    }
    trevn::ui::reset_glyph_requests();
    build_fonts(FontFiles{fonts}, 1.0, Language::english);
}

// A face that looks like a font but cannot be read fails every build that merges it: the
// first failure falls back to the library's font, and no more builds follow for the texts'
// characters until the language or scale changes.
TEST_F(FontBuild, AFailedBuildIsNotTriedAgainForEveryBatchOfCharacters) {
    // Beside the test's fonts, not in a temporary folder: the face stays mapped for the life
    // of the process.
    const std::filesystem::path unreadable = fonts / L"unreadable";
    std::filesystem::create_directories(unreadable);
    for (const wchar_t* face : {L"segoeui.ttf", L"seguisb.ttf"}) {
        ASSERT_TRUE(CopyFileW((fonts / face).c_str(), (unreadable / face).c_str(), FALSE));
    }
    // A font's tag and no tables: the library's reader refuses it.
    if (!std::filesystem::exists(unreadable / L"msjh.ttc")) {
        std::FILE* face = _wfopen((unreadable / L"msjh.ttc").c_str(), L"wb");
        ASSERT_NE(face, nullptr);
        const std::string bytes = std::string("\0\1\0\0", 4) + std::string(60, '\0');
        std::fwrite(bytes.data(), 1, bytes.size(), face);
        std::fclose(face);
    }
    std::string chinese;
    for (unsigned c = 0x4E00; c < 0x4E00 + 1000; ++c) {
        chinese += utf8_of(c);
        if (c % 64 == 63) chinese += '\n';
    }
    trevn::ui::reset_glyph_requests();
    build_fonts(FontFiles{unreadable}, 1.0, Language::english);
    ASSERT_NE(trevn::ui::heading_font, nullptr) << "the build without the CJK face reads";
    const std::size_t warned = lines_with("cannot be read").size();
    EXPECT_EQ(settle(chinese), 1);
    EXPECT_EQ(lines_with("cannot be read").size(), warned + 1);
    EXPECT_EQ(trevn::ui::heading_font, nullptr) << "the library's own font";
    EXPECT_FALSE(trevn::ui::glyphs_requested());
    EXPECT_EQ(settle(chinese + "\xC5\x91\xD0\x9F"), 0) << "new characters build nothing";
    trevn::ui::reset_glyph_requests();
    build_fonts(FontFiles{fonts}, 1.0, Language::english);
}

// Texts whose characters the fonts of the player's language lack (a plugin's own Korean and
// Japanese rows, a mod named in Korean, in a Simplified Chinese game), drawn as the overlay's
// frame draws them: the glyphs texts asked for are built between frames, then the notices and
// the plugins' windows are drawn. The player never sees the font's fallback box for a glyph
// that is on its way.
class GlyphsWhileTheyLoad : public FontBuild {
protected:
    // A context of the test's own, so that the windows it draws are gone after it: the
    // overlay's fonts borrow no face meanwhile (built in English), since one atlas at a time
    // owns the borrowed faces.
    void SetUp() override {
        FontBuild::SetUp();
        if (HasFatalFailure()) return;
        trevn::ui::reset_glyph_requests();
        build_fonts(FontFiles{fonts}, 1.0, Language::english);
        overlay_context_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        trevn::ui::apply_style();
        build_fonts(FontFiles{fonts}, 1.0, Language::chinese_simplified);
        trevn::ui::watch_drawn_texts(note_text);
    }
    void TearDown() override {
        trevn::ui::watch_drawn_texts(nullptr);
        if (context_ != nullptr) {
            release_mapped_font_data();
            ImGui::DestroyContext(context_);
            ImGui::SetCurrentContext(overlay_context_);
        }
        trevn::ui::reset_glyph_requests();
        build_fonts(FontFiles{fonts}, 1.0, Language::english);
        FontBuild::TearDown();
    }

    // A character drawn without its glyph, and the window it was drawn in.
    struct Drawn {
        const ImGuiWindow* root = nullptr;
        unsigned c = 0;
    };
    static std::vector<Drawn>& drawn() {
        static std::vector<Drawn> found;
        return found;
    }
    // Every text the frame drew, a line each.
    static std::string& texts() {
        static std::string all;
        return all;
    }
    static void note_text(const ImFont* font, const char* begin, const char* end) {
        const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
        if (window == nullptr) return;
        texts().append(begin, end).push_back('\n');
        for (const char* s = begin; s < end;) {
            unsigned c = 0;
            const int length = ImTextCharFromUtf8(&c, s, end);
            s += length > 0 ? length : 1;
            if (c < 0x20 || c > 0xFFFF) continue;
            if (font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
                drawn().push_back({window->RootWindow, c});
            }
        }
    }

    // One frame of the notices and the plugins' windows; the characters it drew without their
    // glyph in the windows it shows, " U+XXXX in <window>" each.
    std::string frame_of_windows() {
        drawn().clear();
        texts().clear();
        build_requested_glyphs();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
        ImGui::NewFrame();
        draw_notices(0);
        {
            const std::lock_guard hold(state().panels.mutex);
            draw_open_plugin_panels();
        }
        keep_windows_in_order();
        ImGui::Render();
        std::string shown;
        for (const Drawn& d : drawn()) {
            if (!d.root->Active || d.root->Hidden) continue;
            char code[40];
            std::snprintf(code, sizeof code, " U+%04X in ", d.c);
            shown += code + std::string(d.root->Name) + ";";
        }
        return shown;
    }
    // `count` frames of the windows: what each drew without its glyphs ("frame N: ..." lines)
    // and the first frame that showed the window of that name (-1: none).
    struct Frames {
        std::string boxes;
        int shown_at = -1;
    };
    Frames frames_of_windows(int count, const std::string& name) {
        Frames frames;
        for (int frame = 0; frame < count; ++frame) {
            const std::string drawn_without = frame_of_windows();
            if (!drawn_without.empty())
                frames.boxes += "frame " + std::to_string(frame) + ":" + drawn_without + "\n";
            if (frames.shown_at < 0 && shown(name)) frames.shown_at = frame;
        }
        return frames;
    }
    static bool shown(const std::string& name) {
        const ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
        return window != nullptr && window->Active && !window->Hidden;
    }
    // Whether the last frame drew a font's fallback glyph, the box, in a window it showed.
    static bool box_drawn() {
        const ImDrawData* data = ImGui::GetDrawData();
        for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
            const ImFontGlyph* box = font->FallbackGlyph;
            if (box == nullptr || !box->Visible) continue;
            for (int list = 0; list < data->CmdListsCount; ++list) {
                const ImVector<ImDrawVert>& vertices = data->CmdLists[list]->VtxBuffer;
                for (int i = 0; i + 2 < vertices.Size; ++i) {
                    if (vertices[i].uv.x == box->U0 && vertices[i].uv.y == box->V0 &&
                        vertices[i + 2].uv.x == box->U1 && vertices[i + 2].uv.y == box->V1) {
                        return true;
                    }
                }
            }
        }
        return false;
    }
    TrevnOverlayPanel* open_panel(const char* title, const std::vector<TrevnPanelRow>& rows) {
        TrevnOverlayPanel* panel = nullptr;
        EXPECT_EQ(panel_api().create_panel(title, &panel), TREVN_OK);
        set_rows(panel, rows);
        EXPECT_EQ(panel_api().set_open(panel, 1), TREVN_OK);
        return panel;
    }
    static void set_rows(TrevnOverlayPanel* panel, const std::vector<TrevnPanelRow>& rows) {
        EXPECT_EQ(panel_api().set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                                       sizeof(TrevnPanelRow)),
                  TREVN_OK);
    }

private:
    ImGuiContext* overlay_context_ = nullptr;
    ImGuiContext* context_ = nullptr;
};

// Korean and Japanese, which no text of the overlay's own in Simplified Chinese holds.
constexpr const char* kProcess = "\xED\x94\x84\xEB\xA1\x9C\xEC\x84\xB8\xEC\x8A\xA4";  // 프로세스
constexpr const char* kMeasuring =
    "\xEC\xB8\xA1\xEC\xA0\x95 \xEC\xA4\x91: 3\xEC\x9D\xBC";  // 측정 중: 3일
constexpr const char* kProfiler =
    "\xE3\x83\x97\xE3\x83\xAD\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xA9";  // プロファイラ

// A plugin's window of rows in Korean and Japanese: measured unseen while its texts' glyphs are
// asked for and come, it shows once its size held still, with every glyph.
TEST_F(GlyphsWhileTheyLoad, APluginsWindowShowsItsRowsWithTheirGlyphsFromItsFirstFrame) {
    ASSERT_FALSE(
        missing_glyphs(ImGui::GetIO().Fonts->Fonts[0], std::string(kProcess) + kProfiler).empty());
    open_panel(kProcess, {panel_row(TREVN_PANEL_ROW_TEXT, kMeasuring),
                          panel_row(TREVN_PANEL_ROW_TEXT, kProfiler, kProcess),
                          panel_row(TREVN_PANEL_ROW_BUTTON, kProfiler)});
    const Frames frames = frames_of_windows(30, "###trevn-panel-0");
    EXPECT_EQ(frames.boxes, "");
    EXPECT_GT(frames.shown_at, 0);
    EXPECT_FALSE(trevn::ui::glyphs_requested());
}

// A notice naming a mod in Korean waits a frame for the name's glyphs: the player sees it
// whole from its first frame.
TEST_F(GlyphsWhileTheyLoad, ANoticeNamingAModInKoreanShowsWithItsGlyphs) {
    Notice notice;
    notice.id = "approve";
    notice.title = std::string("\xE6\xA8\xA1\xE7\xBB\x84 ") + kProcess;
    notice.lines = {kMeasuring};
    ui_state().start_notices.push_back(QueuedNotice{notice, 0, false});
    const Frames frames = frames_of_windows(5, "##notice-approve-queue-0");
    EXPECT_EQ(frames.boxes, "");
    EXPECT_EQ(frames.shown_at, 1);
}

// A window the player sees is never hidden for glyphs: new rows with characters the fonts lack
// wait for the build while the window shows the rows it had, and show whole in the next frame.
TEST_F(GlyphsWhileTheyLoad, NewRowsOfAShownWindowWaitWholeForTheirGlyphs) {
    // Rows no smaller than the new ones: the window does not grow.
    TrevnOverlayPanel* panel = open_panel(
        "Profiler", {panel_row(TREVN_PANEL_ROW_TEXT, "Measuring the script, day 3 of 30"),
                     panel_row(TREVN_PANEL_ROW_TEXT, "The profiler of the scripts",
                               "the process that measures")});
    // Shown once its size held still a moment.
    for (int frame = 0; frame < 20; ++frame) EXPECT_EQ(frame_of_windows(), "");
    ASSERT_TRUE(shown("###trevn-panel-0"));
    set_rows(panel, {panel_row(TREVN_PANEL_ROW_TEXT, kMeasuring),
                     panel_row(TREVN_PANEL_ROW_TEXT, kProfiler, kProcess)});
    EXPECT_EQ(frame_of_windows(), "") << "the new characters wait for the next build";
    EXPECT_TRUE(shown("###trevn-panel-0"));
    EXPECT_FALSE(box_drawn());
    EXPECT_NE(texts().find("day 3 of 30"), std::string::npos) << texts();
    EXPECT_EQ(frame_of_windows(), "");
    EXPECT_TRUE(shown("###trevn-panel-0"));
    EXPECT_EQ(texts().find("day 3 of 30"), std::string::npos) << texts();
    EXPECT_NE(texts().find(kProcess), std::string::npos) << texts();
}

// Rows that bring characters no build has yet in every frame to a window on the screen: it
// takes the newest rows at most kMaxHeldFrames frames after they came, with the characters still
// on their way blank, never as the box.
TEST_F(GlyphsWhileTheyLoad, NewRowsWaitForTheirGlyphsABoundedNumberOfFrames) {
    TrevnOverlayPanel* panel = open_panel("Log", {panel_row(TREVN_PANEL_ROW_TEXT, "-")});
    for (int frame = 0; frame < 60 && !shown("###trevn-panel-0"); ++frame) frame_of_windows();
    ASSERT_TRUE(shown("###trevn-panel-0"));
    int newest_at = -1;
    std::vector<std::string> rows(40);
    for (int frame = 0; frame < 40 && newest_at < 0; ++frame) {
        // A new Hangul syllable each frame.
        const unsigned c = 0xAC00 + static_cast<unsigned>(frame) * 7;
        std::string& text = rows[static_cast<std::size_t>(frame)];
        text = utf8_of(c);
        set_rows(panel, {panel_row(TREVN_PANEL_ROW_TEXT, text.c_str())});
        frame_of_windows();
        EXPECT_FALSE(box_drawn()) << frame;
        EXPECT_TRUE(shown("###trevn-panel-0")) << frame;
        if (frame > 0 && texts().find(text) != std::string::npos) newest_at = frame;
    }
    EXPECT_GT(newest_at, 1);
    EXPECT_LE(newest_at, trevn::ui::kMaxHeldFrames + 2);
}

TEST(CjkFontOrder, EachLanguagesPreference) {
    // 0 msyh, 1 msjh, 2 YuGothR, 3 malgun.
    EXPECT_EQ(cjk_font_order(Language::chinese_traditional), (std::array<int, 4>{1, 0, 2, 3}));
    EXPECT_EQ(cjk_font_order(Language::japanese), (std::array<int, 4>{2, 1, 0, 3}));
    EXPECT_EQ(cjk_font_order(Language::korean), (std::array<int, 4>{3, 1, 2, 0}));
    EXPECT_EQ(cjk_font_order(Language::chinese_simplified), (std::array<int, 4>{0, 1, 2, 3}));
    EXPECT_EQ(cjk_font_order(Language::polish), (std::array<int, 4>{0, 1, 2, 3}));
}

TEST_F(UiHost, AnExceptionInTheFrameEndsItCleanlyAndTheSceneStillEnds) {
    open_panel();
    ASSERT_EQ(frame(), S_OK);
    int thrown = 0;
    int recovered_mid_frame = 0;
    for (long budget = 0; budget < 10000; ++budget) {
        const int ended = ImGui::GetCurrentContext()->FrameCountEnded;
        const int begun = ImGui::GetFrameCount();
        fail_allocation_after(budget);
        const HRESULT result = frame();
        const bool threw = !stop_failing_allocations();
        EXPECT_EQ(result, S_OK);
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        EXPECT_FALSE(g.WithinFrameScope) << budget;
        EXPECT_EQ(g.CurrentWindowStack.Size, 0) << budget;
        EXPECT_EQ(g.ColorStack.Size, 0) << budget;
        if (!threw) break;
        ++thrown;
        if (ImGui::GetFrameCount() != begun && g.FrameCountEnded != ended) ++recovered_mid_frame;
    }
    EXPECT_GT(thrown, 0);
    EXPECT_GT(recovered_mid_frame, 0) << "no allocation failed inside the panel";
    // The next frame draws as before.
    ASSERT_EQ(frame(), S_OK);
    EXPECT_NE(panel_middle(), kClear);
}

}  // namespace
}  // namespace overlay::testing
