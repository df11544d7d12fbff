/*
 * Tests what follows from choosing a game folder: which answers are taken over from the overlay
 * plugin's settings there, what is saved, and which page is drawn. The fixture writes the
 * overlay's schema and the player's values as two files, and the app or the free functions read
 * them from the folder. Choosing a folder acts in two steps: settings, language and start folder
 * change at once, while the folder check arrives with settle(). Several checks therefore stand
 * before settle() on purpose.
 */
#include "manager/app/folder_choice.h"

#include <gtest/gtest.h>

#include "manager/app/manager_app.h"
#include "manager/settings/manager_settings.h"
#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"

namespace trevn::manager {
namespace {

using test::AppTest;

// The defaults "ask" and "game" both mean that the player has not decided, so they have to read as
// no answer. A language outside this list, such as "xx", is no valid value.
constexpr const char kOverlaySchema[] = R"([setting.language]
type = "enum"
default = "game"
label = "Language"
values = [{ name = "game" }, { name = "en" }, { name = "fr" }, { name = "zh_hant" }]

[setting.release_check]
type = "enum"
default = "ask"
label = "Check for new Trevn releases"
values = [{ name = "ask" }, { name = "on" }, { name = "off" }]
)";

class FolderChoice : public AppTest {
protected:
    // A game folder with the overlay's settings and the player's values of them.
    std::wstring overlay_folder(const wchar_t* name, const std::string& values) {
        // The schema lies with the plugin and the values under data. Calling this again with the
        // same name replaces the values, which the adoption test relies on.
        const std::wstring folder = game_folder(name);
        temp.write(std::filesystem::path(name) / L"trevn/plugins/trevn-overlay/settings.toml",
                   kOverlaySchema);
        temp.write(std::filesystem::path(name) / L"trevn/data/trevn-overlay/settings.toml", values);
        return folder;
    }
};

TEST_F(FolderChoice, TheOverlaysAnswers) {
    // An empty optional means that the overlay gives no answer, which differs from false, a plain
    // "off".
    struct Case {
        std::string values;
        std::optional<bool> release;
        std::optional<i18n::Language> language;
    };
    const Case cases[] = {
        {"release_check = \"on\"\n", true, std::nullopt},
        {"release_check = \"off\"\nlanguage = \"fr\"\n", false, i18n::Language::french},
        {"release_check = \"ask\"\nlanguage = \"game\"\n", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"language = \"zh_hant\"\n", std::nullopt, i18n::Language::chinese_traditional},
        {"language = \"xx\"\n", std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, g0, g1 and so on, so no values carry over.
        const std::wstring folder = overlay_folder((L"g" + std::to_wstring(n++)).c_str(), c.values);
        EXPECT_EQ(overlay_release_answer(folder), c.release) << c.values;
        EXPECT_EQ(overlay_language_setting(folder), c.language) << c.values;
    }
    // A folder without the overlay's files gives no answer and no error.
    EXPECT_EQ(overlay_release_answer(game_folder(L"plain")), std::nullopt);
    // A language setting that is not an enum names nothing.
    const std::wstring odd = game_folder(L"odd");
    // The default "fr" would be a known language, so it is the type alone that makes the result
    // empty.
    temp.write(L"odd/trevn/plugins/trevn-overlay/settings.toml",
               "[setting.language]\ntype = \"string\"\ndefault = \"fr\"\nlabel = \"L\"\n");
    EXPECT_EQ(overlay_language_setting(odd), std::nullopt);
}

TEST_F(FolderChoice, TheOverlaysReleaseAnswerIsAdoptedOnlyWhileNoneIsGiven) {
    struct Case {
        const char* value;
        bool asked;
        bool check;
    };
    const Case cases[] = {{"on", true, true}, {"off", true, false}, {"ask", false, false}};
    for (const Case& c : cases) {
        // The round before saved its answer, and a saved answer wins over the overlay's. Without
        // the removal "off" would find the "on" of the first round.
        std::filesystem::remove(settings_file());
        const auto app =
            make_app(overlay_folder(L"game", std::string("release_check = \"") + c.value + "\"\n"));
        EXPECT_EQ(app->settings.asked_releases, c.asked) << c.value;
        EXPECT_EQ(app->settings.check_releases, c.check) << c.value;
        // "on" starts the checks at once.
        EXPECT_EQ(app->release_task.valid(), c.check) << c.value;
        EXPECT_EQ(app->catalog_task.valid(), c.check) << c.value;
        // The answer is saved with the new folder.
        EXPECT_EQ(load_manager_settings(settings_file()).asked_releases, c.asked) << c.value;
        settle(*app);
    }
    // An answer the player gave in the manager stands.
    ManagerSettings declined;
    // check_releases keeps its default of false, so together the two fields say that the player
    // was asked and declined.
    declined.asked_releases = true;
    std::string error;
    ASSERT_TRUE(save_manager_settings(declined, settings_file(), error));
    const auto app = make_app(overlay_folder(L"game", "release_check = \"on\"\n"));
    EXPECT_FALSE(app->settings.check_releases);
    EXPECT_FALSE(app->release_task.valid());
    settle(*app);
}

TEST_F(FolderChoice, TheSameFolderAgainIsReadAgainButNotSaved) {
    const std::wstring folder = game_folder(L"game");
    const auto app = make_app(folder);
    settle(*app);
    EXPECT_EQ(load_manager_settings(settings_file()).game_folder, folder);
    // With the file gone, its mere existence later shows whether a save took place.
    ASSERT_TRUE(std::filesystem::remove(settings_file()));
    const int checks = folder_checks;
    // State that belongs to the old reading of the folder; choosing the folder again must clear it
    // even though the path is the same.
    app->trevn_missed = true;
    app->set_log_text("[0 ms] info  x\n");
    app->set_game_folder(folder);
    // The old snapshot is dropped at once, before the new one is there.
    EXPECT_FALSE(app->snapshot);
    EXPECT_FALSE(app->trevn_missed);
    EXPECT_TRUE(app->log_lines.empty());
    settle(*app);
    EXPECT_EQ(folder_checks, checks + 1);
    EXPECT_FALSE(test::TempFolder::exists(settings_file()));

    const std::wstring other = game_folder(L"other");
    app->set_game_folder(other);
    EXPECT_EQ(load_manager_settings(settings_file()).game_folder, other);
    EXPECT_TRUE(test::TempFolder::exists(settings_file()));
    settle(*app);
}

TEST_F(FolderChoice, AGogFolderHasNoSteamStartFolder) {
    const std::wstring steam = game_folder(L"steam");
    const std::wstring gog = game_folder(L"gog");
    // This file is all that sets the folder apart from the other two, and it is what makes it
    // count as a GOG install.
    temp.write(L"gog/goggame-2057001589.info", "{}");
    const std::wstring other = game_folder(L"other");
    steam_folders = {steam};
    const auto app = make_app(gog);
    EXPECT_TRUE(app->gog_install);
    EXPECT_EQ(app->steam_start_folder, L"");
    // The start folder is filled only when the chosen folder is neither a GOG install nor the
    // Steam folder itself. The three choices here go through GOG, another folder and Steam, giving
    // empty, the Steam path and empty.
    app->set_game_folder(other);
    EXPECT_FALSE(app->gog_install);
    EXPECT_EQ(std::filesystem::path(app->steam_start_folder), std::filesystem::path(steam));
    app->set_game_folder(steam);
    EXPECT_EQ(app->steam_start_folder, L"");
    settle(*app);
}

TEST_F(FolderChoice, TheLanguageFollowsTheOverlayUnlessOneIsForced) {
    const std::wstring french = overlay_folder(L"fr", "language = \"fr\"\n");
    const std::wstring game = overlay_folder(L"game", "language = \"game\"\n");
    const auto app = make_app();
    // Korean is in neither folder's settings, so a language left unchanged can be told from one
    // that was set.
    i18n::set_current_language(i18n::Language::korean);
    app->follow_folder_language(french);
    EXPECT_EQ(i18n::current_language(), i18n::Language::french);
    // "game" leaves it to the game's own choice, which is not the overlay's.
    app->follow_folder_language(game);
    EXPECT_NE(i18n::current_language(), i18n::Language::french);
    EXPECT_NE(i18n::current_language(), i18n::Language::korean);

    // The override is forced while the folder still says French, so German must win.
    i18n::set_language_override(i18n::Language::german);
    app->follow_folder_language(french);
    EXPECT_EQ(i18n::current_language(), i18n::Language::german);
}

TEST_F(FolderChoice, OnlyTheFirstCandidateIsThePrimaryChoice) {
    steam_folders = {temp / L"s1", temp / L"s2"};
    gog_folder = temp / L"g";
    const auto app = make_app();
    ASSERT_EQ(app->game_folder, L"");
    test::ImGuiHarness gui;
    gui.frames(3, [&] { app->draw_frame(); });
    const auto cards = test::ImGuiHarness::children("game");
    // Two Steam folders and one GOG folder give three cards. The ASSERT also guards the indexing
    // below.
    ASSERT_EQ(cards.size(), 3u);
    const ImU32 accent = IM_COL32(0xE8, 0x85, 0x3D, 0xFF);
    EXPECT_TRUE(test::ImGuiHarness::draws_colour(cards[0], accent));
    EXPECT_FALSE(test::ImGuiHarness::draws_colour(cards[1], accent));
    EXPECT_FALSE(test::ImGuiHarness::draws_colour(cards[2], accent));
    EXPECT_TRUE(test::ImGuiHarness::children("sidebar").empty());
}

TEST_F(FolderChoice, AFolderWithAProblemKeepsTheChooserWithItsReason) {
    // The folder is never created, so the check finds a problem with it. The chooser then stays,
    // which shows in the missing sidebar, and gives a single notice.
    const auto app = make_app((temp / L"empty").wstring());
    settle(*app);
    test::ImGuiHarness gui;
    gui.frames(3, [&] { app->draw_frame(); });
    EXPECT_EQ(test::ImGuiHarness::notices("folder-error").size(), 1u);
    EXPECT_TRUE(test::ImGuiHarness::children("sidebar").empty());
    // The folder is kept and saved all the same.
    EXPECT_EQ(load_manager_settings(settings_file()).game_folder, (temp / L"empty").wstring());
}

}  // namespace
}  // namespace trevn::manager
