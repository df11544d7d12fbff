#include "ui_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>

#include "core/base/text.h"
#include "d3d9_hooks.h"
#include "failing_allocations.h"
#include "fonts.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "real_device.h"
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
    // system CJK font (msjh.ttc), made by the build.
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

TEST_F(FontBuild, PluginCjkTextMergesTheSystemFontsOnceAndRebuildsSafely) {
    // Any face stands in for the system CJK font: what matters is that it is merged.
    build_fonts(FontFiles{fonts}, 1.0, Language::english);
    const int configs = ImGui::GetIO().Fonts->ConfigData.Size;
    ui_state().plugin_cjk_merged = false;
    merge_plugin_cjk_fonts(fonts);
    EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, configs) << "no text needs it yet";
    state().panels.needs_cjk.store(true);
    merge_plugin_cjk_fonts(fonts);
    merge_plugin_cjk_fonts(fonts);
    // Into each face, once.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 2);
    EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, configs + 2);
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    EXPECT_EQ(lines_with("system fonts merged"),
              (std::vector<std::string>{"WARN  plugins' CJK text: 1 of 4 system fonts merged"}));
    // The mapped file is the atlas's to read, never to free.
    build_fonts(FontFiles{fonts}, 1.0, Language::english);
    state().panels.needs_cjk.store(false);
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
