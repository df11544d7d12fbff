/*
 * Tests the catalog page in two layers. The first tests call plain functions: catalog_card turns
 * an entry, a summary of what is installed and three flags into the texts, icon and button of one
 * card, and small helpers format the download question. The CatalogPage fixture then puts a
 * ManagerApp on a temporary game folder, swaps network and link access for lambdas in
 * neighbours(), and searches the text captured from drawn frames. Fetches and downloads end in
 * futures held by the app, so a test waits on the future and calls poll_tasks before it looks at
 * the outcome.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/tests/pe_builder.h"
#include "manager/app/catalog_page.h"
#include "manager/environment/game_folder.h"
#include "manager/install/tests/zip_writer.h"
#include "manager/tests/app_fixture.h"
#include "ui/i18n/texts.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/page_capture.h"

namespace trevn::manager {
namespace {

using test::AppTest;
using test::captured_frame;
using test::has;

// ARealBuildOffersInstall expects the real folder check to return exactly this text, so it cannot
// be changed for the card cases alone.
constexpr const char* kSteam = "eu4-1.37.5-steam-win64";

// Derives the page and zip links from id and version: "x" with "1.0.0" ends in
// /v1.0.0/x-1.0.0.zip. Several tests compare file names and links literally, so they depend on
// this pattern. The builds, trevn and workshop fields keep their defaults, which limit nothing and
// offer no link.
CatalogPlugin entry_named(const std::string& id, const std::string& version = "1.1.0") {
    CatalogPlugin entry;
    entry.id = id;
    entry.name = "Plugin " + id;
    entry.version = version;
    entry.page = "https://brinmoor.github.io/trevn/" + id;
    entry.zip.url = "https://github.com/brinmoor/" + id + "/releases/download/v" + version + "/" +
                    id + "-" + version + ".zip";
    // This is 1.5 * 1024 * 1024, which the dialog test expects to read as "1.5 MB".
    entry.zip.size = 1572864;
    // A SHA-256 has 64 hex digits; the dialog test looks for all of them.
    entry.zip.sha256 = std::string(64, 'a');
    return entry;
}

// Each row calls catalog_card with an entry listed at 1.1.0, the default of entry_named, so the
// versions in base decide between installed, older and newer.
TEST(CatalogCard, WhatEachEntrySaysAndOffers) {
    ManagerApp::InstalledSummary base;
    base.build_id = kSteam;
    base.loader_version = "1.27.0";
    // Against the listed 1.1.0 these are equal, older, newer, without a usable version, and equal
    // while a mod carries the plugin too.
    base.plugins = {{"listed", "1.1.0"},
                    {"older", "1.0.0"},
                    {"newer", "2.0.0"},
                    {"bare", "?"},
                    {"modded-here", "1.1.0"}};
    // "modded" is missing from base.plugins and "modded-here" is in both lists, which is what
    // separates the two mod lines.
    base.mod_plugins = {"modded", "modded-here"};
    // Each row names only what differs from an entry installed as listed on a known build.
    struct Case {
        // The rows use designated initializers, which C++ accepts only in the order of these
        // fields; a new field must be placed with that in mind.
        const char* name;
        std::string id;
        // Empty means no limit: the rows that leave it out fit on kSteam.
        std::vector<std::string> builds = {};
        std::string trevn = "";
        // The build found in the game folder; empty means it was not recognised, and then an entry
        // that names builds cannot fit.
        std::string build_id = kSteam;
        // When false, the button keeps its text but is disabled.
        bool can_check = true;
        bool blocked = false;
        CatalogIcon icon = CatalogIcon::none;
        // Empty when the entry fits; otherwise the reason shown to the user.
        std::string fit = "";
        std::string installation;
        // True only where the card offers the newer version; an outdated plugin that does not fit
        // this build leaves it false.
        bool update_line = false;
        std::string mod_line = "";
        // Empty means the card has no button, as for a plugin installed as listed or newer.
        std::string action = "";
        bool enabled = false;
    };
    const std::string other_build = "eu4-1.37.5.2-gog-win64";
    // "older" appears three times to show what each condition changes. Free, it offers 1.1.0 with
    // an enabled button; on another build the offer disappears and the button is disabled;
    // blocked, the offer stays and only the button is disabled. A misfit also outranks the check
    // icon: "listed" needs >=2.0.0 while the loader is 1.27.0, so it shows misfit although its
    // text still says "Installed."
    const Case cases[] = {
        {.name = "not installed",
         .id = "fresh",
         .installation = "Not installed.",
         .action = "Install...",
         .enabled = true},
        {.name = "installed as listed",
         .id = "listed",
         .icon = CatalogIcon::check,
         .installation = "Installed."},
        {.name = "an update",
         .id = "older",
         .icon = CatalogIcon::update,
         .installation = "Version 1.0.0 is installed; 1.1.0 is available.",
         .update_line = true,
         .action = "Update...",
         .enabled = true},
        {.name = "installed newer",
         .id = "newer",
         .icon = CatalogIcon::check,
         .installation = "Version 2.0.0 is installed."},
        {.name = "installed without a version",
         .id = "bare",
         .icon = CatalogIcon::check,
         .installation = "Version ? is installed.",
         .action = "Update...",
         .enabled = true},
        {.name = "another build",
         .id = "older",
         .builds = {other_build},
         .icon = CatalogIcon::misfit,
         .fit = "Not made for this game's build; it runs on eu4-1.37.5.2-gog-win64.",
         .installation = "Version 1.0.0 is installed.",
         .action = "Update..."},
        {.name = "an unknown build",
         .id = "fresh",
         .builds = {kSteam, other_build},
         .build_id = "",
         .icon = CatalogIcon::misfit,
         .fit = "It runs only on a game build Trevn knows.",
         .installation = "Not installed.",
         .action = "Install..."},
        {.name = "a newer loader needed, even when installed as listed",
         .id = "listed",
         .trevn = ">=2.0.0",
         .icon = CatalogIcon::misfit,
         .fit = "It needs Trevn >=2.0.0: run the Manager of a newer Trevn first.",
         .installation = "Installed."},
        {.name = "no diagnosis that could check",
         .id = "fresh",
         .can_check = false,
         .installation = "Not installed.",
         .action = "Install..."},
        {.name = "locked or downloading",
         .id = "older",
         .blocked = true,
         .icon = CatalogIcon::update,
         .installation = "Version 1.0.0 is installed; 1.1.0 is available.",
         .update_line = true,
         .action = "Update..."},
        {.name = "carried by a mod only",
         .id = "modded",
         .installation = "Not installed.",
         .mod_line = "An enabled mod carries it (see From mods on the Plugins page). A copy "
                     "installed here would load instead.",
         .action = "Install...",
         .enabled = true},
        {.name = "carried by a mod and installed",
         .id = "modded-here",
         .icon = CatalogIcon::check,
         .installation = "Installed.",
         .mod_line = "An enabled mod carries it too; the copy in trevn/plugins loads."},
    };
    for (const Case& c : cases) {
        CatalogPlugin entry = entry_named(c.id);
        entry.builds = c.builds;
        entry.trevn = c.trevn;
        // A fresh copy for each row, so that the build_id set by one case does not reach the next.
        ManagerApp::InstalledSummary installed = base;
        installed.build_id = c.build_id;
        const CatalogCard card = catalog_card(entry, installed, c.can_check, false, c.blocked);
        // The checks do not stop the loop, and the streamed name tells which row failed.
        EXPECT_EQ(card.icon, c.icon) << c.name;
        EXPECT_EQ(card.fit, c.fit) << c.name;
        EXPECT_EQ(card.installation, c.installation) << c.name;
        EXPECT_EQ(card.update_line, c.update_line) << c.name;
        EXPECT_EQ(card.mod_line, c.mod_line) << c.name;
        EXPECT_EQ(card.action, c.action) << c.name;
        EXPECT_EQ(card.action_enabled, c.enabled) << c.name;
    }
}

// The link needs both a workshop address in the entry and a false fourth argument, the GOG flag;
// the three calls change one of them at a time.
TEST(CatalogCard, WorkshopLinkOnlyOutsideGog) {
    ManagerApp::InstalledSummary installed;
    CatalogPlugin entry = entry_named("x");
    EXPECT_FALSE(catalog_card(entry, installed, true, false, false).workshop_link);
    entry.workshop = "https://steamcommunity.com/sharedfiles/filedetails/?id=1";
    EXPECT_TRUE(catalog_card(entry, installed, true, false, false).workshop_link);
    EXPECT_FALSE(catalog_card(entry, installed, true, true, false).workshop_link);
}

TEST(CatalogDownloadTexts, NameSourceAndSize) {
    // The unit is 1024 * 1024 bytes: with a million bytes this would read 1.6.
    EXPECT_EQ(megabytes_text(1572864), "1.5");
    // 1000000 / 1048576 is about 0.95, which rounds to 1.0.
    EXPECT_EQ(megabytes_text(1000000), "1.0");
    EXPECT_EQ(megabytes_text(0), "0.0");
    // French, German, Spanish and Polish write a decimal comma.
    i18n::set_current_language(i18n::Language::polish);
    EXPECT_EQ(megabytes_text(1572864), "1,5");
    // The language is shared state that outlives this test; the later checks compare English
    // texts.
    i18n::set_current_language(i18n::Language::english);
    const std::string url =
        "https://github.com/brinmoor/trevn-map/releases/download/v1.0.0/trevn-map-1.0.0.zip";
    // The file name is what follows the last slash, or the whole text when there is none.
    EXPECT_EQ(zip_file_name(url), "trevn-map-1.0.0.zip");
    // The source drops the scheme and everything from /releases/ on. A link without that part, as
    // in the last check, keeps its whole path.
    EXPECT_EQ(download_source(url), "github.com/brinmoor/trevn-map");
    EXPECT_EQ(zip_file_name("plain.zip"), "plain.zip");
    EXPECT_EQ(download_source("https://github.com/brinmoor/x/y.zip"),
              "github.com/brinmoor/x/y.zip");
}

// Gives each test an app that already shows the catalog, a display to draw it on and a record of
// opened links.
class CatalogPage : public AppTest {
protected:
    // The base setup runs first so that this hook is put on top of it. emplace_back makes an own
    // string from the view, which need not outlive the call.
    void SetUp() override {
        AppTest::SetUp();
        neighbours().open_https_link = [this](std::string_view link) { opened.emplace_back(link); };
    }

    // A game folder with trevn/ (so the snapshot has a diagnosis) or without it.
    std::unique_ptr<ManagerApp> page_app(bool with_trevn, const std::wstring& name = L"game") {
        // A test that makes several apps passes different names, so that files of one folder do
        // not show up in another.
        const std::wstring folder = game_folder(name.c_str());
        // An empty trevn.toml is enough for the folder to count as having Trevn. It is written
        // before make_app, so that the app finds it when it first reads the folder.
        if (with_trevn) temp.write(std::filesystem::path(name) / L"trevn" / L"trevn.toml", "");
        auto app = make_app(folder);
        settle(*app);
        // The watch of the running game stays away while a case sets the state by hand.
        app->last_running_check = std::chrono::steady_clock::now() + std::chrono::hours(1);
        app->page = "Catalog";
        return app;
    }

    // Blocks until the fetch has returned, then lets the app take over its result. A fetch hook
    // that itself waits must be released before this call, or it never returns.
    static void wait_for_fetch(ManagerApp& app) {
        app.catalog_task.wait();
        app.poll_tasks();
    }

    // The great height leaves room for several cards at once, so the tests look for texts without
    // scrolling.
    test::ImGuiHarness gui{1040.0f, 3000.0f};
    std::vector<std::string> opened;
};

// Runs two fetches on one app: a failed one leaves the list and adds a notice, a successful one
// replaces the list and removes the notice.
TEST_F(CatalogPage, AFailedFetchKeepsTheListAndALaterOneClearsTheNotice) {
    const auto app = page_app(true);
    app->catalog = std::vector<CatalogPlugin>{entry_named("kept")};
    std::promise<void> release;
    // The hook captures this by value and must be copyable, which a shared_future is and a plain
    // future is not.
    std::shared_future<void> released = release.get_future().share();
    neighbours().fetch_catalog = [released] {
        released.wait();
        CatalogFetch fetch;
        fetch.error = "GitHub answered 500";
        return fetch;
    };
    app->get_current_list();
    // The fetch is still held back here, so the frame shows the waiting text whatever the thread
    // timing.
    std::string text = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(has(text, "asking GitHub...")) << text;
    release.set_value();
    wait_for_fetch(*app);
    text = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_FALSE(test::ImGuiHarness::notices("refused").empty());
    EXPECT_TRUE(has(text, "The list was refused: GitHub answered 500")) << text;
    EXPECT_TRUE(has(text, "Plugin kept")) << text;
    EXPECT_TRUE(has(text, "The list of Manager 1.27.0.")) << text;

    // Replaced only after the first fetch has ended, so no running call uses the old hook.
    neighbours().fetch_catalog = [] {
        CatalogFetch fetch;
        fetch.plugins = std::vector<CatalogPlugin>{entry_named("fetched")};
        return fetch;
    };
    app->get_current_list();
    wait_for_fetch(*app);
    text = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(test::ImGuiHarness::notices("refused").empty());
    EXPECT_TRUE(has(text, "Plugin fetched")) << text;
    EXPECT_FALSE(has(text, "Plugin kept")) << text;
    EXPECT_TRUE(has(text, "The list from GitHub.")) << text;
}

TEST_F(CatalogPage, WithoutTrevnTheNoteStandsAboveTheEntries) {
    const auto app = page_app(false);
    app->catalog = std::vector<CatalogPlugin>{entry_named("a"), entry_named("b")};
    // ImGui settles sizes and positions over a first frame; the second one is measured and
    // captured.
    gui.frame([&] { app->draw_frame(); });
    const std::string text = captured_frame(gui, [&] { app->draw_frame(); });
    const auto notes = test::ImGuiHarness::notices("no-trevn");
    // ASSERT, because the element is indexed below.
    ASSERT_EQ(notes.size(), 1u);
    const auto cards = test::ImGuiHarness::children("plugin");
    ASSERT_EQ(cards.size(), 2u);
    // In ImGui y grows downwards, so the smaller value stands higher.
    EXPECT_LT(notes[0].min.y, cards[0]->Pos.y);
    EXPECT_TRUE(has(text, "Install...")) << text;
}

// A folder whose eu4.exe carries a real build's header fields, read by the manager's own
// folder check: the entries made for that build fit and offer Install.
TEST_F(CatalogPage, ARealBuildOffersInstall) {
    // Puts the real folder check in place of the fixture's, before make_app creates the app that
    // uses it.
    neighbours().check_game_folder = manager::check_game_folder;
    const std::wstring folder = game_folder(L"steam");
    temp.write(L"steam/eu4.exe",
               test::exe_with_build_header(0x66FE6AB9, 0x025E0000, 0x024BAF19, 0x01A337C8));
    temp.write(L"steam/trevn/trevn.toml", "");
    const auto app = make_app(folder);
    settle(*app);
    app->page = "Catalog";
    ASSERT_TRUE(app->snapshot);
    EXPECT_EQ(app->snapshot->game.build_id, kSteam);
    CatalogPlugin entry = entry_named("made-for-steam");
    entry.builds = {kSteam};
    app->catalog = std::vector<CatalogPlugin>{entry};
    // Checked once from the app's own summary and once as drawn, so a build id lost on the way
    // from the snapshot to either place would show.
    const CatalogCard card = catalog_card(entry, app->installed_summary(), true, false, false);
    EXPECT_EQ(card.fit, "");
    EXPECT_EQ(card.action, "Install...");
    EXPECT_TRUE(card.action_enabled);
    gui.frame([&] { app->draw_frame(); });
    const std::string text = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(has(text, "Install...")) << text;
    EXPECT_FALSE(has(text, "It runs only on a game build Trevn knows.")) << text;
}

TEST_F(CatalogPage, GogShowsNoWorkshop) {
    const auto app = page_app(true);
    CatalogPlugin entry = entry_named("w");
    entry.workshop = "https://steamcommunity.com/sharedfiles/filedetails/?id=5";
    entry.affects_gameplay = true;
    app->catalog = std::vector<CatalogPlugin>{entry};
    std::string text = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(has(text, "Steam Workshop comes with its mod")) << text;
    EXPECT_TRUE(has(text, "Subscribe on Steam Workshop")) << text;
    EXPECT_TRUE(has(text, "changes the game")) << text;
    // Changed on the same app between two frames: the card and the introduction both follow the
    // flag at the next drawing.
    app->gog_install = true;
    text = captured_frame(gui, [&] { app->draw_frame(); });
    // Searches for the bare word, so the introduction must drop it as well as the card.
    EXPECT_FALSE(has(text, "Workshop")) << text;
    EXPECT_TRUE(has(text, "Install puts one in trevn/plugins.")) << text;
}

TEST_F(CatalogPage, TheDialogAsksAndClosesItselfWhileADownloadRuns) {
    const auto app = page_app(true);
    const CatalogPlugin entry = entry_named("trevn-map", "1.0.0");
    app->ask_download(entry);
    // The first frame opens the requested dialog, the second captures it.
    gui.frame([&] { app->draw_frame(); });
    const std::string text = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(has(text, "Install Plugin trevn-map")) << text;
    EXPECT_TRUE(has(text,
                    "Download trevn-map-1.0.0.zip (1.5 MB) from "
                    "github.com/brinmoor/trevn-map?"))
        << text;
    EXPECT_TRUE(has(text, "It is installed only if its SHA-256 is " + entry.zip.sha256)) << text;

    // A download that runs: the dialog asked for again closes at once and shows no buttons.
    std::promise<ZipDownload> never;
    // A future without a result is what the app takes for a running download.
    app->download_task = never.get_future();
    app->open_download = true;
    gui.frame([&] { app->draw_frame(); });
    const std::string running = captured_frame(gui, [&] { app->draw_frame(); });
    // The space after "Download" matters: the progress text begins with "Downloading" and must not
    // match.
    EXPECT_FALSE(has(running, "Download trevn-map")) << running;
    EXPECT_TRUE(has(running, "Downloading trevn-map-1.0.0.zip...")) << running;
    // Reads ImGui's own stack of open popups, which proves the dialog closed and was not merely
    // left undrawn.
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
    // The app lets go of the future before the promise is fulfilled, so it never handles this
    // empty result as a finished download.
    app->download_task = {};
    never.set_value({});
}

TEST_F(CatalogPage, TheDownloadGetsItsOwnCopyOfTheEntry) {
    const auto app = page_app(true);
    std::string asked;
    neighbours().download_plugin_zip = [&asked](CatalogPlugin entry) {
        asked = entry.zip.url;
        return ZipDownload{{}, "GitHub answered 404"};
    };
    app->ask_download(entry_named("x", "1.0.0"));
    app->open_download = false;  // the dialog was shown, and its Download pressed
    app->start_download();
    app->download_entry->zip.url = "https://changed";
    // Also makes the read of asked below safe in order, since the hook may write it on another
    // thread.
    app->download_task.wait();
    app->poll_tasks();
    EXPECT_EQ(asked, "https://github.com/brinmoor/x/releases/download/v1.0.0/x-1.0.0.zip");
    EXPECT_FALSE(app->download_entry);
    EXPECT_TRUE(app->open_message);
    EXPECT_EQ(app->message_title, "The plugin was not installed");
    EXPECT_EQ(app->message_text, "changed: GitHub answered 404");
}

// Passes results straight to finish_download, without a task. Only a readable zip with an entry, a
// trevn folder and no running game leads to the zip dialog; a result without an entry is dropped
// silently.
TEST_F(CatalogPage, FinishedDownloads) {
    const std::string good_zip = test::make_zip({test::zip_file("x/plugin.toml", "id = \"x\"\n")});
    struct Case {
        const char* name;
        bool with_entry;
        bool with_trevn;
        bool running;
        ZipDownload download;
        const char* title;  // empty: no message
        // Compared as a beginning only, so the row "not a zip" need not repeat the zip reader's
        // own words after the file name.
        std::string text;
        bool zip_dialog;
    };
    const Case cases[] = {
        {"no entry", false, true, false, {good_zip, ""}, "", "", false},
        {"an error",
         true,
         true,
         false,
         {"", "the download has 1 bytes, the catalog says 2"},
         "The plugin was not installed",
         "x-1.0.0.zip: the download has 1 bytes, the catalog says 2",
         false},
        {"the game runs",
         true,
         true,
         true,
         {good_zip, ""},
         "Not now",
         "Close the game first.",
         false},
        {"no trevn folder",
         true,
         false,
         false,
         {good_zip, ""},
         "Not now",
         "Install Trevn first, then its plugins.",
         false},
        {"not a zip",
         true,
         true,
         false,
         {"these bytes are no zip", ""},
         "Not a plugin zip",
         "x-1.0.0.zip: ",
         false},
        {"a good zip", true, true, false, {good_zip, ""}, "", "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The numbered folder keeps the row without trevn from finding the one written for an
        // earlier row.
        const auto app = page_app(c.with_trevn, L"game" + std::to_wstring(++n));
        if (c.with_entry) app->download_entry = entry_named("x", "1.0.0");
        app->game_running = c.running;
        app->finish_download(c.download);
        // The entry is cleared after every outcome, failures included.
        EXPECT_FALSE(app->download_entry) << c.name;
        EXPECT_EQ(app->open_message, *c.title != '\0') << c.name;
        if (*c.title != '\0') {
            EXPECT_EQ(app->message_title, c.title) << c.name;
            EXPECT_EQ(app->message_text.substr(0, c.text.size()), c.text) << c.name;
        }
        EXPECT_EQ(app->open_zip, c.zip_dialog) << c.name;
        if (c.zip_dialog) {
            EXPECT_EQ(app->zip_name, "x-1.0.0.zip");
            EXPECT_TRUE(app->zip_archive);
            EXPECT_TRUE(app->zip_check);
        }
    }
}

TEST_F(CatalogPage, OnlyTheEntrysOwnLinksOpen) {
    const auto app = page_app(true);
    app->catalog = std::vector<CatalogPlugin>{entry_named("x")};
    // Nothing is opened by drawing alone.
    gui.frames(3, [&] { app->draw_frame(); });
    // The hook from SetUp records each link, so an empty list means none was passed on.
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace trevn::manager
