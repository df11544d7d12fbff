/*
 * Checks the way of a plugin zip through the manager, from the dropped file to the message after
 * installing. A zip is opened and checked, the dialog shows what the check found, and
 * install_checked_zip hands it to the installer, which the fixture replaces with a counter that
 * returns a prepared result. Many cases fill zip_archive and zip_check by hand and set open_zip,
 * others run the real check on a zip built in memory. Buttons and boxes are found by probing drawn
 * frames and then clicked.
 */
#include <gtest/gtest.h>

#include "core/tests/pe_builder.h"
#include "manager/cli/tests/check_fixtures.h"
#include "manager/install/tests/zip_writer.h"
#include "manager/tests/app_fixture.h"
#include "manager/tests/item_probe.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/page_capture.h"

namespace trevn::manager {
namespace {

using test::captured_frame;
using test::has;

constexpr const char kManifest[] =
    "trevn = 2\nid = \"sample\"\nname = \"Sample\"\nversion = \"1.0.0\"\n"
    "authors = [\"Ann\"]\ndescription = \"Shows things\"\nentry = \"sample.dll\"\n";

// Shared by the cases: the replaced installer reads install_result and counts in installs, so a
// case sets the result before it installs and can prove afterwards that nothing was installed.
class ZipDialog : public test::AppTest {
protected:
    void SetUp() override {
        // The base class comes first, since the replacement below has to go on top of the
        // neighbours it sets up.
        AppTest::SetUp();
        neighbours().install_plugin_zip = [this](const ZipArchive&, const PluginZipCheck&,
                                                 const std::filesystem::path& game) {
            ++installs;
            ZipInstall result = install_result;
            // A successful result names the folder built from the game path the app passed in, so
            // a wrong game folder would show up in the Done message. A failed one names no folder.
            if (result.done) result.folder = game / L"trevn" / L"plugins" / L"sample";
            return result;
        };
    }

    // The player ticks the box that says so in the error box, and the zip installs with one
    // click, once.
    void expect_installs_once_ticked(ManagerApp& app, const std::string& label) {
        // Probing and clicking draw further frames, so both need the function that draws the app.
        const auto draw = [&] { app.draw_frame(); };
        const auto box =
            test::probe_left_column(gui, draw, "###zip", label.c_str(), "skip", ui::notice_error);
        // In a helper a failed ASSERT leaves just the helper; the calling case goes on. The check
        // is needed because the position is read from the probe next.
        ASSERT_TRUE(box);
        gui.click(box->at, draw);
        EXPECT_TRUE(app.install_anyway);
        // Probed anew after the click, because whether the button is on is known from a frame
        // drawn with the tick set.
        const auto install = test::probe_button_row(gui, draw, "###zip", "###install");
        ASSERT_TRUE(install);
        EXPECT_FALSE(install->disabled);
        gui.click(install->at, draw);
        // Counts from the start of the case, so a caller must not have installed anything before.
        EXPECT_EQ(installs, 1);
    }

    // An app whose game folder holds trevn/, so that the snapshot has a diagnosis.
    std::unique_ptr<ManagerApp> zip_app() {
        temp.write(L"game/trevn/trevn.toml", "");
        return answered_app(game_folder(L"game"));
    }
    ZipArchive archive() {
        std::string error;
        auto zip = ZipArchive::open(
            test::make_zip({test::zip_file("sample/plugin.toml", kManifest)}), error);
        EXPECT_TRUE(zip) << error;
        return std::move(*zip);
    }
    // A check of a readable plugin, which the dialog shows.
    static PluginZipCheck readable_check() {
        PluginZipCheck check;
        check.id = "sample";
        check.version = "1.0.0";
        Manifest manifest;
        manifest.id = "sample";
        manifest.name = "Sample";
        manifest.authors = {"Ann", "Bo"};
        // The percent sign is there on purpose: a description is foreign text and has to be drawn
        // as it is, not taken as a format string.
        manifest.description = "Shows %s things";
        manifest.repository = "https://example.org/sample";
        check.report.manifest = manifest;
        return check;
    }
    void show(ManagerApp& app, PluginZipCheck check) {
        // Archive and check belong together: the dialog shows the check, and installing needs the
        // archive as well.
        app.zip_archive = archive();
        app.zip_name = "sample-1.0.0.zip";
        app.zip_check = std::move(check);
        // Cleared for every new zip, so a tick given for an earlier one does not count for this
        // one.
        app.install_anyway = false;
        // Only asks for the dialog; it opens while the frames below are drawn, which is why
        // probing has to come after them.
        app.open_zip = true;
        gui.frames(2, [&] { app.draw_frame(); });
    }
    std::string drawn(ManagerApp& app) {
        return captured_frame(gui, [&] { app.draw_frame(); });
    }

    test::ImGuiHarness gui{1040.0f, 1400.0f};
    ZipInstall install_result;
    int installs = 0;
};

TEST_F(ZipDialog, DroppedFilesByExtension) {
    const auto app = zip_app();
    // The same valid zip goes into all three files, so a different outcome can come just from the
    // name.
    const std::string zip = test::make_zip({test::zip_file("sample/plugin.toml", kManifest)});
    temp.write(L"drop/A.ZIP", zip);
    temp.write(L"drop/a.txt", zip);
    // For std::filesystem a name that is nothing but ".zip" is a stem without an extension, so it
    // is expected to be refused like a text file.
    temp.write(L"drop/.zip", zip);
    app->on_dropped_file((temp / L"drop" / L"a.txt").wstring());
    EXPECT_EQ(app->message_title, "Not a zip");
    EXPECT_EQ(app->message_text, "Drop a plugin's zip (<id>-<version>.zip) here to install it.");
    // Each message is closed before the next drop: a drop meets no open dialog.
    app->message_title.clear();
    app->open_message = false;
    app->on_dropped_file((temp / L"drop" / L".zip").wstring());
    EXPECT_EQ(app->message_title, "Not a zip");
    app->message_title.clear();
    app->open_message = false;
    // The extension is compared without case, and the name is later shown as it was written.
    app->on_dropped_file((temp / L"drop" / L"A.ZIP").wstring());
    EXPECT_EQ(app->message_title, "");
    EXPECT_TRUE(app->open_zip);
    ASSERT_TRUE(app->zip_check);
    EXPECT_EQ(app->zip_name, "A.ZIP");
}

// A dropped path longer than the window takes is refused whole, never cut to another file's
// name; a drop while a dialog is open is not taken.
TEST_F(ZipDialog, ALongDroppedPathIsRefusedAndADropWaitsForNoDialog) {
    const auto app = zip_app();
    // Three characters of "C:\", 1033 letters and four of ".zip" make 3 + 1033 + 4 = 1040, the
    // longest path that is taken.
    const std::wstring longest = L"C:\\" + std::wstring(1040 - 7, L'a') + L".zip";
    ASSERT_EQ(longest.size(), 1040u);
    // Five characters too long, and chosen so that its first 1040 form a path that ends in .zip as
    // well. Cutting instead of refusing would therefore go on with a different file.
    app->on_dropped_file(longest + L"x.zip");
    EXPECT_EQ(app->message_title, "Not a zip");
    EXPECT_EQ(app->message_text,
              "The path of the dropped file is longer than 1040 characters. Move the zip to a "
              "folder with a shorter path.");
    app->open_message = false;
    app->message_title.clear();
    app->on_dropped_file(longest);  // taken, and found missing
    // A different title from the one above shows that the length passed and that the file was
    // really looked for.
    EXPECT_EQ(app->message_title, "Not a plugin zip");

    app->message_title.clear();
    app->open_message = false;
    app->open_plan = true;  // a dialog waits to open
    app->on_dropped_file(longest);
    EXPECT_EQ(app->message_title, "");
    EXPECT_FALSE(app->open_message);
}

TEST_F(ZipDialog, LockedOrNotInstalledSaysWhy) {
    struct Case {
        const char* name;
        bool benchmark;
        bool game;
        bool trevn;
        std::string reason;
    };
    // The first row has the game running too and still names the benchmark, so the benchmark's
    // reason goes first. The last row has neither, which leaves the missing trevn folder as the
    // reason.
    const Case cases[] = {
        {"benchmark", true, true, true,
         "A start-up benchmark series is running: EU4 starts and quits by itself. The other pages "
         "are locked until the series ends."},
        {"game", false, true, true, "Close the game first."},
        {"no trevn folder", false, false, false, "Install Trevn first, then its plugins."},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ManagerApp> app;
        if (c.trevn) {
            app = zip_app();
        } else {
            // A folder without trevn/, so there is nothing yet that a plugin could be installed
            // into.
            app = make_app(game_folder(L"bare"));
            settle(*app);
        }
        busy = c.benchmark;
        app->game_running = c.game;
        // The zip is a valid one, so the refusal can come just from the state of the app and not
        // from the file.
        temp.write(L"p.zip", test::make_zip({test::zip_file("sample/plugin.toml", kManifest)}));
        app->open_plugin_zip(temp / L"p.zip");
        EXPECT_EQ(app->message_title, "Not now") << c.name;
        EXPECT_EQ(app->message_text, c.reason) << c.name;
        // No check is kept, so no dialog can open behind the message.
        EXPECT_FALSE(app->zip_check) << c.name;
        busy = false;
    }
}

TEST_F(ZipDialog, AnUnreadableZipSaysWhy) {
    const auto app = zip_app();
    // It begins with the letters of a zip but has none of its structure, so opening it fails
    // inside the reader and not at the file name.
    temp.write(L"broken.zip", "PK not really");
    app->open_plugin_zip(temp / L"broken.zip");
    EXPECT_EQ(app->message_title, "Not a plugin zip");
    EXPECT_TRUE(app->message_text.starts_with("broken.zip: ")) << app->message_text;
    // Something has to follow the file name and the colon: the reader's own reason must not be
    // empty.
    EXPECT_GT(app->message_text.size(), std::string("broken.zip: ").size());
    EXPECT_FALSE(app->zip_check);
}

TEST_F(ZipDialog, FactsOfAReadablePlugin) {
    const auto app = zip_app();
    PluginZipCheck check = readable_check();
    // With a folder set the dialog speaks of replacing a copy; the version decides whether it can
    // say which one.
    check.installed_folder = "sample";
    check.installed_version = "0.9.0";
    check.outside = {"README.md", "extra/x.txt"};
    show(*app, check);
    const std::string text = drawn(*app);
    // The description appears with its %s untouched, and the last entry is expected because the
    // check holds no problems.
    for (const char* part :
         {"sample-1.0.0.zip", "Sample 1.0.0", "id sample, by Ann, Bo", "Shows %s things",
          "Open its repository", "A plugin is native code",
          "It says it does not change the game (affects_gameplay = false).",
          "It replaces version 0.9.0 in trevn/plugins/sample. Its settings and data stay.",
          "Not installed (outside the plugin's folder in the zip): README.md, extra/x.txt",
          "trevn check found no problems with this eu4.exe."}) {
        EXPECT_TRUE(has(text, part)) << part << "\n" << text;
    }

    // No name: the id; no https link: no button; an installed copy without a version.
    check.report.manifest->name.clear();
    check.report.manifest->authors.clear();
    check.report.manifest->repository = "http://example.org/sample";
    check.installed_version.clear();
    show(*app, check);
    const std::string bare = drawn(*app);
    EXPECT_TRUE(has(bare, "sample 1.0.0")) << bare;
    EXPECT_TRUE(has(bare, "id sample")) << bare;
    EXPECT_FALSE(has(bare, "id sample, by")) << bare;
    EXPECT_FALSE(has(bare, "Open its repository")) << bare;
    EXPECT_TRUE(has(bare, "It replaces the installed copy in trevn/plugins/sample.")) << bare;
}

TEST_F(ZipDialog, ProblemsListedByWhetherTheBuildWasIdentified) {
    const auto app = zip_app();
    PluginZipCheck check = readable_check();
    // The second field is the line in the file; 0 means the problem belongs to the file as a
    // whole. The %n has to come out as plain text.
    check.report.problems = {{"sample/symbols.toml", 0, "first %n problem"},
                             {"sample/symbols.toml", 12, "second problem"},
                             {"sample/plugin.toml", 3, "third problem"}};
    show(*app, check);
    std::string text = drawn(*app);
    // Without an identified build the dialog names the first problem alone and leaves out the
    // others; it must not claim either that nothing was found.
    EXPECT_TRUE(has(text, "sample/symbols.toml: first %n problem")) << text;
    EXPECT_FALSE(has(text, "second problem")) << text;
    EXPECT_FALSE(has(text, "found no problems")) << text;

    // With a build name every problem is listed. A line number is added just where there is one:
    // 12 gives "symbols.toml:12:", while 0 gives no ":0".
    check.report.exe_build = "eu4-1.37.5-steam-win64";
    show(*app, check);
    text = drawn(*app);
    EXPECT_TRUE(has(text, "sample/symbols.toml: first %n problem")) << text;
    EXPECT_FALSE(has(text, "sample/symbols.toml:0")) << text;
    EXPECT_TRUE(has(text, "sample/symbols.toml:12: second problem")) << text;
    EXPECT_TRUE(has(text, "sample/plugin.toml:3: third problem")) << text;
}

TEST_F(ZipDialog, ARefusalCanOnlyBeCancelled) {
    const auto app = zip_app();
    PluginZipCheck check;
    check.refusal = "the zip holds no plugin.toml";
    show(*app, check);
    const std::string text = drawn(*app);
    EXPECT_TRUE(has(text, "This zip cannot be installed: the zip holds no plugin.toml")) << text;
    // The warning about native code helps to decide about installing, and a refused zip leaves
    // nothing to decide.
    EXPECT_FALSE(has(text, "native code")) << text;
    const auto draw = [&] { app->draw_frame(); };
    const auto install = test::probe_button_row(gui, draw, "###zip", "###install");
    ASSERT_TRUE(install);
    // The button stays in its row but is off, and no tick is offered that could turn it on.
    EXPECT_TRUE(install->disabled);
    gui.click(test::probe_button_row(gui, draw, "###zip", "###cancel")->at, draw);
    // Cancelling lets go of both the check and the archive, so a later install cannot pick up the
    // refused zip.
    EXPECT_FALSE(app->zip_check);
    EXPECT_FALSE(app->zip_archive);
}

TEST_F(ZipDialog, ASkippedPluginNeedsInstallItAnyway) {
    const auto app = zip_app();
    PluginZipCheck check = readable_check();
    // Unlike a refusal this is a warning the player may overrule: the plugin is fit to install but
    // would be skipped when the game starts.
    check.would_not_load = true;
    check.report.reason = i18n::literal_message("it needs eu4-1.37.5-steam-win64");
    show(*app, check);
    const auto draw = [&] { app->draw_frame(); };
    const std::string text = drawn(*app);
    EXPECT_TRUE(has(text,
                    "Trevn would not load it with this eu4.exe: it needs "
                    "eu4-1.37.5-steam-win64"))
        << text;
    auto install = test::probe_button_row(gui, draw, "###zip", "###install");
    ASSERT_TRUE(install);
    EXPECT_TRUE(install->disabled);

    // There has to be a single such box, as the helper finds the tick by the id of this notice.
    ASSERT_EQ(test::ImGuiHarness::notices("skip").size(), 1u);
    expect_installs_once_ticked(*app, "Install it anyway");
}

// A zip whose entry DLL no player's game can load, checked as the manager checks it: the player
// reads in his language that the plugin will not load and why, in the box he decides in, and
// installs it only once he has ticked it.
TEST_F(ZipDialog, AnEntryThatCannotLoadIsToldInThePlayersLanguageAndNeedsInstallItAnyway) {
    const auto app = zip_app();
    // Set before the zip is checked and drawn, so that the check's reason and the dialog's words
    // are both expected in German.
    i18n::set_current_language(i18n::Language::german);
    const std::string built_for_32_bit =
        cli::test::built_for(::trevn::test::plugin_entry_dll({"KERNEL32.dll"}), 0x14C, 0x10B);
    std::string error;
    std::optional<ZipArchive> zip = ZipArchive::open(
        test::make_zip(
            {test::zip_file("sample/plugin.toml",
                            "id = \"sample\"\nname = \"Sample\"\nversion = \"1.0.0\"\n"
                            "api = 2\nentry = \"sample.dll\"\naffects_gameplay = false\n"),
             test::zip_file("sample/sample.dll", built_for_32_bit)}),
        error);
    ASSERT_TRUE(zip) << error;
    // Runs the real check on the built zip instead of filling a result by hand, so the reason
    // shown comes from looking at the DLL itself.
    PluginZipCheck check = check_plugin_zip(*zip, temp / L"game", temp / L"check", {});
    // A DLL that cannot be loaded is no refusal, or the player would have nothing to overrule.
    ASSERT_EQ(check.refusal, "");
    app->zip_archive = std::move(*zip);
    app->zip_name = "sample-1.0.0.zip";
    app->zip_check = std::move(check);
    app->install_anyway = false;
    app->open_zip = true;
    const auto draw = [&] { app->draw_frame(); };
    gui.frames(2, draw);

    auto install = test::probe_button_row(gui, draw, "###zip", "###install");
    ASSERT_TRUE(install);
    EXPECT_TRUE(install->disabled);
    // Clicks the button while it is off; the count has to stay at 0, which the helper at the end
    // relies on too.
    gui.click(install->at, draw);
    EXPECT_EQ(installs, 0);
    const std::string text = drawn(*app);
    EXPECT_TRUE(has(text,
                    "sample.dll ist für 32-Bit-Windows gebaut und das Spiel ist 64-Bit, "
                    "daher kann Trevn das Plugin nicht laden."))
        << text;
    // The German sentence writes "32-Bit", so finding "32-bit" would mean that an English text
    // slipped through.
    EXPECT_FALSE(has(text, "32-bit")) << text;
    EXPECT_FALSE(has(text, "cannot load")) << text;
    ASSERT_EQ(test::ImGuiHarness::notices("skip").size(), 1u);
    // The box is found by its label, and that is drawn in the current language, so the label has
    // to be translated as well.
    expect_installs_once_ticked(*app, i18n::tr("Install it anyway"));
}

// Installed anyway, a plugin that will not load is not said to load: the Done message says it
// is installed but will not load when the game starts, and why, in the player's language, with
// the words of the box he ticked.
TEST_F(ZipDialog, AfterInstallItAnywayTheDoneMessageSaysItWillNotLoadAndWhy) {
    const auto app = zip_app();
    const std::string built_for_32_bit =
        cli::test::built_for(::trevn::test::plugin_entry_dll({"KERNEL32.dll"}), 0x14C, 0x10B);
    // The bytes are built once and opened anew for each row, because the archive is moved into the
    // app and used up there.
    const std::string zip = test::make_zip(
        {test::zip_file("sample/plugin.toml",
                        "id = \"sample\"\nname = \"Sample\"\nversion = \"1.0.0\"\n"
                        "api = 2\nentry = \"sample.dll\"\naffects_gameplay = false\n"),
         test::zip_file("sample/sample.dll", built_for_32_bit)});
    struct Case {
        i18n::Language language;
        bool would_not_load;  // with this eu4.exe, besides
        std::string text;
    };
    // The first three rows have the DLL as the one reason. The English row adds a mismatch with
    // eu4.exe and expects both reasons, each on a line of its own, with the mismatch first.
    const Case cases[] = {
        {i18n::Language::german, false,
         "sample ist in trevn/plugins/sample installiert, wird aber beim Spielstart nicht "
         "geladen.\n\nsample.dll ist für 32-Bit-Windows gebaut und das Spiel ist 64-Bit, "
         "daher kann Trevn das Plugin nicht laden."},
        {i18n::Language::polish, false,
         "sample zainstalowano w trevn/plugins/sample, ale nie wczyta się przy starcie "
         "gry.\n\nPlik sample.dll jest zbudowany dla 32-bitowego systemu Windows, a gra jest "
         "64-bitowa, więc Trevn nie może wczytać wtyczki."},
        {i18n::Language::japanese, false,
         "sample は trevn/plugins/sample にインストールされましたが、"
         "ゲームの起動時に読み込まれません。\n\n"
         "sample.dll は 32 ビット Windows 向けにビルドされていますが、"
         "ゲームは 64 ビットのため、Trevn はプラグインを読み込めません。"},
        {i18n::Language::english, true,
         "sample is installed in trevn/plugins/sample, but it will not load when the game "
         "starts.\n\nTrevn would not load it with this eu4.exe: it needs eu4-1.37.5-steam-win64\n"
         "sample.dll is built for 32-bit Windows and the game is 64-bit, so Trevn cannot load "
         "the plugin."},
    };
    // The replaced installer reports success, so the message is the one for an installed plugin,
    // and the warning in it can come just from the check.
    install_result.done = true;
    for (const Case& c : cases) {
        // Comes before the check and the install, so both make their texts in this row's language.
        i18n::set_current_language(c.language);
        std::string error;
        std::optional<ZipArchive> archive = ZipArchive::open(zip, error);
        ASSERT_TRUE(archive) << error;
        PluginZipCheck check = check_plugin_zip(*archive, temp / L"game", temp / L"check", {});
        ASSERT_EQ(check.refusal, "");
        ASSERT_TRUE(check.cannot_load);
        if (c.would_not_load) {
            // Set on top of the real check's result, so that both grounds for not loading hold at
            // once.
            check.would_not_load = true;
            check.report.reason = i18n::literal_message("it needs eu4-1.37.5-steam-win64");
        }
        app->zip_archive = std::move(*archive);
        app->zip_check = std::move(check);
        // Gives the tick by hand, as this case calls the install directly and draws no dialog.
        app->install_anyway = true;
        app->install_checked_zip();
        EXPECT_EQ(app->message_title, i18n::tr("Done")) << i18n::language_code(c.language);
        EXPECT_EQ(app->message_text, c.text) << i18n::language_code(c.language);
        // Lets the refresh started by the install finish, so that the next row begins with an app
        // at rest.
        settle(*app);
    }
}

TEST_F(ZipDialog, InstallChecksTheGameAndTheBenchmarkAgain) {
    const auto app = zip_app();
    app->zip_archive = archive();
    app->zip_check = readable_check();
    // Changes the fixture's answer and not the app's flag: the game started after the zip was
    // checked, and installing has to ask again to notice it.
    running.running = true;
    app->install_checked_zip();
    EXPECT_EQ(app->message_title, "Nothing changed");
    EXPECT_EQ(app->message_text, "EU4 is running from this folder. Close it first.");
    EXPECT_TRUE(app->zip_check);  // kept: only the dialog closed
    // Both the fixture's answer and the app's own flag are cleared, so that the benchmark is the
    // one obstacle left for the next call.
    running.running = false;
    app->game_running = false;

    busy = true;
    app->install_checked_zip();
    EXPECT_EQ(app->message_title, "Nothing changed");
    EXPECT_TRUE(has(app->message_text, "A start-up benchmark series is running"));
    busy = false;
    // Both refusals came before the installer was called.
    EXPECT_EQ(installs, 0);

    install_result.done = false;
    install_result.error = "trevn/plugins/sample: in use";
    // Refused access is what adds the paragraph about Windows to the error and makes the message
    // offer the restart as administrator.
    install_result.access_refused = true;
    app->install_checked_zip();
    EXPECT_EQ(app->message_title, "The plugin was not installed");
    EXPECT_TRUE(app->message_text.starts_with("trevn/plugins/sample: in use\n\nWindows refused"));
    EXPECT_TRUE(app->message_offers_admin);
    // Once the installer has really been called the zip is let go even if it failed, and a refresh
    // starts, as the folder may have changed. That is why archive and check are set again further
    // down.
    EXPECT_FALSE(app->zip_check);
    EXPECT_TRUE(app->refresh_task.valid());
    settle(*app);

    app->zip_archive = archive();
    app->zip_check = readable_check();
    // Reset as a whole, so that the error and the refused access of the failed attempt do not stay
    // in the successful one.
    install_result = {};
    install_result.done = true;
    app->install_checked_zip();
    EXPECT_EQ(app->message_title, "Done");
    EXPECT_EQ(app->message_text,
              "sample is installed in trevn/plugins/sample. It loads when the game starts.");
    // The failed attempt and the successful one make two; the refusals at the start added none.
    EXPECT_EQ(installs, 2);
    settle(*app);
}

}  // namespace
}  // namespace trevn::manager
