// trevn-overlay in the game double under Wine, drawing on Wine's Direct3D 9 in the X server of
// the test run: the built loader loads the staged plugin, the double draws its frames, the
// panel key and clicks go to its window through SendInput, and its back buffer is kept as PNG
// files (in-game-shots/ of the build folder) that the tests read.
#include <windows.h>

#include <wincodec.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/fixture_plugins.h"
#include "driven_start.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using namespace in_game;

// What a rectangle of a picture holds: pixels of the clear colour, and bright ones, which only
// text draws on the overlay's dark windows.
struct PanelPixels {
    size_t total = 0;
    size_t clear = 0;
    size_t bright = 0;
};

// Nothing is counted when the picture is not the double's.
PanelPixels pixels_in(const std::wstring& path, UINT left, UINT top, UINT width, UINT height) {
    const Picture picture = read_png(path);
    PanelPixels counted;
    if (picture.width != kWidth || picture.height != kHeight) return counted;
    for (UINT y = top; y < top + height; ++y) {
        for (UINT x = left; x < left + width; ++x) {
            const BYTE* p = &picture.bgra[(static_cast<size_t>(y) * picture.width + x) * 4];
            ++counted.total;
            if (p[2] == kClearRed && p[1] == kClearGreen && p[0] == kClearBlue) ++counted.clear;
            if (p[0] > 180 && p[1] > 180 && p[2] > 180) ++counted.bright;
        }
    }
    return counted;
}

PanelPixels panel_pixels(const std::wstring& path) {
    return pixels_in(path, (kWidth - kPanelWidth) / 2, (kHeight - kPanelHeight) / 2, kPanelWidth,
                     kPanelHeight);
}

void expect_clear(const std::wstring& path) {
    const PanelPixels pixels = panel_pixels(path);
    EXPECT_EQ(pixels.total, size_t{kPanelWidth} * kPanelHeight) << "no picture of its size";
    EXPECT_EQ(pixels.clear, pixels.total) << "the panel's place holds more than the clear colour";
}

void expect_panel(const std::wstring& path) {
    const PanelPixels pixels = panel_pixels(path);
    EXPECT_EQ(pixels.total, size_t{kPanelWidth} * kPanelHeight) << "no picture of its size";
    // The window covers its place; its title and its line are text.
    EXPECT_LT(pixels.clear, pixels.total / 50);
    EXPECT_GT(pixels.bright, 30u);
}

// Whether a picture shows the panel as expect_panel checks it.
bool shows_panel(const std::wstring& path) {
    const PanelPixels pixels = panel_pixels(path);
    return pixels.total == size_t{kPanelWidth} * kPanelHeight && pixels.clear < pixels.total / 50 &&
           pixels.bright > 30u;
}


// Whether a pixel's colour is within 3 of red, green and blue.
bool colour_near(const BYTE* p, int r, int g, int b) {
    return std::abs(p[2] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[0] - b) <= 3;
}

// The colours of the notices' left bars, by kind.
enum class Bar { note, caution, error };

// The notices in the top-right column of a picture, top to bottom, by the bar along each
// one's left edge: the column is 440 pixels wide and ends 12 pixels left of the right edge.
// Empty when the picture is not the double's; the right edge of each notice must be drawn and
// the space beside it clear.
std::vector<Bar> notice_bars(const std::wstring& path) {
    const Picture picture = read_png(path);
    std::vector<Bar> bars;
    if (picture.width != kWidth || picture.height != kHeight) return bars;
    const auto pixel = [&](UINT x, UINT y) {
        return &picture.bgra[(static_cast<size_t>(y) * picture.width + x) * 4];
    };
    const UINT bar_x = kWidth - 12 - 440 + 1;
    std::optional<Bar> run;
    UINT run_start = 0;
    for (UINT y = 0; y <= kHeight; ++y) {
        std::optional<Bar> here;
        if (y < kHeight) {
            const BYTE* p = pixel(bar_x, y);
            if (colour_near(p, 122, 167, 224)) here = Bar::note;
            if (colour_near(p, 229, 192, 75)) here = Bar::caution;
            if (colour_near(p, 239, 106, 94)) here = Bar::error;
        }
        if (here == run) continue;
        if (run && y - run_start > 20) {
            const UINT middle = (run_start + y) / 2;
            const BYTE* inside = pixel(kWidth - 12 - 2, middle);
            const BYTE* beside = pixel(kWidth - 12 + 2, middle);
            const bool inside_clear =
                inside[2] == kClearRed && inside[1] == kClearGreen && inside[0] == kClearBlue;
            const bool beside_clear =
                beside[2] == kClearRed && beside[1] == kClearGreen && beside[0] == kClearBlue;
            if (!inside_clear && beside_clear) bars.push_back(*run);
        }
        run = here;
        run_start = y;
    }
    return bars;
}

std::string bar_names(const std::vector<Bar>& bars) {
    std::string names;
    for (const Bar bar : bars) {
        names += bar == Bar::note ? "note " : bar == Bar::caution ? "caution " : "error ";
    }
    return names;
}


// The player's choice that keeps the overlay's notices until closed, for a test that looks at
// them later than the notice time may allow on a busy machine.
constexpr const wchar_t* kNoticesUntilClosed = L"TREVN_TREVN_OVERLAY_NOTIFICATION_SECONDS=0";

class OverlayInGame : public ::testing::Test {
protected:
    OverlayInGame() {
        test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_OVERLAY_PLUGIN)));
        // No release check in these games: it would ask GitHub or the player.
        test::write_file(game.trevn() / L"data" / L"trevn-overlay" / L"settings.toml",
                         "release_check = \"off\"\n");
    }
    // A start of the double; without `quiet`, warnings and errors in the log are expected.
    RunResult run(int frames, const std::wstring& arguments, bool quiet = true,
                  const std::vector<std::wstring>& environment = {}) {
        RunResult result =
            game.run(environment, L"--frames " + std::to_wstring(frames) + arguments);
        expect_clean_start(result, quiet);
        return result;
    }
    // What every start shows: it ended by itself, the overlay hooked Direct3D 9 and started
    // ImGui, and the log holds no warning or error (without `quiet`, none of the overlay's).
    void expect_clean_start(const RunResult& result, bool quiet = true) {
        EXPECT_TRUE(result.finished) << result.output;
        EXPECT_EQ(result.exit_code, 0u) << result.output;
        const std::vector<std::string> overlay = lines_of(game, "trevn-overlay");
        const std::string log = game.log();
        EXPECT_EQ(count_with(overlay, "Direct3DCreate9(Ex) hooked; panel key Ctrl+Shift+F12"), 1u)
            << log;
        EXPECT_EQ(count_with(overlay, "ImGui 1.86 started"), 1u) << log;
        for (const std::string& entry : test::log_entries(log)) {
            if (!quiet && entry.find("[trevn-overlay]") == std::string::npos) continue;
            EXPECT_EQ(entry.rfind("WARN", 0), std::string::npos) << entry;
            EXPECT_EQ(entry.rfind("ERROR", 0), std::string::npos) << entry;
        }
    }
    // The sample user folder, with its mod whose plugin waits for approval, as an argument.
    std::wstring sample_user() const {
        const std::filesystem::path user = game.temp.path / L"user";
        std::filesystem::copy(std::filesystem::path(wide_from_utf8(TREVN_SAMPLE_USER)), user,
                              std::filesystem::copy_options::recursive);
        return L" -userdir=" + user.wstring();
    }

    // Two of the start's problems: a plugin whose game addresses are for another build of the
    // game, and the report of a start that crashed before the game was ready.
    void add_start_problems(const std::wstring& user) {
        test::add_fixture(game, "fixture-gameplay");
        const std::filesystem::path symbols =
            game.trevn() / L"plugins" / L"fixture-gameplay" / L"symbols.toml";
        std::string text = test::read_file(symbols);
        const size_t build = text.find("eu4-double-win64");
        ASSERT_NE(build, std::string::npos) << text;
        text.replace(build, 16, "eu4-1.37.5-steam-win64");
        test::write_file(symbols, text);
        const RunResult crashed = game.run({}, L"--frames 1 --crash" + user);
        ASSERT_TRUE(crashed.finished) << crashed.output;
    }

    GameFolder game;
};

TEST_F(OverlayInGame, ThePanelKeyOpensAndClosesThePanelAndItsClicksStayOutOfTheGame) {
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    // In a single-player campaign that stays (no main menu with its badge, no session notice),
    // once the overlay has found the device: a picture before the panel key, the key, pictures
    // until the panel shows; then a click on the panel, one beside it and the key again, each
    // after the one before, and pictures until the panel is gone. No step has a frame of its
    // own: the double holds a click back for as long as a window of a test beside this one
    // stands over its point, which on a busy machine can be dozens of frames.
    DrivenStart driven(game, "panel-key");
    driven.start(L"--render --offscreen-end-scene --script restart-campaign");
    EXPECT_TRUE(driven.log_shows("trevn-overlay", "Direct3D 9 device found (window 0x"));
    EXPECT_TRUE(driven.log_shows("trevn-game", "session 1 started"));
    const std::wstring before =
        keep_picture(driven.picture_when("a frame of the campaign", any_picture), "before.png");
    driven.send("keys Ctrl+Shift+F12\n");
    const std::wstring open =
        keep_picture(driven.picture_when("the panel", shows_panel), "open.png");
    driven.send("press 640,400 3\npress 20,20 3\nkeys Ctrl+Shift+F12\n");
    const auto shows_clear = [](const std::wstring& picture) {
        const PanelPixels pixels = panel_pixels(picture);
        return pixels.total > 0 && pixels.clear == pixels.total;
    };
    const std::wstring closed =
        keep_picture(driven.picture_when("the panel closed", shows_clear), "closed.png");
    const int pictures = driven.pictures_taken();
    const RunResult result = driven.finish();
    expect_clean_start(result);
    const std::vector<std::string> overlay = lines_of(game, "trevn-overlay");
    ASSERT_EQ(count_with(overlay, "Direct3D 9 device found (window 0x"), 1u) << game.log();
    expect_clear(before);
    expect_panel(open);
    expect_clear(closed);
    // The scenes drawn into a texture were left alone: the texture is read with each picture.
    EXPECT_GE(pictures, 3);
    EXPECT_EQ(occurrences(result.output, "standin: texture target: "),
              static_cast<size_t>(pictures))
        << result.output;
    EXPECT_EQ(occurrences(result.output, "standin: texture target: 0 pixel(s) differ"),
              static_cast<size_t>(pictures))
        << result.output;
    // The click on the panel reached neither the window's procedure nor the game's polling;
    // the click beside it reached both.
    EXPECT_FALSE(said(result, "window: left button down at 640,400")) << result.output;
    EXPECT_TRUE(said(result, "window: left button down at 20,20")) << result.output;
    // Polled once, for the click beside the panel.
    EXPECT_EQ(occurrences(result.output, "polled: left button down (frame "), 1u) << result.output;
    // The panel key itself never reached the game.
    EXPECT_FALSE(said(result, "window: key down " + std::to_string(VK_F12))) << result.output;
}

TEST_F(OverlayInGame, AnExDeviceKeepsThePanelAcrossAResetAndASecondDeviceTakesItOver) {
    // Once the overlay has found the device, the panel key; once the panel shows, a reset, and
    // once it shows after it, a second device; the pictures asked for after each are of the
    // frames after it.
    DrivenStart driven(game, "ex");
    driven.start(L"--render ex");
    EXPECT_TRUE(driven.log_shows("trevn-overlay", "Direct3D 9Ex device found (window 0x"));
    driven.send("keys Ctrl+Shift+F12\n");
    driven.picture_when("the panel", shows_panel);
    driven.send("reset\n");
    const std::wstring reset = keep_picture(
        driven.picture_when("the panel after the reset", shows_panel), "ex-after-reset.png");
    driven.send("second-device\n");
    const std::wstring second = keep_picture(
        driven.picture_when("the panel on the second device", shows_panel), "ex-second-device.png");
    const RunResult result = driven.finish();
    expect_clean_start(result);
    const std::vector<std::string> overlay = lines_of(game, "trevn-overlay");
    EXPECT_EQ(count_with(overlay, "Direct3D 9Ex device found (window 0x"), 1u) << game.log();
    EXPECT_EQ(count_with(overlay, "device found"), 1u) << game.log();
    // The overlay let go of its objects of the default pool, or the reset would fail.
    EXPECT_TRUE(said(result, "render: reset ok")) << result.output;
    expect_panel(reset);
    EXPECT_EQ(occurrences(result.output, "standin: render: a Direct3D 9Ex device"), 2u)
        << result.output;
    expect_panel(second);
}

TEST_F(OverlayInGame, StartNoticesOfAStartWithProblemsStandAtTheTopRight) {
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    test::add_fixture(game, "fixture-throw");
    const std::wstring user = sample_user();
    add_start_problems(user);
    ASSERT_FALSE(HasFatalFailure());

    // The notices wait for the main phase of the plugins; the picture is taken well after, and
    // the notices stay until closed, for a busy machine may take longer than the notice time
    // to frame 40.
    const std::wstring notices = shot("start-notices.png");
    run(40, L" --render" + user + argument("--shot", 40, wine_path(notices)), false,
        {kNoticesUntilClosed});
    const std::vector<std::string> overlay = lines_of(game, "trevn-overlay");
    EXPECT_EQ(count_with(overlay, "4 notice(s) at the start"), 1u) << game.log();
    // The crash, the plugin that waits for this game's version, the one that failed, and the
    // plugin from the mod that waits for approval.
    const std::vector<Bar> bars = notice_bars(notices);
    EXPECT_EQ(bars, (std::vector<Bar>{Bar::caution, Bar::caution, Bar::caution, Bar::note}))
        << bar_names(bars);
}

// The overlay with its glyph probe (drawn_glyph_probe.cpp) in place of the overlay itself:
// every text drawn is checked against the glyphs of its font, as the manager's page test does,
// and each character drawn without one, with no build for it to come, is logged.
class OverlayGlyphsInGame : public OverlayInGame {
protected:
    OverlayGlyphsInGame() {
        std::filesystem::remove_all(game.trevn() / L"plugins" / L"trevn-overlay");
        test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_OVERLAY_PROBE_PLUGIN)));
    }
    // Every character the last start drew had its glyph; the probe ran.
    void expect_every_glyph_drawn() {
        const std::vector<std::string> overlay = lines_of(game, "trevn-overlay");
        EXPECT_EQ(count_with(overlay, "glyph probe: every text drawn is checked"), 1u)
            << game.log();
        EXPECT_EQ(count_with(overlay, "drawn without a glyph"), 0u) << game.log();
        // Nor is a window shown before its texts' glyphs are there: none shows the fallback box,
        // nor a gap for a glyph on its way, in the first frame it shows.
        EXPECT_EQ(count_with(overlay, "in the first frame a window shows"), 0u) << game.log();
        // The overlay's own account, which names only characters that were asked for.
        EXPECT_EQ(count_with(overlay, "no font has a glyph"), 0u) << game.log();
    }
};

// Whether a picture shows an unticked box of the overlay's centred on a point: its dark grey
// inside at the point (lighter while the cursor stands over it), its lighter border 12 pixels
// above and below, and the window's darker background 16 pixels to its left.
bool shows_unticked_box(const std::wstring& path, UINT x, UINT y) {
    const Picture picture = read_png(path);
    if (x < 16 || x >= picture.width || y < 12 || y + 12 >= picture.height) {
        return false;
    }
    const auto pixel = [&](UINT px, UINT py) {
        return &picture.bgra[(static_cast<size_t>(py) * picture.width + px) * 4];
    };
    const BYTE* inside = pixel(x, y);
    const bool grey_inside = (colour_near(inside, 36, 34, 32) || colour_near(inside, 46, 43, 40));
    return grey_inside && colour_near(pixel(x, y - 12), 117, 111, 102) &&
           colour_near(pixel(x, y + 12), 117, 111, 102) &&
           colour_near(pixel(x - 16, y), 18, 17, 16);
}

// Whether a picture shows a notice at the top right.
bool shows_notice(const std::wstring& path) {
    return !notice_bars(path).empty();
}

// The bright pixels of the plugins' rows in the panel's list.
size_t row_pixels(const std::wstring& path) {
    const UINT left = (kWidth - kPanelWidth) / 2;
    const UINT top = (kHeight - kPanelHeight) / 2;
    return pixels_in(path, left, top + 160, kPanelWidth / 3, kPanelHeight - 200).bright;
}

// Whether a picture shows the panel with the plugins' rows in its list.
bool shows_panel_rows(const std::wstring& path) {
    return shows_panel(path) && row_pixels(path) > 100u;
}

// A mod named in Chinese, whose plugin waits for approval: the approval notice names it, and
// the open panel lists it, in English and in Traditional Chinese. Every character drawn gets
// its glyph between frames: the fonts are built again with the characters texts asked for,
// and no character is drawn without a glyph.
// The sample user folder with its mod named in Chinese (龍騰示範模組, two of its characters
// in no text of the overlay's own), as an argument.
std::wstring chinese_named_mod_user(const std::wstring& user, const GameFolder& game) {
    const std::filesystem::path mod = game.temp.path / L"user" / L"mod";
    for (const std::filesystem::path& file :
         {mod / L"sample_mod.mod", mod / L"sample_mod" / L"descriptor.mod"}) {
        std::string text = test::read_file(file);
        const std::size_t name = text.find("name=\"Sample mod\"");
        EXPECT_NE(name, std::string::npos) << text;
        if (name == std::string::npos) continue;
        text.replace(name, 17,
                     "name=\"\xE9\xBE\x8D\xE9\xA8\xB0\xE7\xA4\xBA\xE7\xAF\x84\xE6\xA8\xA1"
                     "\xE7\xB5\x84\"");
        test::write_file(file, text);
    }
    return user;
}

// The most glyphs the overlay's font builds of the last start carried beyond the language's.
std::size_t glyphs_asked_for(const std::vector<std::string>& overlay) {
    std::size_t asked = 0;
    for (const std::string& line : overlay) {
        const std::size_t at = line.find(" glyphs asked for by texts");
        if (at == std::string::npos) continue;
        const std::size_t open = line.rfind('(', at);
        asked = std::max<std::size_t>(asked, std::stoul(line.substr(open + 1, at - open - 1)));
    }
    return asked;
}

TEST_F(OverlayGlyphsInGame, AModNamedInChineseIsDrawnInEveryLanguage) {
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    const std::wstring user = chinese_named_mod_user(sample_user(), game);
    for (const char* language : {"en", "zh_hant"}) {
        SCOPED_TRACE(language);
        test::write_file(game.trevn() / L"data" / L"trevn-overlay" / L"settings.toml",
                         std::string("release_check = \"off\"\nlanguage = \"") + language + "\"\n");
        // Once the notice naming the mod shows, the panel key; then pictures until the panel
        // shows the plugins' rows. The notice stays until closed, however slow the machine.
        DrivenStart driven(game, std::string("chinese-mod-") + language);
        driven.start(L"--render" + user, {kNoticesUntilClosed});
        driven.picture_when("a notice", shows_notice);
        driven.send("keys Ctrl+Shift+F12\n");
        const std::wstring picture =
            keep_picture(driven.picture_when("the panel with the plugins' rows", shows_panel_rows),
                         (std::string("chinese-mod-") + language + ".png").c_str());
        expect_clean_start(driven.finish(), false);
        const std::vector<std::string> overlay = lines_of(game, "trevn-overlay");
        // The mod's name at least: two of its characters are in no table.
        EXPECT_GE(glyphs_asked_for(overlay), 2u) << game.log();
        expect_every_glyph_drawn();
        EXPECT_TRUE(shows_panel_rows(picture)) << "the picture kept shows no panel with rows";
        test::write_file(shots_folder() / (std::string("chinese-mod-") + language + ".trevn.log"),
                         game.log());
    }
}

// Every standard plugin in Traditional Chinese, the feature plugins' windows on, the script
// profiler's opened through the overlay's panel list, the overlay's panel open and the notice
// naming the mod: every character any of them draws has its glyph.
TEST_F(OverlayGlyphsInGame, EveryStandardPluginsWindowInTraditionalChineseHasItsGlyphs) {
    for (const std::filesystem::directory_entry& folder : std::filesystem::directory_iterator(
             std::filesystem::path(wide_from_utf8(TREVN_STAGED_PLUGINS)))) {
        if (folder.is_directory() && folder.path().filename() != L"trevn-overlay") {
            test::add_plugin(game, folder.path());
        }
    }
    test::write_file(game.trevn() / L"data" / L"trevn-overlay" / L"settings.toml",
                     "release_check = \"off\"\nlanguage = \"zh_hant\"\n");
    const std::wstring user = chinese_named_mod_user(sample_user(), game);
    // Once the notice naming the mod shows and the four plugin windows turned on have drawn
    // their texts, the panel key, and the panel opens in front of them; once a picture shows
    // the profiler's box, the second of the panel list (after the inspector's, whose plugin
    // loads first), right of the status line, as the prefix's stand-in fonts lay the panel out,
    // a click on it; then the profiler's window's texts. The notice stays until closed, however
    // slow the machine.
    const std::string profiler_texts =
        "glyph probe: texts of the window \"\xE8\x85\xB3\xE6\x9C\xAC"
        "\xE6\x95\x88\xE8\x83\xBD\xE5\x88\x86\xE6\x9E\x90\xE5\x99\xA8###";
    DrivenStart driven(game, "zh-Hant-windows");
    driven.start(L"--script benchmark --plugin-map-mode --render" + user,
                 {L"TREVN_TREVN_LOG_THROTTLE_PANEL=1", L"TREVN_TREVN_INSPECTOR_WINDOW=1",
                  L"TREVN_TREVN_MODEL_RELOAD_WINDOW=1", kNoticesUntilClosed});
    driven.picture_when("a notice", shows_notice);
    // The inspector (檢查器), model reload (模型重新載入), script errors (腳本錯誤) and the
    // sample mod's plugin.
    for (const char* title :
         {"\xE6\xAA\xA2\xE6\x9F\xA5\xE5\x99\xA8",
          "\xE6\xA8\xA1\xE5\x9E\x8B\xE9\x87\x8D\xE6\x96\xB0\xE8\xBC\x89\xE5\x85\xA5",
          "\xE8\x85\xB3\xE6\x9C\xAC\xE9\x8C\xAF\xE8\xAA\xA4", "Owners of the sample"}) {
        EXPECT_TRUE(driven.log_shows(
            "trevn-overlay", "glyph probe: texts of the window \"" + std::string(title) + "###"))
            << title;
    }
    driven.send("keys Ctrl+Shift+F12\n");
    const auto shows_profiler_box = [](const std::wstring& picture) {
        return shows_panel(picture) && shows_unticked_box(picture, 666, 160);
    };
    keep_picture(driven.picture_when("the profiler's box in the panel", shows_profiler_box),
                 "zh-Hant-panel.png");
    driven.send("press 666,160 3\n");
    driven.log_shows("trevn-overlay", profiler_texts);
    const std::wstring picture =
        keep_picture(driven.picture_when("a frame", any_picture), "zh-Hant-windows.png");
    expect_clean_start(driven.finish(), false);
    const std::vector<std::string> overlay = lines_of(game, "trevn-overlay");
    EXPECT_GE(count_with(overlay, "fonts for zh-Hant"), 1u) << game.log();
    EXPECT_GE(glyphs_asked_for(overlay), 2u) << game.log();
    // The profiler's window (腳本效能分析器) drew its texts.
    EXPECT_EQ(count_with(overlay, profiler_texts), 1u) << game.log();
    expect_every_glyph_drawn();
    EXPECT_TRUE(std::filesystem::exists(picture));
    test::write_file(shots_folder() / "zh-Hant-windows.trevn.log", game.log());
}

// Whether every pixel of a rectangle holds the clear colour.
bool all_clear(const std::wstring& path, UINT left, UINT top, UINT width, UINT height) {
    const PanelPixels pixels = pixels_in(path, left, top, width, height);
    return pixels.total == size_t{width} * height && pixels.clear == pixels.total;
}

// A window the overlay drew, as the places probe (window_places_probe.cpp) logged it: its kind
// ("plugin", "notice" or "other"), its rectangle, the height of its content and its name.
struct DrawnWindow {
    std::string kind;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    float content = 0.0f;
    std::string name;
};

// One layout the probe saw hold still: the windows back to front, the height of a title bar
// and of a row, and the counts that lead its line.
struct HeldPlaces {
    std::string counts;
    float title = 0.0f;
    float row = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::vector<DrawnWindow> windows;
};

constexpr const char* kHeldPlaces = "window places held: ";

// The layouts of the probe's lines, in the order logged; a line it cannot read gives a layout
// without windows, which the checks then report.
std::vector<HeldPlaces> held_places(const std::vector<std::string>& overlay) {
    std::vector<HeldPlaces> all;
    for (const std::string& line : overlay) {
        if (line.rfind(kHeldPlaces, 0) != 0) continue;
        HeldPlaces places;
        std::size_t end = line.find(" | ");
        const std::string head =
            line.substr(std::strlen(kHeldPlaces), end - std::strlen(kHeldPlaces));
        places.counts = head.substr(0, head.find(';'));
        const std::size_t measures = head.find("; title ");
        if (measures == std::string::npos ||
            std::sscanf(head.c_str() + measures, "; title %f, row %f; display %f %f", &places.title,
                        &places.row, &places.width, &places.height) != 4) {
            all.push_back(places);
            continue;
        }
        while (end != std::string::npos) {
            const std::size_t start = end + 3;
            end = line.find(" | ", start);
            const std::string entry =
                line.substr(start, end == std::string::npos ? end : end - start);
            DrawnWindow window;
            char kind[16] = {};
            float width = 0.0f, height = 0.0f;
            int used = 0;
            if (std::sscanf(entry.c_str(), "%15s %f %f %f %f %f %n", kind, &window.left,
                            &window.top, &width, &height, &window.content, &used) != 6) {
                places.windows.clear();
                break;
            }
            window.kind = kind;
            window.right = window.left + width;
            window.bottom = window.top + height;
            window.name = entry.substr(static_cast<std::size_t>(used));
            places.windows.push_back(window);
        }
        all.push_back(places);
    }
    return all;
}

// The overlay with its places probe (window_places_probe.cpp) in place of the overlay itself.
class OverlayPlacesInGame : public OverlayInGame {
protected:
    OverlayPlacesInGame() {
        std::filesystem::remove_all(game.trevn() / L"plugins" / L"trevn-overlay");
        test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_OVERLAY_PLACES_PLUGIN)));
    }
};

// An ironman campaign with the four start notices and five plugin windows on a 1280 x 800
// frame, one of them a script-errors window of forty rows standing in front of the others: the
// notices stay whole and in front of every window.
TEST_F(OverlayPlacesInGame, NoticesStayWholeAndInFrontBesideFivePluginWindows) {
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_OVERLAY_USER_PLUGIN)));
    test::add_fixture(game, "fixture-throw");
    test::add_fixture(game, "fixture-opt-in");
    test::write_file(game.trevn() / L"trevn.toml", "allow_ironman = [\"fixture-opt-in.rules\"]\n");
    const std::wstring user = sample_user();
    add_start_problems(user);
    ASSERT_FALSE(HasFatalFailure());

    // An ironman campaign from frame 4 on; the game runs on after frame 40 until the test has
    // seen the five windows beside the five notices held still, and says so with a file. The
    // notices stay until closed: a busy machine may take longer than the notice time.
    const std::wstring picture = shot("notices-and-windows.png");
    const std::string complete = "5 plugin window(s), 5 notice(s), 0 other window(s)";
    const std::filesystem::path seen_file = game.temp.path / "notices-and-windows-seen";
    RunResult result;
    std::thread runner([&] {
        result = game.run({L"FIXTURE_OVERLAY_MORE_PANELS=1", kNoticesUntilClosed},
                          L"--frames 40 --script model-reload-ironman --render" + user +
                              argument("--shot", 40, wine_path(picture)) + L" --until-file \"" +
                              seen_file.wstring() + L"\"");
    });
    const bool seen = test::wait_until([&] {
        std::string log;
        if (!test::read_written_file(game.trevn() / L"trevn.log", log)) return false;
        for (const HeldPlaces& places : held_places(test::source_lines(log, "trevn-overlay"))) {
            if (places.counts == complete) return true;
        }
        return false;
    });
    test::write_file(seen_file, "seen");
    runner.join();
    ASSERT_TRUE(result.finished) << result.output;
    test::write_file(shots_folder() / "notices-and-windows.trevn.log", game.log());
    const std::vector<std::string> overlay = lines_of(game, "trevn-overlay");
    ASSERT_EQ(count_with(overlay, "4 notice(s) at the start"), 1u) << game.log();
    ASSERT_EQ(count_with(lines_of(game, "fixture-overlay-user"), "four more panels"), 1u)
        << game.log();
    // The ironman notice, then the crash, the plugin that waits for this game's version, the
    // one that failed and the plugin from the mod that waits for approval: each notice's bar
    // shows whole, so no window stands over any of them.
    const std::vector<Bar> bars = notice_bars(picture);
    EXPECT_EQ(bars,
              (std::vector<Bar>{Bar::caution, Bar::caution, Bar::caution, Bar::caution, Bar::note}))
        << bar_names(bars);
    // Nothing reaches the 12 pixels along the right and bottom edges: every window and the
    // notice column, with its buttons, end inside the frame.
    EXPECT_TRUE(all_clear(picture, kWidth - 12, 0, 12, kHeight)) << "the right edge";
    EXPECT_TRUE(all_clear(picture, 0, kHeight - 12, kWidth, 12)) << "the bottom edge";
    // The five windows are drawn: little of the frame left of the notices is clear.
    const PanelPixels left = pixels_in(picture, 48, 220, 700, 400);
    EXPECT_LT(left.clear, left.total / 2);
    EXPECT_TRUE(seen) << "the five windows never held still beside the five notices\n"
                      << game.log();
}

TEST_F(OverlayInGame, SafeModeAndAnUnknownBuild) {
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    game.make_unknown_build();
    test::write_file(game.trevn() / L"data" / L"trevn" / L"unfinished-starts.txt", "2\n");
    // The safe-mode notice goes after the notice time, counted from the first frame; the
    // notices stay until closed, for a busy machine may take longer than that to frame 40.
    const std::wstring notices = shot("safe-mode-notices.png");
    run(40, L" --render" + argument("--shot", 40, wine_path(notices)), false,
        {kNoticesUntilClosed});
    // Kept beside the picture: the run's own account of it.
    test::write_file(shots_folder() / "safe-mode-notices.trevn.log", game.log());
    const std::vector<std::string> overlay = lines_of(game, "trevn-overlay");
    EXPECT_EQ(count_with(overlay, "2 notice(s) at the start"), 1u) << game.log();
    const std::vector<Bar> bars = notice_bars(notices);
    EXPECT_EQ(bars, (std::vector<Bar>{Bar::error, Bar::caution})) << bar_names(bars);
}

TEST_F(OverlayInGame, SessionNoticesInIronmanAndMultiplayerGames) {
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    test::add_fixture(game, "fixture-opt-in");
    test::write_file(game.trevn() / L"trevn.toml", "allow_ironman = [\"fixture-opt-in.rules\"]\n");
    // The default script: an ironman session in frames 9 and 10, a normal one from frame 11.
    const std::wstring ironman = shot("ironman.png");
    const std::wstring after = shot("after-ironman.png");
    run(13, L" --render" + argument("--shot", 10, wine_path(ironman)) +
                argument("--shot", 13, wine_path(after)));
    EXPECT_EQ(notice_bars(ironman), std::vector<Bar>{Bar::caution})
        << bar_names(notice_bars(ironman));
    EXPECT_TRUE(notice_bars(after).empty()) << bar_names(notice_bars(after));
    EXPECT_EQ(count_with(lines_of(game, "trevn-overlay"), "notice(s) at the start"), 0u);

    // A multiplayer game from frame 5, ironman as well from frame 8; the ironman opt-in does
    // not reach multiplayer, so no plugin acts and the ironman notice stays away. A notice
    // window shows from its second frame, when its size is known.
    const std::wstring multiplayer = shot("multiplayer.png");
    const std::wstring both = shot("ironman-multiplayer.png");
    run(10, L" --render --script multiplayer" + argument("--shot", 7, wine_path(multiplayer)) +
                argument("--shot", 9, wine_path(both)));
    EXPECT_EQ(notice_bars(multiplayer), std::vector<Bar>{Bar::note})
        << bar_names(notice_bars(multiplayer));
    EXPECT_EQ(notice_bars(both), std::vector<Bar>{Bar::note}) << bar_names(notice_bars(both));
}

// The badge's dark box with its text, at the left edge of the main menu: of the box, no pixel
// of the clear colour; of the box and beyond, the text's bright ones.
bool shows_badge(const std::wstring& path) {
    const PanelPixels box = pixels_in(path, 14, 392, 40, 16);
    return box.total == 640u && box.clear == 0u && pixels_in(path, 12, 385, 200, 30).bright > 20u;
}

TEST_F(OverlayInGame, TheBadgeStandsInTheMainMenuAndOpensThePanel) {
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    // The log throttle's script: the default campaign's normal session at frame 11, then the
    // main menu from frame 13 on, as long as the test drives the game. The badge stands 12
    // pixels from the left edge, centred vertically: once a picture after the session's shows
    // it (the main menu before the session, frames 2 and 3, would show it too), a press on its
    // text; then pictures until one shows the panel with the plugins' rows.
    const std::wstring in_session = shot("badge-in-session.png");
    DrivenStart driven(game, "badge");
    driven.start(L"--frames 13 --script log-throttle --render" +
                 argument("--shot", 11, wine_path(in_session)));
    EXPECT_TRUE(test::wait_until([&] { return picture_written(in_session); }));
    const std::wstring badge =
        keep_picture(driven.picture_when("the badge", shows_badge), "badge.png");
    driven.send("press 40,400 3\n");
    const std::wstring panel = keep_picture(
        driven.picture_when("the panel with the plugins' rows", shows_panel_rows), "panel.png");
    expect_clean_start(driven.finish());
    // Kept beside the pictures: the run's own account of them.
    test::write_file(shots_folder() / "badge.trevn.log", game.log());
    // The badge at the left edge of the main menu only.
    const PanelPixels shown = pixels_in(badge, 14, 392, 40, 16);
    EXPECT_EQ(shown.total, 640u) << "no picture of its size";
    EXPECT_EQ(shown.clear, 0u);
    EXPECT_GT(pixels_in(badge, 12, 385, 200, 30).bright, 20u);
    const PanelPixels away = pixels_in(in_session, 12, 385, 200, 30);
    EXPECT_EQ(away.clear, away.total);
    EXPECT_EQ(away.total, 6000u) << "no picture of its size";
    // The press opened the panel on its Plugins tab, with the plugins' rows in the list.
    expect_panel(panel);
    EXPECT_GT(row_pixels(panel), 100u) << "the rows of trevn-game and trevn-overlay";
}

// The fixture's panel: a plugin's window first placed at (48, 220) at scale 1; with the
// library's own font of the test run (no Segoe UI under Wine) its button "Press me" stands at
// (95, 364).
constexpr UINT kPluginPanelLeft = 48, kPluginPanelTop = 220;

// The pixels of the orange 255, 128, 0 inside a rectangle.
size_t orange_pixels(const std::wstring& path, UINT left, UINT top, UINT width, UINT height) {
    const Picture picture = read_png(path);
    size_t found = 0;
    if (picture.width != kWidth || picture.height != kHeight) return found;
    for (UINT y = top; y < top + height; ++y) {
        for (UINT x = left; x < left + width; ++x) {
            const BYTE* p = &picture.bgra[(static_cast<size_t>(y) * picture.width + x) * 4];
            if (p[2] == 255 && p[1] == 128 && p[0] == 0) ++found;
        }
    }
    return found;
}

TEST_F(OverlayInGame, APluginsKeyAndPanelButtonReachItOnTheMainThread) {
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    // The main-menu badge would stand over the panel's button at the click of frame 16.
    test::write_file(game.trevn() / L"data" / L"trevn-overlay" / L"settings.toml",
                     "release_check = \"off\"\nmenu_badge = false\n");
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_OVERLAY_USER_PLUGIN)));
    // Ctrl+K at frame 7, between the game's text field of frame 4 and its shortcut editor of
    // frame 10, and before the save of frame 11 loads in frames of its own, from which on the
    // game counts its frames ahead of the double's: the binding is made as the plugin loads,
    // before frame 3 ends. Then its call; pictures until the plugin's panel shows its orange
    // square alone, the windows plugins open at the start come together; a click on "Press me",
    // as the prefix's stand-in fonts lay the panel out, and its call.
    DrivenStart driven(game, "plugin-panel");
    driven.start(L"--render" + argument("--keys", 7, L"Ctrl+K"));
    EXPECT_TRUE(driven.log_shows("fixture-overlay-user", "Ctrl+K on"));
    const auto shows_square = [](const std::wstring& picture) {
        const size_t inside = orange_pixels(picture, kPluginPanelLeft, kPluginPanelTop, 300, 250);
        return inside > 50u && orange_pixels(picture, 0, 0, kWidth, kHeight) == inside;
    };
    const std::wstring panel =
        keep_picture(driven.picture_when("the plugin's panel", shows_square), "plugin-panel.png");
    driven.send("press 100,390 3\n");
    EXPECT_TRUE(driven.log_shows("fixture-overlay-user", "button 7 on"));
    const RunResult result = driven.finish();
    expect_clean_start(result);
    const std::vector<std::string> user = lines_of(game, "fixture-overlay-user");
    const std::string log = game.log();
    // Kept beside the picture: the run's own account of it.
    test::write_file(shots_folder() / "plugin-panel.trevn.log", log);
    const auto has = [&](const std::string& line) {
        return std::find(user.begin(), user.end(), line) != user.end();
    };
    EXPECT_TRUE(has("bind Ctrl+K: 0; bind the middle button: 0")) << log;
    EXPECT_TRUE(has("panel: create 0, rows 0, callback 0, open 0, language en")) << log;
    // The game's text field at frame 4 and its shortcut editor at frame 10.
    EXPECT_TRUE(has("capture_flags at frame 4: 8")) << log;
    EXPECT_TRUE(has("capture_flags at frame 10: 16")) << log;
    // The press is delivered on the main thread, with the frame it was made in (the double
    // sends it at frame 7, or later while its window is not ready), and hidden from the game.
    const std::string sent = "input: keys Ctrl+K (frame ";
    const std::size_t at = result.output.find(sent);
    ASSERT_NE(at, std::string::npos) << result.output;
    const std::string frame =
        result.output.substr(at + sent.size(), result.output.find(',', at) - at - sent.size());
    EXPECT_EQ(count_with(user, "Ctrl+K on the main thread at frame " + frame), 1u) << frame << "\n"
                                                                                   << log;
    EXPECT_EQ(count_with(user, "Ctrl+K on"), 1u) << log;
    EXPECT_FALSE(said(result, "window: key down " + std::to_string('K'))) << result.output;
    // The click on the panel's button.
    EXPECT_EQ(count_with(user, "button 7 on the main thread"), 1u) << log;
    EXPECT_EQ(count_with(user, "button 7 on"), 1u) << log;
    // The panel drawn with its orange square, which nothing else of the picture shows.
    EXPECT_GT(orange_pixels(panel, kPluginPanelLeft, kPluginPanelTop, 300, 250), 50u);
    EXPECT_EQ(orange_pixels(panel, 0, 0, kWidth, kHeight),
              orange_pixels(panel, kPluginPanelLeft, kPluginPanelTop, 300, 250));
}

}  // namespace
}  // namespace trevn
