/*
 * Checks the page that installs, repairs and removes Trevn. A case puts an InstallState into the
 * snapshot of a settled app, draws a frame and looks at the text and the notice boxes that were
 * drawn; nothing is installed. The same state also goes to trevn_page_actions, which decides the
 * button's label and what is enabled, so that notice and button can be held against each other.
 * Other cases cover the note about another manager copy, the file list, the Start menu entry and
 * the question about release checks.
 */
#include <objbase.h>

#include <gtest/gtest.h>

#include "core/base/executable_path.h"
#include "manager/app/trevn_page.h"
#include "manager/shell/shortcut.h"
#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/page_capture.h"

namespace trevn::manager {
namespace {

using test::captured_frame;
using test::has;

// An installation whose lists of missing, differing and foreign files are empty. It has no manager
// copy, so by itself it does not count as complete; cases add a copy or faults to it.
InstallState installed_state(std::string version) {
    InstallState state;
    state.state = InstallState::installed;
    state.version = std::move(version);
    state.has_trevn_folder = true;
    return state;
}

// A loader the manager knows by name. With it in other_loaders the page can write "Replace
// EU4DLL..." instead of speaking of an unknown version.dll.
OtherLoader eu4dll() {
    OtherLoader loader;
    loader.kind = OtherLoader::eu4dll;
    loader.files = {"version.dll"};
    return loader;
}

class TrevnPage : public test::AppTest {
protected:
    // The app has answered its questions and holds a snapshot, so cases can write to app->snapshot
    // at once.
    std::unique_ptr<ManagerApp> page_app() { return answered_app(game_folder(L"game")); }
    test::ImGuiHarness gui{1040.0f, 1400.0f};
};

TEST_F(TrevnPage, StateNoticeRowByRow) {
    struct Case {
        const char* name;
        InstallState state;
        // The notice kind as a number: 0 goes with the complete installation, 1 with states that
        // need attention, such as changed files or a foreign version.dll, and 3 with plain
        // information such as "not installed".
        int kind;
        std::string text;
        bool newer_line;
    };
    InstallState nothing;
    InstallState kept;
    kept.has_trevn_folder = true;
    InstallState complete = installed_state("1.27.0");
    // A missing trevn.toml is no damage: this state lists it and is still expected to be called
    // complete, given that this manager's own copy is in the folder.
    complete.missing = {{"trevn/trevn.toml", ""}};
    complete.has_manager_copy = true;
    complete.manager_copy_is_this = true;
    InstallState damaged = installed_state("1.27.0");
    damaged.differing = {{"trevn/plugins/trevn-game/trevn_game.dll", ""}};
    InstallState other_loader_back;
    other_loader_back.state = InstallState::foreign_version_dll;
    other_loader_back.other_loaders = {eu4dll()};
    other_loader_back.has_trevn_folder = true;
    // The same foreign version.dll without a trevn folder. The folder alone decides between
    // "replaced Trevn's version.dll" and "is installed in this folder".
    InstallState other_loader = other_loader_back;
    other_loader.has_trevn_folder = false;
    InstallState foreign;
    foreign.state = InstallState::foreign_version_dll;
    // Against the carried 1.27.0, 1.28.0 counts as newer and gets the extra line, while 1.26.0
    // counts as older. A version that cannot be read as numbers is treated like the older one, so
    // the installed text is shown and no claim of being newer is made.
    const Case cases[] = {
        {"trevn folder kept", kept, 3, "Trevn is not installed (no version.dll).", false},
        {"nothing", nothing, 3, "Trevn is not installed. The game starts as usual (vanilla).",
         false},
        {"complete", complete, 0, "Trevn 1.27.0 is installed and complete.", false},
        {"damaged", damaged, 1,
         "Trevn 1.27.0 is installed, but some of its files differ from its package:", false},
        {"newer installed", installed_state("1.28.0"), 1,
         "Trevn 1.28.0 is installed. This Manager carries Trevn 1.27.0.", true},
        {"older installed", installed_state("1.26.0"), 3,
         "Trevn 1.26.0 is installed. This Manager carries Trevn 1.27.0.", false},
        {"unreadable version", installed_state("one point nine"), 3,
         "Trevn one point nine is installed. This Manager carries Trevn 1.27.0.", false},
        {"other loader, trevn kept", other_loader_back, 1,
         "EU4DLL replaced Trevn's version.dll. Your plugins and settings are still in the trevn "
         "folder: replace EU4DLL again to bring Trevn back.",
         false},
        {"other loader", other_loader, 1,
         "EU4DLL is installed in this folder. Trevn replaces it: its files move to "
         "trevn-legacy-backup, and uninstalling Trevn can put them back.",
         false},
        {"unknown version.dll", foreign, 1, "version.dll in the game folder is not Trevn's.",
         false},
    };
    const auto app = page_app();
    for (const Case& c : cases) {
        // The state is swapped inside the existing snapshot, so the next frame has to draw it
        // without a refresh.
        app->snapshot->install_state = c.state;
        const std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
        const auto boxes = test::ImGuiHarness::notices("state");
        // This has to stop the case when it fails, because the next line reads the first box.
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].kind, c.kind) << c.name;
        EXPECT_TRUE(has(drawn, c.text)) << c.name << "\n" << drawn;
        EXPECT_EQ(has(drawn, "The installed Trevn is newer"), c.newer_line) << c.name;
    }
}

TEST_F(TrevnPage, CompleteOnlyWithThisManagersCopy) {
    const auto app = page_app();
    InstallState state = installed_state("1.27.0");
    state.missing = {{"trevn/trevn.toml", ""}};
    state.has_manager_copy = true;
    state.manager_copy_is_this = true;
    app->snapshot->install_state = state;
    // Draws a new frame at each call, so the text taken after a change of state is not that of the
    // earlier frame.
    const auto frame = [&] { return captured_frame(gui, [&] { app->draw_frame(); }); };
    std::string drawn = frame();
    EXPECT_TRUE(has(drawn, "Repair...")) << drawn;
    EXPECT_TRUE(has(drawn, "nothing to repair")) << drawn;
    EXPECT_FALSE(has(drawn, "Show the files")) << drawn;
    // The last two arguments are the tick for replacing a foreign version.dll and the lock on
    // changes; neither is on here, so the button is off just because there is nothing to do.
    TrevnPageActions actions = trevn_page_actions(state, "1.27.0", false, false);
    EXPECT_TRUE(actions.complete);
    EXPECT_FALSE(actions.install_enabled);
    EXPECT_EQ(actions.install_label, "Repair...");

    // The files stay as they were and just the manager's copy is gone. That alone turns "complete"
    // into work for the button, so the "nothing to repair" line has to vanish with it.
    state.has_manager_copy = false;
    state.manager_copy_is_this = false;
    app->snapshot->install_state = state;
    drawn = frame();
    EXPECT_FALSE(has(drawn, "is installed and complete")) << drawn;
    EXPECT_TRUE(has(drawn, "Trevn 1.27.0 is installed. Repairing copies this Manager into the "
                           "game folder."))
        << drawn;
    EXPECT_FALSE(has(drawn, "nothing to repair")) << drawn;
    actions = trevn_page_actions(state, "1.27.0", false, false);
    EXPECT_FALSE(actions.complete);
    EXPECT_TRUE(actions.install_enabled);
}

// The notice and the install button answer one question about the folder: the ok notice
// "complete" comes exactly with the plain, disabled button and "nothing to repair"; whenever
// the button offers work, the notice says what there is to do.
TEST_F(TrevnPage, NoticeAndButtonFollowOneJudgement) {
    struct Case {
        const char* name;
        InstallState state;
        int kind;
        std::string text;
        std::string label;
        bool complete;  // plain disabled button with "nothing to repair"
    };
    // Takes the state by value and returns the changed copy, so one base state can serve several
    // rows with different answers about the copy.
    const auto with_copy = [](InstallState state, bool copy, bool is_this) {
        state.has_manager_copy = copy;
        state.manager_copy_is_this = is_this;
        return state;
    };
    InstallState toml_missing = installed_state("1.27.0");
    toml_missing.missing = {{"trevn/trevn.toml", ""}};
    InstallState changed = installed_state("1.27.0");
    changed.differing = {{"trevn/plugins/trevn-map/trevn_map.dll", ""}};
    InstallState foreign;
    foreign.state = InstallState::foreign_version_dll;
    const std::string complete = "Trevn 1.27.0 is installed and complete.";
    const std::string copy_it =
        "Trevn 1.27.0 is installed. Repairing copies this Manager into the game folder.";
    // Just the beginning of the sentence, which is enough to tell this notice from the others.
    const std::string differs = "Trevn 1.27.0 is installed, but some of its files differ";
    // The rows pair each file state with the three answers about the manager's copy: this one,
    // another one, or none. Changed files outweigh the copy and give kind 1 with or without it;
    // with whole files a missing or different copy gives kind 3 and the offer to copy this
    // manager.
    const Case cases[] = {
        {"complete, this manager's copy", with_copy(installed_state("1.27.0"), true, true), 0,
         complete, "Repair...", true},
        {"only trevn.toml missing, this copy", with_copy(toml_missing, true, true), 0, complete,
         "Repair...", true},
        {"no manager copy", with_copy(installed_state("1.27.0"), false, false), 3, copy_it,
         "Repair...", false},
        {"another manager's copy", with_copy(installed_state("1.27.0"), true, false), 3, copy_it,
         "Repair...", false},
        {"a file changed, this copy", with_copy(changed, true, true), 1, differs, "Repair...",
         false},
        {"a file changed, no copy", with_copy(changed, false, false), 1, differs, "Repair...",
         false},
        {"older installed, this copy", with_copy(installed_state("1.26.0"), true, true), 3,
         "Trevn 1.26.0 is installed. This Manager carries Trevn 1.27.0.",
         "Install this Trevn 1.27.0...", false},
        {"nothing installed", InstallState{}, 3, "Trevn is not installed.",
         "Install Trevn 1.27.0...", false},
        {"unknown version.dll", foreign, 1, "version.dll in the game folder is not Trevn's.",
         "Install Trevn 1.27.0...", false},
    };
    const auto app = page_app();
    for (const Case& c : cases) {
        app->snapshot->install_state = c.state;
        const std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
        const auto boxes = test::ImGuiHarness::notices("state");
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].kind, c.kind) << c.name;
        EXPECT_TRUE(has(drawn, c.text)) << c.name << "\n" << drawn;
        EXPECT_TRUE(has(drawn, c.label)) << c.name << "\n" << drawn;
        EXPECT_EQ(has(drawn, "nothing to repair"), c.complete) << c.name << "\n" << drawn;
        // The replace tick is passed as true so that the row with the unknown version.dll has its
        // button on. Without the tick that button would be off although there is work to do, and
        // the comparison of install_enabled with complete below would fail.
        const TrevnPageActions actions = trevn_page_actions(c.state, "1.27.0", true, false);
        EXPECT_EQ(actions.complete, c.complete) << c.name;
        EXPECT_EQ(actions.install_label, c.label) << c.name;
        EXPECT_EQ(actions.install_enabled, !c.complete) << c.name;
        // One judgement: the ok notice never stands beside a button that offers work.
        EXPECT_EQ(boxes[0].kind == 0, actions.complete) << c.name;
    }
}

TEST_F(TrevnPage, ButtonLabelsCheckboxAndLock) {
    InstallState foreign;
    foreign.state = InstallState::foreign_version_dll;
    // It has the same state value as the foreign one; just the named loader tells them apart. A
    // known loader is replaced without asking for the tick, an unknown file is not.
    InstallState replaced;
    replaced.state = InstallState::foreign_version_dll;
    replaced.other_loaders = {eu4dll()};
    struct Case {
        const char* name;
        InstallState state;
        bool replace;
        bool locked;
        std::string label;
        bool ask;
        bool install;
        bool uninstall;
    };
    // The lock wins over everything: "foreign locked" is ticked and still cannot install.
    // Uninstalling is open just for the installed and unlocked row, as the foreign rows hold no
    // Trevn to remove.
    const Case cases[] = {
        {"nothing", InstallState{}, false, false, "Install Trevn 1.27.0...", false, true, false},
        {"foreign, not ticked", foreign, false, false, "Install Trevn 1.27.0...", true, false,
         false},
        {"foreign, ticked", foreign, true, false, "Install Trevn 1.27.0...", true, true, false},
        {"other loader", replaced, false, false, "Replace EU4DLL...", false, true, false},
        {"older", installed_state("1.26.0"), false, false, "Install this Trevn 1.27.0...", false, true,
         true},
        {"locked", installed_state("1.26.0"), false, true, "Install this Trevn 1.27.0...", false, false,
         false},
        {"foreign locked", foreign, true, true, "Install Trevn 1.27.0...", true, false, false},
    };
    // These calls need no app and no frame: the actions follow from the four arguments alone.
    for (const Case& c : cases) {
        const TrevnPageActions actions = trevn_page_actions(c.state, "1.27.0", c.replace, c.locked);
        EXPECT_EQ(actions.install_label, c.label) << c.name;
        EXPECT_EQ(actions.ask_replace, c.ask) << c.name;
        EXPECT_EQ(actions.install_enabled, c.install) << c.name;
        EXPECT_EQ(actions.uninstall_enabled, c.uninstall) << c.name;
    }

    // The page draws what the actions say; a running game locks it, while the Start menu link
    // stays drawn.
    const auto app = page_app();
    InstallState state = foreign;
    // The Start menu link concerns the manager's copy in the game folder, so the state has to have
    // one for the link to be drawn.
    state.has_manager_copy = true;
    app->snapshot->install_state = state;
    // Sends the shortcut to the temporary folder, so the player's real Start menu is neither read
    // nor changed.
    neighbours().start_menu_shortcut_path = [this] { return temp / L"Programs" / L"Trevn Manager.lnk"; };
    const std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(has(drawn, "Replace the other version.dll")) << drawn;
    EXPECT_TRUE(has(drawn, "Add to the Start menu")) << drawn;
    app->game_running = true;
    EXPECT_TRUE(app->changes_locked());
    const std::string locked = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(has(locked, "Add to the Start menu")) << locked;
}

// Whether this manager runs from the game folder is taken by file identity with the refresh,
// never while a frame is drawn; the note about another TrevnManager.exe follows it.
TEST_F(TrevnPage, TheOtherManagerNoteFollowsTheRefresh) {
    // The test program plays the manager here: its own folder given as the game folder has to
    // count as "runs from the game folder", and the temporary folder must not.
    const std::filesystem::path own = executable_path();
    ManagerApp::SnapshotInput input;
    input.own_path = own;
    input.game_folder = own.parent_path();
    EXPECT_TRUE(ManagerApp::build_snapshot(input).manager_in_folder);
    input.game_folder = temp.path();
    EXPECT_FALSE(ManagerApp::build_snapshot(input).manager_in_folder);

    const auto app = page_app();
    InstallState state = installed_state("1.27.0");
    // A copy is in the folder and manager_copy_is_this keeps its default, so the page takes it for
    // another version and shows the note.
    state.has_manager_copy = true;
    app->snapshot->install_state = state;
    const std::string note = "TrevnManager.exe in the game folder is another version";
    EXPECT_TRUE(has(captured_frame(gui, [&] { app->draw_frame(); }), note));
    // The flag is set in the snapshot by hand, with no refresh in between. That the note vanishes
    // in the next frame shows that drawing relies on the stored answer.
    app->snapshot->manager_in_folder = true;
    EXPECT_FALSE(has(captured_frame(gui, [&] { app->draw_frame(); }), note));
}

TEST_F(TrevnPage, FilesListLeavesOutAMissingTrevnToml) {
    InstallState state = installed_state("1.27.0");
    state.missing = {{"trevn/trevn.toml", ""}, {"trevn/docs/README.txt", ""}};
    state.differing = {{"version.dll", ""}};
    state.foreign = {"trevn/plugins/trevn-game/extra.dll"};
    // Four entries give three lines: of the two missing files trevn.toml is left out, then come
    // the differing file and the foreign one, in this order. The count in "Show the files (3)"
    // follows the lines and not the entries.
    const std::vector<std::string> expected = {
        "trevn/docs/README.txt is missing", "version.dll differs",
        "trevn/plugins/trevn-game/extra.dll does not belong to Trevn"};
    EXPECT_EQ(repair_file_lines(state), expected);

    const auto app = page_app();
    app->snapshot->install_state = state;
    const std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(has(drawn, "Show the files (3)")) << drawn;
    // The label with the count is drawn while the lines under it are not, since the list starts
    // folded.
    EXPECT_FALSE(has(drawn, "version.dll differs")) << "closed at first\n" << drawn;
}

TEST_F(TrevnPage, StartMenuStateFollowsTheFolder) {
    // Shortcuts are COM objects, made in the window thread's apartment.
    struct Apartment {
        Apartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
        ~Apartment() { CoUninitialize(); }
    } apartment;
    const std::filesystem::path shortcut = temp / L"Programs" / L"Trevn Manager.lnk";
    // The Programs folder does not exist yet in the temporary folder, and the shortcut is to be
    // saved into it.
    std::filesystem::create_directories(shortcut.parent_path());
    neighbours().start_menu_shortcut_path = [&] { return shortcut; };
    const auto app = page_app();
    const std::wstring first = app->game_folder;
    // Puts a file where the shortcut will point, as if the manager had been copied into the first
    // game folder.
    temp.write(L"game/TrevnManager.exe", "MZ");
    std::string error;
    ASSERT_TRUE(create_shortcut(shortcut, std::filesystem::path(first) / L"TrevnManager.exe", error))
        << error;
    InstallState state = installed_state("1.27.0");
    state.has_manager_copy = true;
    app->snapshot->install_state = state;
    std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(has(drawn, "Trevn Manager is in the Start menu.")) << drawn;
    // The page remembers for which folder it looked at the shortcut; this is what lets it notice
    // below that the folder has changed.
    EXPECT_EQ(app->start_menu_checked_for, first);

    const std::wstring second = game_folder(L"other");
    temp.write(L"other/TrevnManager.exe", "MZ");
    // Just the folder changes; the shortcut file stays and still points into the first folder. The
    // next frame has to look again and find that the entry is not this folder's, or the page would
    // claim an entry that starts another copy.
    app->game_folder = second;
    drawn = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_EQ(app->start_menu_checked_for, second);
    EXPECT_FALSE(app->start_menu_entry);
    EXPECT_TRUE(has(drawn, "Add to the Start menu")) << drawn;
}

TEST_F(TrevnPage, ReleaseQuestionIsAnsweredOnce) {
    const auto app = page_app();
    app->settings.asked_releases = false;
    // Atomic because the check may run in the background task behind release_task while the test
    // reads the count here.
    std::atomic<int> checks{0};
    neighbours().check_release = [&](std::wstring_view) {
        ++checks;
        return net::ReleaseCheck{};
    };
    std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_TRUE(has(drawn, "Yes, check for releases")) << drawn;
    EXPECT_EQ(test::ImGuiHarness::notices("ask-releases").size(), 1u);
    // Answers directly instead of clicking the button. The answer has to reach the settings in
    // memory and the file, hence the reload two lines further down; otherwise the question would
    // come back at the next start.
    app->answer_release_question(true);
    EXPECT_TRUE(app->settings.asked_releases);
    EXPECT_TRUE(app->settings.check_releases);
    EXPECT_TRUE(load_manager_settings(settings_file()).asked_releases);
    drawn = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_FALSE(has(drawn, "Yes, check for releases")) << drawn;
    // A future without a task must not be waited for, hence valid(). Both tasks have to end before
    // poll_tasks takes their results, and before the counter, which the replaced check holds by
    // reference, goes out of scope.
    if (app->release_task.valid()) app->release_task.wait();
    if (app->catalog_task.valid()) app->catalog_task.wait();
    app->poll_tasks();
    // One answer starts one check, and neither the frame drawn afterwards nor the polling starts
    // another.
    EXPECT_EQ(checks, 1);
}

}  // namespace
}  // namespace trevn::manager
