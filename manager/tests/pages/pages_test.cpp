// Every page of the manager, and the repair dialog, in every language over texts that mix
// scripts (Polish, Cyrillic, Greek, Chinese, Japanese, Korean and the euro sign in a plugin,
// a mod, the game folder, a catalog entry, a crash report and the log): with the program's
// fonts built as the window builds them between frames, every character drawn has its glyph,
// no text drawn shows an id ("###"), and in a window of 720 by 480, the smallest the window
// can be, every button, link and other labelled item lies inside its window.
#include <windows.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <sstream>
#include <string>
#include <vector>

#include "manager/app/manager_app.h"
#include "manager/tests/app_fixture.h"
#include "manager/window/fonts.h"
#include "ui/glyph_requests.h"
#include "ui/style.h"
#include "ui/tests/plugins/item_hooks.h"

namespace trevn::manager {
namespace {

using i18n::Language;

// Written as UTF-8 bytes, so the text does not depend on how the compiler reads the source file's
// encoding.
constexpr const char kMixed[] =
    "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 "                      // Polish
    "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xBD\xD1\x8B\xD0\xB9 \xD0\xBC\xD0\xBE\xD0\xB4 "  // Russian
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "                   // Greek
    "\xE6\xB8\xB8\xE6\x88\x8F\xE6\x8F\x92\xE4\xBB\xB6 "                                   // Chinese
    "\xE5\x9C\xB0\xE5\x9B\xB3\xE3\x81\xAE\xE5\x87\xA1\xE4\xBE\x8B "  // Japanese
    "\xEC\xA7\x80\xEB\x8F\x84 "                                      // Korean
    "5 \xE2\x82\xAC";                                                // euro
constexpr const wchar_t kMixedFolder[] =
    L"Gry \u0418\u0433\u0440\u044B \u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u6E38\u620F \u20AC";

// Written out by hand: a language that is missing here is not tested.
constexpr Language kLanguages[] = {Language::english,
                                   Language::french,
                                   Language::german,
                                   Language::spanish,
                                   Language::chinese_simplified,
                                   Language::chinese_traditional,
                                   Language::japanese,
                                   Language::korean,
                                   Language::polish};

// The font pointer is good only until the fonts are built again, so faults() has to look at the
// texts before the next build.
struct DrawnText {
    const ImFont* font = nullptr;
    std::string text;
};

// Kept outside the fixture because the drawing hook is a plain function and cannot carry a pointer
// to the test.
std::vector<DrawnText>& drawn_texts() {
    static std::vector<DrawnText> texts;
    return texts;
}

void record_drawn_text(const ImFont* font, const char* begin, const char* end) {
    // Copies the characters, as the pointers belong to the drawing code and may not outlast the
    // call. The end is one past the last character.
    drawn_texts().push_back({font, std::string(begin, end)});
}

ui::PluginRow mixed_row(const char* id, std::int32_t group) {
    ui::PluginRow row;
    row.id = id;
    row.name = std::string(kMixed) + " " + id;
    row.version = "1.0.0";
    row.description = kMixed;
    row.group = group;
    row.loads = true;
    // Both the present state and the one after the next start are on, so the row shows no pending
    // change.
    row.next.on = row.now.on = true;
    ui::ModuleRow module;
    module.id = "mixed";
    module.name = kMixed;
    module.description = kMixed;
    module.next.on = module.now.on = true;
    row.modules.push_back(module);
    ui::SettingRow setting;
    setting.key = "title";
    setting.label = kMixed;
    setting.description = kMixed;
    setting.default_value = kMixed;
    setting.value = setting.value_now = kMixed;
    row.settings.push_back(setting);
    return row;
}

class Pages : public test::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without these file names ImGui neither reads window positions left by an earlier run nor
        // writes any, so the layout depends on this test alone.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(720.0f, 480.0f);
        // ImGui needs a time step above zero, and no real clock drives these frames.
        io.DeltaTime = 1.0f / 60.0f;
        test::record_items();
        ui::reset_glyph_requests();
        // The hook is global, so TearDown has to take it out again.
        ui::watch_drawn_texts(record_drawn_text);

        // The fonts the window builds, from free fonts under the names of the Windows ones;
        // one face of every Chinese, Japanese and Korean character stands for the system's.
        for (const auto& [source, name] : {std::pair{TREVN_TEST_FONT_SANS, L"segoeui.ttf"},
                                           std::pair{TREVN_TEST_FONT_BOLD, L"seguisb.ttf"},
                                           std::pair{TREVN_TEST_FONT_MONO, L"consola.ttf"},
                                           std::pair{TREVN_TEST_FONT_CJK, L"msyh.ttc"}}) {
            // The font builder looks for files by these names in the folder it is given. A font
            // that could not be copied would show up later as missing glyphs, so the set-up stops
            // here instead.
            ASSERT_TRUE(
                CopyFileW(std::filesystem::path(source).c_str(), (fonts / name).c_str(), FALSE))
                << source;
        }

        folder = game_folder(kMixedFolder);
        const std::filesystem::path trevn = std::filesystem::path(kMixedFolder) / L"trevn";
        // One line each of info, WARN and ERROR, so that the log is drawn in all three of these
        // levels.
        temp.write(trevn / L"trevn.log", std::string("[0.001 ms] info  loaded ") + kMixed +
                                             "\n[0.002 ms] WARN  " + kMixed +
                                             "\n[0.003 ms] ERROR " + kMixed + "\n");
        const std::string json =
            std::string("{\"time\": \"2026-05-01 10:00\", \"level\": \"in_plugin_code\", ") +
            "\"summary\": \"" + kMixed + "\", \"plugins_involved\": [\"mixed-scripts\"], " +
            "\"before_game_ready\": false, \"issues\": [{\"plugin\": \"mixed-scripts\", " +
            "\"url\": \"https://github.com/brinmoor/trevn/issues\"}]}";
        temp.write(trevn / L"crashes" / L"2026-05-01_10-00-00.json", json);
        // The row of 300 signs has no blank to break at and is wider than the window, which tests
        // how the report's text is kept inside its frame.
        temp.write(trevn / L"crashes" / L"2026-05-01_10-00-00.txt",
                   std::string("Crash in ") + kMixed + "\n" + std::string(300, '=') + "\n");

        Neighbours& n = neighbours();
        // Reports an installation with one file that differs from the package. That gives the
        // repair dialog something to show, and the plan below holds the one step that mends it.
        n.inspect_installation = [](const Package&, const std::filesystem::path&,
                                    const std::filesystem::path&) {
            InstallState state;
            state.state = InstallState::installed;
            state.version = "1.27.0";
            state.has_trevn_folder = true;
            state.differing = {{"trevn/plugins/trevn-game/trevn_game.dll", ""}};
            return state;
        };
        n.plan_install = [](const Package&, const InstallState&, const std::filesystem::path&,
                            const std::filesystem::path&, bool, const std::string&) {
            InstallPlan plan;
            plan.steps = {
                {StepKind::write_from_package, "trevn/plugins/trevn-game/trevn_game.dll", ""}};
            return plan;
        };
        n.rebuild_plugins = [](ManagerApp& app) {
            // One row for each of the groups yours, from mods and standard, with the middle one
            // waiting for approval, so that more of the page's headings and buttons are drawn than
            // a plain list would need.
            ui::PluginsView view;
            view.rows = {mixed_row("mixed-scripts", ui::RowGroup::yours),
                         mixed_row("from-a-mod", ui::RowGroup::from_mods),
                         mixed_row("trevn-game", ui::RowGroup::standard)};
            view.rows[1].state = ui::RowState::waits_for_approval;
            app.plugins_view = std::move(view);
        };
        n.load_builtin_catalog = [](std::string&) {
            // Fills the note, the page, the workshop link and the builds as well, because links
            // and texts for empty fields might not be drawn and would then go unchecked.
            CatalogPlugin entry;
            entry.id = "mixed-scripts";
            entry.name = kMixed;
            entry.summary = kMixed;
            entry.note = kMixed;
            entry.version = "1.0.0";
            entry.affects_gameplay = true;
            entry.page = "https://brinmoor.github.io/trevn/plugins/mixed-scripts/";
            entry.workshop = "https://steamcommunity.com/sharedfiles/filedetails/?id=1";
            entry.builds = {"eu4-1.37.5-steam-win64"};
            return std::optional<std::vector<CatalogPlugin>>(std::vector<CatalogPlugin>{entry});
        };
    }

    void TearDown() override {
        // The hook goes first, so that nothing is recorded while the context is taken down. The
        // two font pointers lead into the fonts of that context and are cleared after it, or the
        // next user would follow them into freed memory.
        ui::watch_drawn_texts(nullptr);
        ui::reset_glyph_requests();
        ImGui::DestroyContext(context_);
        ui::heading_font = nullptr;
        ui::mono_font = nullptr;
        AppTest::TearDown();
    }

    void frame(ManagerApp& app) {
        // Leaves only the texts of the newest frame, which is what faults() judges.
        drawn_texts().clear();
        ImGui::NewFrame();
        app.draw_frame();
        ImGui::Render();
    }

    // Frames of the page, with the fonts built again between them for the glyphs the texts
    // asked for, as the window does, until none is asked for.
    void settle(ManagerApp& app) {
        frame(app);
        // Each round takes the open requests, builds the fonts and draws again, which may ask for
        // further glyphs. Twenty rounds are the limit, so that a glyph no font has cannot keep the
        // loop going for ever; the check after it then fails. The fonts are built between frames
        // because ImGui uses them throughout a frame.
        for (int round = 0; round < 20 && ui::glyphs_requested(); ++round) {
            ui::take_glyph_requests();
            build_fonts_from(fonts.path(), 1.0f);
            frame(app);
        }
        EXPECT_FALSE(ui::glyphs_requested());
        // ImGui places and sizes much of a window by what it measured in the frame before, so two
        // more frames let the layout come to rest with the final fonts.
        frame(app);
        frame(app);
    }

    // What the last frame drew that is wrong, one line each.
    static std::string faults(std::string_view where) {
        std::ostringstream out;
        for (const DrawnText& drawn : drawn_texts()) {
            if (drawn.text.find("###") != std::string::npos) {
                out << where << ": an id is shown: " << drawn.text << "\n";
            }
            for (const char* s = drawn.text.c_str(); *s != '\0';) {
                unsigned int c = 0;
                // Moves on by the number of bytes the character took. The null end means that the
                // text runs to its terminating zero.
                s += ImTextCharFromUtf8(&c, s, nullptr);
                // Line feeds and other control characters have no glyph and need none.
                if (c < 0x20) continue;
                // The ordinary lookup would answer with the replacement glyph and hide what is
                // missing; this one gives null. The first missing character ends the text, so a
                // text is reported once.
                if (drawn.font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
                    out << where << ": no glyph for U+" << std::hex << c << std::dec << " in "
                        << drawn.text << "\n";
                    break;
                }
            }
        }
        const float display = ImGui::GetIO().DisplaySize.x;
        // A selectable reaches half the item spacing into the window's padding by design.
        const float slack = ImGui::GetStyle().ItemSpacing.x * 0.5f + 0.5f;
        for (const test::RecordedItem& item : test::recorded_items()) {
            // Items without a label have nothing to name in the report, and a window that scrolls
            // sideways may hold items beyond its edge.
            if (item.label.empty() || item.window == nullptr ||
                (item.window->Flags & ImGuiWindowFlags_HorizontalScrollbar) != 0) {
                continue;
            }
            // The nearer of the window's inner edge and the screen's edge, so a window that itself
            // hangs over the screen is caught too.
            const float right = std::min(item.window->InnerClipRect.Max.x, display);
            // With an item spacing of 8 the slack is 4.5: at an edge of 700 an item may end at 704
            // but not at 705. The second condition catches a narrow item that starts at the edge
            // or behind it, for instance from 700 to 703, which the slack alone would let through.
            if (item.rect.Max.x > right + slack || item.rect.Min.x >= right) {
                out << where << ": \"" << item.label << "\" reaches x " << item.rect.Max.x
                    << ", past " << right << " in " << item.window->Name << "\n";
            }
        }
        return out.str();
    }

    test::TempFolder fonts;
    std::wstring folder;
    ImGuiContext* context_ = nullptr;
};

TEST_F(Pages, EveryPageInEveryLanguageDrawsEveryCharacterAndFitsAt720) {
    for (const Language language : kLanguages) {
        // As --lang gives it, so that the game folder's settings do not choose another.
        i18n::set_language_override(language);
        // Set before the app is made, so that whatever it prepares at its start is already in this
        // language; the check below makes sure that making the app did not change it.
        i18n::set_current_language(language);
        auto app = answered_app(folder);
        ASSERT_EQ(i18n::current_language(), language);
        // Drops what the language before asked for and builds the fonts anew, so each language has
        // to request its own glyphs.
        ui::reset_glyph_requests();
        build_fonts_from(fonts.path(), 1.0f);
        // Faults of all pages are gathered and compared once, so a failure lists everything wrong
        // in that language and not only its first page.
        std::string found;
        for (const char* page : kPageLabels) {
            app->page = page;
            settle(*app);
            found += faults(std::string(i18n::language_code(language)) + " " + page);
        }
        app->page = "Trevn";
        app->open_plan_dialog(false);
        settle(*app);
        // ImGui derives a window's id from "###" onwards, so the dialog is found by this name
        // whatever its translated title says. Without this check, a dialog that did not open would
        // pass as one without faults.
        EXPECT_NE(ImGui::FindWindowByName("###plan"), nullptr);
        found += faults(std::string(i18n::language_code(language)) + " repair dialog");
        EXPECT_EQ(found, "");
    }
}

}  // namespace
}  // namespace trevn::manager
