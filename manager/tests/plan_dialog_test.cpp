/*
 * Checks how an install plan is worded, shown and run. The step lines are compared as plain
 * strings, the dialog through the text and buttons of drawn frames, and run_plan through the
 * message it leaves on the app. The PlanDialog fixture puts fakes in place of the code that would
 * carry out a plan, start the removal copy or name the Start menu entry. A test sets the fakes'
 * answers first, then draws frames or calls run_plan, and last reads the app's fields and what the
 * fakes recorded.
 */
#include <objbase.h>

#include <gtest/gtest.h>

#include "manager/app/trevn_page.h"
#include "manager/shell/shortcut.h"
#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"
#include "manager/tests/item_probe.h"
#include "ui/tests/page_capture.h"

namespace trevn::manager {
namespace {

using test::captured_frame;
using test::has;

// Steps are numbered from 0, so plan_of(8) ends with trevn/file7, and finding that line proves the
// list is drawn to its end. plan_of(0) has neither steps nor a refusal.
InstallPlan plan_of(std::size_t steps) {
    InstallPlan plan;
    for (std::size_t i = 0; i < steps; ++i) {
        plan.steps.push_back({StepKind::write_from_package, "trevn/file" + std::to_string(i), ""});
    }
    return plan;
}

class PlanDialog : public test::AppTest {
protected:
    void SetUp() override {
        // The base goes first, so nothing it sets up can overwrite the fakes below.
        AppTest::SetUp();
        // The arguments are ignored and no step is carried out. The outcome is read through this
        // at the time of the call, so a test may still change it after the app is made.
        neighbours().run_install_plan = [this](const ZipArchive&, const InstallPlan&,
                                               const std::filesystem::path&,
                                               const std::filesystem::path&) {
            ++runs;
            return outcome;
        };
        neighbours().start_removal_copy = [this](const std::filesystem::path& target) {
            removal_targets.push_back(target);
            return removal_starts;
        };
        // The shortcut lies in the temporary folder, so no test touches the user's own Start menu.
        // Its parent folder is not created here; a test that writes the shortcut has to do that.
        neighbours().start_menu_shortcut_path = [this] { return shortcut(); };
    }
    std::filesystem::path shortcut() const { return temp / L"Programs" / L"Trevn Manager.lnk"; }

    std::unique_ptr<ManagerApp> dialog_app() { return answered_app(game_folder(L"game")); }
    // Sets the fields directly instead of going through open_plan_dialog, so a test can show a
    // plan no planner would give. Nothing is drawn yet: the dialog appears in the frames the
    // caller draws next.
    void open(ManagerApp& app, InstallPlan plan, bool uninstall) {
        app.plan = std::move(plan);
        app.plan_uninstall = uninstall;
        app.open_plan = true;
    }
    std::string shown(ManagerApp& app) {
        return captured_frame(gui, [&] { app.draw_frame(); });
    }

    test::ImGuiHarness gui{1040.0f, 1400.0f};
    // What the fake runner returns. Tests that loop over cases assign {} first, or a field set for
    // one case would carry over to the next.
    InstallOutcome outcome;
    // Counts calls of the fake runner; zero means the plan was stopped before it got there.
    int runs = 0;
    bool removal_starts = true;
    std::vector<std::filesystem::path> removal_targets;
};

TEST(PlanStepLine, EachKind) {
    struct Case {
        StepKind kind;
        std::string line;
    };
    // Each kind gets both a path and a target, but the target shows only in the line of a move. A
    // marker step gives an empty line.
    const Case cases[] = {
        {StepKind::write_from_package, "write a/b"},
        {StepKind::copy_manager, "copy the Manager to a/b"},
        {StepKind::remove, "remove a/b"},
        {StepKind::remove_tree, "remove the folder a/b"},
        {StepKind::remove_if_empty, "remove a/b if empty"},
        {StepKind::remove_file, "remove a/b"},
        {StepKind::move, "move a/b to c/{0}"},
        {StepKind::write_marker, ""},
    };
    for (const Case& c : cases) {
        // A path with a placeholder of its own stays as it is.
        EXPECT_EQ(plan_step_line({c.kind, "a/b", "c/{0}"}), c.line);
    }
}

// In Korean a plan line's particles agree with the path before them: "TrevnManager.exe로",
// "eu4으로" would be wrong, "trevn/data이" too.
TEST(PlanStepLine, KoreanParticlesFitThePaths) {
    struct Case {
        StepKind kind;
        const char* path;
        const char* target;
        std::string line;
    };
    // The particle follows the last sound as it is read in Korean. The digit 1 is "il", which ends
    // in l and takes 로 like a vowel does, while 3 is "sam" and takes 으로. In the same way "data"
    // ends in a vowel and takes 가, "fast-map" in a consonant and takes 이.
    const Case cases[] = {
        {StepKind::copy_manager, "C:/Games/eu4/TrevnManager.exe", "",
         "Manager를 C:/Games/eu4/TrevnManager.exe로 복사"},
        {StepKind::remove_if_empty, "trevn/plugins/fast-map", "",
         "trevn/plugins/fast-map이 비어 있으면 삭제"},
        {StepKind::remove_if_empty, "trevn/data", "", "trevn/data가 비어 있으면 삭제"},
        {StepKind::move, "version.dll", "trevn/backup/version.dll",
         "version.dll을 trevn/backup/version.dll로 이동"},
        {StepKind::move, "trevn/plugins/sample", "trevn/backup/1",
         "trevn/plugins/sample을 trevn/backup/1로 이동"},
        // A path holding what looks like a hedge is shown as it is.
        {StepKind::move, "mods/을(를)", "trevn/backup/3", "mods/을(를)을 trevn/backup/3으로 이동"},
    };
    // The language is shared by the whole process, so it is put back for the tests that follow.
    // The loop uses EXPECT, which does not return early, so a failing case still reaches the
    // restoring line.
    const i18n::Language before = i18n::current_language();
    i18n::set_current_language(i18n::Language::korean);
    for (const Case& c : cases) {
        EXPECT_EQ(plan_step_line({c.kind, c.path, c.target}), c.line) << c.path;
    }
    i18n::set_current_language(before);
}

// Eight steps are listed at once, nine stay folded behind their count. Both plans go through one
// app and one dialog, so an open state remembered from the first plan would show up in the second.
TEST_F(PlanDialog, EightStepsOpenNineClosedEvenInTheSameDialog) {
    const auto app = dialog_app();
    const auto draw = [&] { app->draw_frame(); };
    open(*app, plan_of(8), false);
    gui.frames(2, draw);
    std::string drawn = shown(*app);
    EXPECT_TRUE(has(drawn, "Repair Trevn 1.27.0")) << drawn;
    EXPECT_TRUE(has(drawn, "8 changes")) << drawn;
    EXPECT_TRUE(has(drawn, "write trevn/file7")) << drawn;

    const auto cancel = test::probe_button_row(gui, draw, "###plan", "###cancel");
    // An ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(cancel);
    gui.click(cancel->at, draw);
    EXPECT_FALSE(app->plan);
    // Frames without a plan let the dialog close, so the second plan opens it anew.
    gui.frames(2, draw);

    // The installed version now differs from the 1.27.0 being offered, which turns the title from
    // Repair into Install.
    app->snapshot->install_state->version = "1.26.0";
    open(*app, plan_of(9), false);
    gui.frames(2, draw);
    drawn = shown(*app);
    EXPECT_TRUE(has(drawn, "Install Trevn 1.27.0")) << drawn;
    EXPECT_TRUE(has(drawn, "9 changes")) << drawn;
    EXPECT_FALSE(has(drawn, "write trevn/file0")) << drawn;
}

TEST_F(PlanDialog, ConfirmIsDisabledWithoutStepsWithARefusalOrWhileLocked) {
    const auto app = dialog_app();
    const auto draw = [&] { app->draw_frame(); };
    InstallPlan refused;
    refused.refusal = "another program holds version.dll";
    struct Case {
        const char* name;
        InstallPlan plan;
        bool game;
        bool enabled;
        const char* text;
    };
    // The last two cases have the same plan and differ only in whether the game runs, so the lock
    // alone decides between them.
    const Case cases[] = {
        {"no steps", plan_of(0), false, false, "Nothing to change."},
        {"refusal", refused, false, false, "another program holds version.dll"},
        {"locked", plan_of(2), true, false, "2 changes"},
        {"runnable", plan_of(2), false, true, "2 changes"},
    };
    for (const Case& c : cases) {
        app->game_running = c.game;
        open(*app, c.plan, false);
        gui.frames(2, draw);
        const std::string drawn = shown(*app);
        EXPECT_TRUE(has(drawn, c.text)) << c.name << "\n" << drawn;
        // A refused plan has no steps either, but its reason must stand in place of "Nothing to
        // change.", not beside it.
        EXPECT_EQ(has(drawn, "Nothing to change."), c.plan.steps.empty() && c.plan.refusal.empty())
            << c.name;
        const auto confirm = test::probe_button_row(gui, draw, "###plan", "###confirm");
        ASSERT_TRUE(confirm) << c.name;
        EXPECT_EQ(confirm->disabled, !c.enabled) << c.name;
        // Cancel closes the dialog, so the next case starts from a closed one. Confirm is only
        // probed and never clicked, which is why runs stays 0 even for the runnable case.
        gui.click(test::probe_button_row(gui, draw, "###plan", "###cancel")->at, draw);
        gui.frames(2, draw);
    }
    EXPECT_EQ(runs, 0);
}

TEST_F(PlanDialog, RemoveMyDataRebuildsThePlanInTheSameFrame) {
    std::vector<bool> asked;
    // The two plans differ in length, so the count on screen tells which answer the shown plan was
    // built from: 3 changes with the data kept, 12 with it removed.
    neighbours().plan_uninstall = [&](const Package&, const InstallState&, bool remove_data,
                                      bool) {
        asked.push_back(remove_data);
        return plan_of(remove_data ? 12 : 3);
    };
    const auto app = dialog_app();
    const auto draw = [&] { app->draw_frame(); };
    // This way of opening asks the planner, which open() would bypass.
    app->open_plan_dialog(true);
    gui.frames(2, draw);
    std::string drawn = shown(*app);
    EXPECT_TRUE(has(drawn, "Uninstall Trevn")) << drawn;
    EXPECT_TRUE(has(drawn, "3 changes")) << drawn;
    const auto box = test::probe_left_column(gui, draw, "###plan", "Remove my data too");
    ASSERT_TRUE(box);
    // The mouse is driven by hand because the frame of the release itself has to be captured.
    // ImGui needs the pointer over the box first, then the press, and ticks the box on the
    // release.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = box->at;
    gui.frame(draw);
    io.MouseDown[0] = true;
    gui.frame(draw);
    io.MouseDown[0] = false;
    // The frame of the click draws the new plan already.
    drawn = shown(*app);
    EXPECT_TRUE(app->remove_data);
    EXPECT_TRUE(has(drawn, "12 changes")) << drawn;
    EXPECT_TRUE(has(drawn, "They are deleted, not moved to the Recycle Bin")) << drawn;
    // One call for opening and one for the tick: the plan is not built again in every frame.
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    // ImGui's position for no mouse, so nothing stays hovered.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

TEST_F(PlanDialog, AGameStartedMeanwhileChangesNothing) {
    const auto app = dialog_app();
    app->plan = plan_of(3);
    // The game starts after the app was made and no frame is drawn in between, so run_plan has to
    // look for itself. It then drops the plan without calling the runner.
    running.running = true;
    app->run_plan();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(app->plan);
    EXPECT_TRUE(app->game_running);
    EXPECT_EQ(app->message_title, "Nothing changed");
    EXPECT_EQ(app->message_text, "EU4 is running from this folder. Close it first.");
}

TEST_F(PlanDialog, FailuresSayWhatIsDoneAndOfferTheAdministrator) {
    struct Case {
        std::uint64_t done;
        bool refused;
        bool uninstall;
        std::string title;
        std::string text;
    };
    const std::string before = "The steps before it are done; run it again once the cause is fixed.";
    const std::string admin =
        "Windows refused access to the game folder. The Manager can start again as "
        "administrator and retry.";
    // The sentence about earlier steps appears only when some were done: 2 of 5 shows it, 0 does
    // not. The administrator paragraph comes last, and only when access was refused.
    const Case cases[] = {
        {2, false, false, "Trevn was not fully installed", "trevn/c: no room\n\n" + before},
        {0, false, true, "Trevn was not fully uninstalled", "trevn/c: no room"},
        {2, true, false, "Trevn was not fully installed",
         "trevn/c: no room\n\n" + before + "\n\n" + admin},
    };
    for (const Case& c : cases) {
        const auto app = dialog_app();
        outcome = {};
        outcome.error = "trevn/c: no room";
        outcome.steps_done = c.done;
        outcome.access_refused = c.refused;
        app->plan = plan_of(5);
        app->plan_uninstall = c.uninstall;
        app->run_plan();
        EXPECT_EQ(app->message_title, c.title);
        EXPECT_EQ(app->message_text, c.text);
        EXPECT_EQ(app->message_offers_admin, c.refused);
        EXPECT_TRUE(app->open_message);
        EXPECT_TRUE(app->refresh_task.valid());  // the folder is read again
        // run_plan leaves a refresh task behind, so it is settled while the app still exists.
        settle(*app);
    }
}

TEST_F(PlanDialog, InstallAndUninstallOutcomes) {
    // Shortcuts are COM objects, made in the window thread's apartment.
    struct Apartment {
        Apartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
        // Runs when the test returns early from an ASSERT too. The apps live in inner scopes and
        // are gone before the apartment is left.
        ~Apartment() { CoUninitialize(); }
    } apartment;
    {
        const auto app = dialog_app();
        outcome.ok = true;
        app->plan = plan_of(1);
        app->run_plan();
        EXPECT_EQ(app->message_title, "Done");
        EXPECT_EQ(app->message_text,
                  "Trevn 1.27.0 is installed. Start the game to load your plugins.");
        EXPECT_FALSE(app->quit_after_message);
        settle(*app);
    }
    // The Start menu entry goes only when it leads to the folder's copy.
    std::filesystem::create_directories(shortcut().parent_path());
    temp.write(L"elsewhere/TrevnManager.exe", "MZ");
    temp.write(L"game/TrevnManager.exe", "MZ");
    // The foreign shortcut comes first and must survive; the second round then writes its own over
    // the same path.
    for (const bool ours : {false, true}) {
        const auto app = dialog_app();
        std::string error;
        const std::filesystem::path target =
            ours ? std::filesystem::path(app->game_folder) / L"TrevnManager.exe"
                 : temp / L"elsewhere" / L"TrevnManager.exe";
        ASSERT_TRUE(create_shortcut(shortcut(), target, error)) << error;
        // Filled in beforehand, so that finding it empty later proves run_plan cleared it.
        app->start_menu_checked_for = app->game_folder;
        outcome = {};
        outcome.ok = true;
        app->plan = plan_of(1);
        app->plan_uninstall = true;
        app->run_plan();
        EXPECT_EQ(std::filesystem::exists(shortcut()), !ours);
        EXPECT_TRUE(app->start_menu_checked_for.empty());
        EXPECT_EQ(app->message_text, "Trevn is uninstalled. The game starts vanilla.");
        EXPECT_FALSE(app->quit_after_message);
        settle(*app);
    }
    // The Manager quits after the message whether or not the copy could be started; only the text
    // changes, telling the user to delete the file by hand when it could not.
    for (const bool starts : {true, false}) {
        const auto app = dialog_app();
        removal_starts = starts;
        // The list belongs to the fixture and would otherwise still hold the first round's target.
        removal_targets.clear();
        outcome = {};
        outcome.ok = true;
        outcome.remove_after_exit = true;
        app->plan = plan_of(1);
        app->plan_uninstall = true;
        app->run_plan();
        ASSERT_EQ(removal_targets.size(), 1u);
        EXPECT_EQ(removal_targets[0], std::filesystem::path(app->game_folder) / L"TrevnManager.exe");
        EXPECT_EQ(app->message_text,
                  starts ? "Trevn is uninstalled. The Manager closes now and removes its copy in "
                           "the game folder."
                         : "Trevn is uninstalled. Delete TrevnManager.exe in the game folder "
                           "yourself once the Manager is closed.");
        EXPECT_TRUE(app->quit_after_message);
        settle(*app);
    }
}

}  // namespace
}  // namespace trevn::manager
