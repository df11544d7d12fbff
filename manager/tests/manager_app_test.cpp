#include "manager/app/manager_app.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "manager/settings/manager_settings.h"
#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"
#include "manager/tests/test_files.h"

namespace trevn::manager {
namespace {

using test::AppTest;

// Adds nothing to AppTest; googletest takes the suite's name from the fixture class.
class ManagerAppTest : public AppTest {};

// The order is the given folder, the saved one, then a found folder if there is exactly one over
// Steam and GOG together. One of each makes two, so nothing is chosen.
TEST_F(ManagerAppTest, TheFolderChosenAtTheStart) {
    const std::wstring given = game_folder(L"given");
    const std::wstring saved = game_folder(L"saved");
    const std::wstring steam = game_folder(L"steam");
    const std::wstring gog = game_folder(L"gog");
    ManagerSettings settings;
    settings.game_folder = saved;
    struct Case {
        const char* name;
        std::wstring given;
        bool with_saved;
        std::vector<std::filesystem::path> steam;
        std::optional<std::filesystem::path> gog;
        std::wstring chosen;
    };
    const Case cases[] = {
        {"--game first", given, true, {steam}, {}, given},
        {"manager.toml next", L"", true, {steam}, gog, saved},
        {"a single Steam folder", L"", false, {steam}, {}, steam},
        {"a single GOG folder", L"", false, {}, gog, gog},
        {"one of each is no choice", L"", false, {steam}, gog, L""},
        {"two Steam folders are no choice", L"", false, {steam, gog}, {}, L""},
        {"nothing", L"", false, {}, {}, L""},
    };
    for (const Case& c : cases) {
        std::string error;
        if (c.with_saved) {
            ASSERT_TRUE(save_manager_settings(settings, settings_file(), error));
        } else {
            // The cases share one settings file, so a case without saved settings has to clear
            // what an earlier one left.
            std::filesystem::remove(settings_file());
        }
        steam_folders = c.steam;
        gog_folder = c.gog;
        const auto app = make_app(c.given);
        EXPECT_EQ(app->game_folder, c.chosen) << c.name;
        // Looked at before settle: construction alone starts the refresh, and only if a folder was
        // chosen.
        EXPECT_EQ(app->refresh_task.valid(), !c.chosen.empty()) << c.name;
        settle(*app);
    }
}

TEST_F(ManagerAppTest, TheProgramsOwnGameFolderComesBeforeManagerToml) {
    std::string error;
    ManagerSettings settings;
    settings.game_folder = game_folder(L"saved");
    ASSERT_TRUE(save_manager_settings(settings, settings_file(), error));
    const std::filesystem::path own =
        std::filesystem::path(test::beside_test_program(L"x")).parent_path();
    const auto usable = neighbours().check_game_folder;
    neighbours().check_game_folder = [own, usable](const std::filesystem::path& folder) {
        if (folder != own) return usable(folder);
        GameFolder game;
        game.folder = folder;
        game.exe_regular = true;
        return game;
    };
    const auto app = make_app();
    EXPECT_EQ(std::filesystem::path(app->game_folder), own);
    settle(*app);
}

TEST_F(ManagerAppTest, ABuildOverrideAsksNothingChecksNothingAndSavesNothing) {
    ManagerSettings settings;
    settings.game_folder = game_folder(L"saved");
    settings.check_releases = true;
    settings.asked_releases = true;
    std::string error;
    ASSERT_TRUE(save_manager_settings(settings, settings_file(), error));
    const std::string before = *test::TempFolder::read(settings_file());

    // manager.toml's folder is not used and no release check starts.
    const auto unused = make_app({}, "eu4-1.37.5.2-gog-win64");
    EXPECT_EQ(unused->game_folder, L"");
    EXPECT_FALSE(unused->release_task.valid());
    EXPECT_FALSE(unused->catalog_task.valid());
    // The saved settings allow release checks, so it is the override that turns them off, and only
    // in memory: the file is compared with its earlier content at the end.
    EXPECT_FALSE(unused->settings.check_releases);
    EXPECT_TRUE(unused->settings.asked_releases);

    const std::wstring other = game_folder(L"other");
    const auto app = make_app(other, "eu4-1.37.5.2-gog-win64");
    settle(*app);
    ASSERT_TRUE(app->snapshot);
    EXPECT_EQ(app->snapshot->game.build_id, "eu4-1.37.5.2-gog-win64");
    // Repeated, as a check could also begin in a later round.
    for (int i = 0; i < 3; ++i) {
        watch_now(*app);
        app->poll_tasks();
    }
    EXPECT_EQ(running_checks, 0);
    EXPECT_EQ(test::TempFolder::read(settings_file()), before);
}

TEST_F(ManagerAppTest, ABrokenManagerShowsOnlyWhyAndTouchesNothing) {
    const std::wstring folder = game_folder(L"game");
    test::ImGuiHarness gui;
    // Built directly, to hand it the error text. The folder is one made by game_folder, and
    // folder_checks staying 0 shows that it was not even looked at.
    ManagerApp app(nullptr, std::nullopt, "TrevnManager.exe carries no Trevn package", folder,
                   std::nullopt);
    EXPECT_FALSE(app.refresh_task.valid());
    gui.frames(3, [&] { app.draw_frame(); });
    EXPECT_TRUE(test::ImGuiHarness::children("sidebar").empty());
    EXPECT_EQ(test::ImGuiHarness::notices("broken").size(), 1u);
    EXPECT_FALSE(app.snapshot);
    EXPECT_EQ(folder_checks, 0);
}

TEST_F(ManagerAppTest, TheSidebarIsNarrowBelowFiftyThreeFontSizes) {
    const std::wstring folder = game_folder(L"game");
    for (const bool narrow : {false, true}) {
        const float font = 13.0f;  // the library's own font
        // The limit is 53 * 13 = 689, so the windows are 690 and 688 wide. The sidebar is then
        // round(153.4) = 153 or round(42.9) = 43.
        test::ImGuiHarness gui(font * 53 + (narrow ? -1.0f : 1.0f), 600.0f);
        const auto app = make_app(folder);
        settle(*app);
        gui.frames(2, [&] { app->draw_frame(); });
        const auto sidebar = test::ImGuiHarness::children("sidebar");
        ASSERT_EQ(sidebar.size(), 1u);
        EXPECT_FLOAT_EQ(sidebar[0]->Size.x, std::round(font * (narrow ? 3.3f : 11.8f)));
    }
}

TEST_F(ManagerAppTest, PagesByTheirLabels) {
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    test::ImGuiHarness gui;
    // An unknown label draws its heading once, then the Trevn page.
    app->page = "Settings";
    gui.frame([&] { app->draw_frame(); });
    EXPECT_EQ(app->page, "Trevn");
    app->page = "Log";
    gui.frame([&] { app->draw_frame(); });
    EXPECT_EQ(app->page, "Log");
    // A running benchmark series keeps its page.
    busy = true;
    gui.frame([&] { app->draw_frame(); });
    EXPECT_EQ(app->page, "Benchmark");
    // A page chosen during the series is overwritten in the next frame; once busy is false the
    // same choice stays.
    app->page = "Crashes";
    gui.frame([&] { app->draw_frame(); });
    EXPECT_EQ(app->page, "Benchmark");
    busy = false;
    app->page = "Crashes";
    gui.frame([&] { app->draw_frame(); });
    EXPECT_EQ(app->page, "Crashes");
}

TEST_F(ManagerAppTest, UploadAnswersAskedForOnTheCommandLineWaitForTheRefresh) {
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    test::ImGuiHarness gui;
    for (const char* request : {"send-429-tomorrow", "send-unreadable"}) {
        app->page = "Trevn";
        app->dialog_request = request;
        std::promise<ManagerApp::Snapshot> pending;
        // A promise without a value stands for a refresh still running, so the request has to stay
        // and nothing may be sent until set_value.
        app->refresh_task = pending.get_future();
        gui.frame([&] { app->draw_frame(); });
        EXPECT_EQ(app->dialog_request, request);
        EXPECT_TRUE(send_outcomes.empty());

        pending.set_value(*app->snapshot);
        gui.frame([&] { app->draw_frame(); });
        EXPECT_EQ(app->dialog_request, "");
        EXPECT_EQ(app->page, "Benchmark");
        ASSERT_EQ(send_outcomes.size(), 1u) << request;
        send_outcomes.clear();
    }
    // Without a folder nothing is waited for.
    std::filesystem::remove(settings_file());
    // With the settings file gone, make_app() has no saved folder to fall back on.
    const auto empty = make_app();
    empty->dialog_request = "send-201";
    gui.frame([&] { empty->draw_frame(); });
    ASSERT_EQ(send_outcomes.size(), 1u);
    EXPECT_EQ(send_outcomes[0].status, 201);
}

// An uninstall request without an installation makes no plan, yet it is used up like the others,
// so it does not come back in later frames.
TEST_F(ManagerAppTest, PlanDialogsAskedForOnTheCommandLine) {
    test::ImGuiHarness gui;
    struct Case {
        const char* request;
        bool installed;
        int install_plans;
        int uninstall_plans;
    };
    const Case cases[] = {
        {"uninstall", false, 0, 0},
        {"uninstall", true, 0, 1},
        {"repair", false, 1, 0},
        {"Plan", true, 1, 0},
    };
    for (const Case& c : cases) {
        install_plans = uninstall_plans = 0;
        installed = c.installed;
        const auto app = make_app(game_folder(L"game"));
        // Set before settle, so the request is already waiting when the first frame is drawn.
        app->dialog_request = c.request;
        settle(*app);
        gui.frame([&] { app->draw_frame(); });
        EXPECT_EQ(app->dialog_request, "") << c.request;
        EXPECT_EQ(install_plans, c.install_plans) << c.request;
        EXPECT_EQ(uninstall_plans, c.uninstall_plans) << c.request;
        EXPECT_EQ(app->plan.has_value(), c.install_plans + c.uninstall_plans > 0) << c.request;
    }
}

}  // namespace
}  // namespace trevn::manager
