/*
 * Drives a ManagerApp over a temporary game folder and checks what its sidebar and banner tell the
 * player. A case sets the fixture's answers (builds, installed, busy), makes the app and lets it
 * settle, then sets the app's own fields by hand. The expected texts are read either from the
 * app's functions or, after frames are drawn, from the notices the ImGui harness recorded. Fields
 * set by hand come after settling, so that the first refresh cannot overwrite them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "manager/app/manager_app.h"
#include "manager/settings/manager_settings.h"
#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"

namespace trevn::manager {
namespace {

using test::AppTest;

class Sidebar : public AppTest {
protected:
    void TearDown() override {
        // A settings error a case left would show in every later banner.
        std::string error;
        // Saving defaults to a writable path succeeds and so replaces the failure kept from an
        // earlier save. It runs before the base class takes the fixture down.
        save_manager_settings(ManagerSettings{}, temp / L"clean.toml", error);
        AppTest::TearDown();
    }

    // The notices drawn above the page, top first.
    static std::vector<std::string> banner() {
        // The height comes first in the pair, so sorting the pairs orders the notices from top to
        // bottom: one at y 12 comes before one at y 60. Two at the same height would fall back to
        // the order of their ids.
        std::vector<std::pair<float, std::string>> found;
        for (const char* id : {"elevated", "unknown-build", "launcher", "series", "running",
                               "elsewhere", "steam-elsewhere", "missed", "settings-error"}) {
            for (const ui::NoticeRecord& notice : test::ImGuiHarness::notices(id)) {
                found.emplace_back(notice.min.y, id);
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> ids;
        for (const auto& [y, id] : found) ids.push_back(id);
        return ids;
    }
};

TEST_F(Sidebar, BannerNoticesInTheirOrder) {
    const std::wstring folder = game_folder(L"game");
    struct Case {
        const char* name;
        bool unknown_build;
        bool launcher;
        bool is_busy;
        bool game_running;
        bool elsewhere;
        bool is_installed;
        bool steam_elsewhere;
        bool missed;
        bool settings_error;
        std::vector<std::string> expected;
    };
    // The rows fix which notices may stand together. With a series on, the launcher, running,
    // elsewhere and missed flags are set as well, yet just "unknown-build" and "series" may
    // appear; a running game without a series leaves "running" alone.
    const Case cases[] = {
        {"nothing to say", false, false, false, false, false, true, false, false, false, {}},
        {"all that can stand together",
         true,
         true,
         false,
         false,
         true,
         true,
         false,
         true,
         true,
         {"unknown-build", "launcher", "elsewhere", "missed", "settings-error"}},
        {"a series hides the rest of its kind",
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         {"unknown-build", "series"}},
        {"a running game hides the launcher",
         false,
         true,
         false,
         true,
         true,
         true,
         true,
         true,
         false,
         {"running"}},
        {"elsewhere only where Trevn is installed",
         false,
         false,
         false,
         false,
         true,
         false,
         true,
         false,
         false,
         {}},
        {"Steam starts another folder",
         false,
         false,
         false,
         false,
         false,
         true,
         true,
         true,
         false,
         {"steam-elsewhere", "missed"}},
    };
    test::ImGuiHarness gui;
    for (const Case& c : cases) {
        // An empty build name stands for an eu4.exe that was not recognised. It is set before the
        // app is made and settled, because the refresh takes its answer from the fixture.
        builds = {c.unknown_build ? "" : "eu4-1.37.5-steam-win64"};
        installed = c.is_installed;
        const auto app = make_app(folder);
        settle(*app);
        // The watch of the running game stays away while the case's state is set by hand.
        app->last_running_check = std::chrono::steady_clock::now() + std::chrono::hours(1);
        app->launcher_notice = c.launcher;
        busy = c.is_busy;
        app->game_running = c.game_running;
        if (c.elsewhere) app->running_elsewhere = {L"D:\\Other\\EU4"};
        if (c.steam_elsewhere) app->steam_start_folder = L"D:\\Steam\\EU4";
        app->trevn_missed = c.missed;
        std::string error;
        // An empty path makes the save fail, which is what brings up "settings-error". The rows
        // without that flag save to a real file, which also clears the failure of the row before.
        save_manager_settings(ManagerSettings{},
                              c.settings_error ? std::filesystem::path() : temp / L"clean.toml",
                              error);
        gui.frames(2, [&] { app->draw_frame(); });
        EXPECT_EQ(banner(), c.expected) << c.name;
        // The flag belongs to the fixture and outlives this row's app, so the next app must not
        // settle with a benchmark still on.
        busy = false;
    }
}

TEST_F(Sidebar, NoUnknownBuildNoticeBeforeTheSnapshot) {
    builds = {""};
    const auto app = make_app(game_folder(L"game"));
    std::promise<ManagerApp::Snapshot> pending;
    // The app's own first refresh has to end before the snapshot is dropped. The unfulfilled
    // future then plays a refresh still under way, so that the frames find neither a snapshot nor
    // a result to take.
    settle(*app);
    app->snapshot.reset();
    app->refresh_task = pending.get_future();
    test::ImGuiHarness gui;
    gui.frames(2, [&] { app->draw_frame(); });
    EXPECT_TRUE(banner().empty());
    // The sidebar itself is still drawn while the snapshot is awaited; just the notice about the
    // build waits.
    EXPECT_EQ(test::ImGuiHarness::children("sidebar").size(), 1u);
    // The promise is kept before the app goes, so the app is not left holding a future that never
    // becomes ready.
    pending.set_value(ManagerApp::Snapshot{});
}

TEST_F(Sidebar, PlayIsRefusedWithItsReason) {
    const std::wstring folder = game_folder(L"game");
    const auto app = make_app(folder);
    settle(*app);
    app->last_running_check = std::chrono::steady_clock::now() + std::chrono::hours(1);
    const std::string steam = "Starts the game through Steam";
    const std::string gog = "Opens the Paradox launcher, as GOG does. Press Play there.";
    const std::string elsewhere =
        "Steam starts EU4 from D:\\Steam\\EU4, not from this folder: the Manager cannot start "
        "the game here.";
    struct Case {
        const char* name;
        bool game_running;
        bool problem;
        bool is_busy;
        bool steam_elsewhere;
        bool gog_install;
        bool disabled;
        std::string hover;
    };
    // GOG changes the hover text but leaves Play on. Running, a folder problem and a benchmark
    // turn Play off and keep the usual text, and Steam starting another folder changes both.
    const Case cases[] = {
        {"free", false, false, false, false, false, false, steam},
        {"GOG", false, false, false, false, true, false, gog},
        {"running", true, false, false, false, false, true, steam},
        {"folder problem", false, true, false, false, false, true, steam},
        {"benchmark", false, false, true, false, false, true, steam},
        {"Steam starts another folder", false, false, false, true, false, true, elsewhere},
    };
    // One app serves all the rows, so every row writes each of the five conditions, false ones
    // included, and nothing carries over from the row before.
    for (const Case& c : cases) {
        app->game_running = c.game_running;
        app->snapshot->game.problem = c.problem ? "there is no eu4.exe in this folder" : "";
        busy = c.is_busy;
        app->steam_start_folder = c.steam_elsewhere ? L"D:\\Steam\\EU4" : L"";
        app->gog_install = c.gog_install;
        EXPECT_EQ(app->play_disabled(), c.disabled) << c.name;
        EXPECT_EQ(app->play_hover_text(false), c.hover) << c.name;
        // With true the same text gets the button's name as a first line, so the tooltip still
        // says which button it belongs to.
        EXPECT_EQ(app->play_hover_text(true), "Play EU4\n" + c.hover) << c.name;
    }
}

// After "Restart as administrator" the manager starts no game: Play and the benchmark are
// off, and the banner and Play's hover say why.
TEST_F(Sidebar, AnElevatedManagerStartsNoGame) {
    // The answer is replaced before the app is made, so the app never sees the real rights of the
    // test process.
    neighbours().process_elevated = [] { return true; };
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    app->last_running_check = std::chrono::steady_clock::now() + std::chrono::hours(1);
    ASSERT_TRUE(app->elevated);
    EXPECT_TRUE(app->play_disabled());
    const std::string why =
        "The Manager runs as administrator, so it starts no game: the game and its plugins would "
        "run with those rights too. Close it and start it again normally to play or to measure.";
    EXPECT_EQ(app->play_hover_text(false), why);
    test::ImGuiHarness gui;
    gui.frames(2, [&] { app->draw_frame(); });
    // The exact list also shows that no other notice joins in for this folder.
    EXPECT_EQ(banner(), std::vector<std::string>{"elevated"});

    neighbours().process_elevated = [] { return false; };
    EXPECT_FALSE(make_app(game_folder(L"other"))->elevated);
}

TEST_F(Sidebar, TheFolderLineNamesTheStoreAndTheBuild) {
    const std::wstring folder = game_folder(L"game");
    struct Case {
        const char* build;
        bool gog;
        const char* line;
    };
    const Case cases[] = {
        {"eu4-1.37.5-steam-win64", false, "Steam 1.37.5"},
        {"eu4-1.37.5.2-gog-win64", true, "GOG 1.37.5.2"},
        {"my-build", false, "Steam my-build"},
        {"", false, "Steam"},
    };
    for (const Case& c : cases) {
        builds = {c.build};
        const auto app = make_app(folder);
        settle(*app);
        // The store word follows this flag and not the build name: "my-build" names no store and
        // the line still begins with "Steam".
        app->gog_install = c.gog;
        EXPECT_EQ(app->folder_line_text(), c.line);
        const std::string hover = app->folder_hover_text();
        // The hover gives the whole build name on a second line; without a build there is no
        // second line and no trailing line break.
        EXPECT_EQ(hover, utf8_from_wide(folder) +
                             (*c.build != '\0' ? std::string("\neu4.exe: ") + c.build : ""));
    }
}

}  // namespace
}  // namespace trevn::manager
