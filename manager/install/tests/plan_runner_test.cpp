/*
 * Runs install plans against real temporary game folders and checks the outcome as well as what is
 * left on disk. Plans come either from steps written by hand or from plan_install and
 * plan_uninstall, and run_install_plan carries them out in order until one fails. FileCallFaults
 * records the file calls made while it exists and can make chosen ones fail with a Windows error
 * code. The last fixture combines these parts: it records a whole run, then breaks it at one step
 * after another and checks that a new plan still reaches the same end.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "manager/install/game_paths.h"
#include "manager/install/install_plan.h"
#include "manager/install/install_state.h"
#include "manager/install/tests/file_call_faults.h"
#include "manager/install/tests/folder_tree.h"
#include "manager/install/tests/install_scenarios.h"

namespace trevn::manager {
namespace {

using test::Call;
using test::FileCallFaults;
using test::GameFolderFixture;
using test::PackageFiles;

// The target matters for a move, where it is the new place; the other kinds used here leave it
// empty.
InstallStep step(StepKind kind, std::string path, std::string target = {}) {
    return InstallStep{kind, std::move(path), std::move(target)};
}

class PlanRunner_ : public ::testing::Test {
protected:
    // Wraps hand-written steps in a plan that was never checked against the folder, so the runner
    // meets steps that a real planner might not produce.
    InstallOutcome run(std::vector<InstallStep> steps,
                       const std::filesystem::path& manager = {}) const {
        InstallPlan plan;
        plan.steps = std::move(steps);
        return run_install_plan(package_.archive, plan, game_.path(), manager);
    }
    bool exists(std::string_view relative) const {
        return test::TempFolder::exists(game_ / relative);
    }
    std::string read(std::string_view relative) const {
        return test::TempFolder::read(game_ / relative).value_or("<none>");
    }

    const PackageFiles files_ = test::standard_package_files();
    // Built from files_, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    const Package package_ = test::make_package(files_);
    GameFolderFixture game_;
};

TEST_F(PlanRunner_, APathThatLeavesTheGameFolderStopsTheRun) {
    struct Case {
        StepKind kind;
        const char* path;
        const char* target;
    };
    // The paths cover climbing out with "..", also from inside trevn, a drive letter, a leading
    // slash or backslash, device names with and without an extension, and an empty path. In the
    // two moves it is the target that is bad, yet the error still names the step's path.
    const Case cases[] = {
        {StepKind::write_marker, "../escaped.txt", ""},
        {StepKind::remove_tree, "trevn/../../escaped", ""},
        {StepKind::write_marker, "C:/escaped.txt", ""},
        {StepKind::remove, "/escaped", ""},
        {StepKind::remove_file, "\\escaped", ""},
        {StepKind::write_marker, "nul.txt", ""},
        {StepKind::write_marker, "", ""},
        {StepKind::move, "first.txt", "../escaped.txt"},
        {StepKind::move, "first.txt", "COM1"},
    };
    for (const Case& c : cases) {
        // The game folder is shared by all cases, so markers of the case before must go or the two
        // existence checks would prove nothing.
        game_.remove("first.txt");
        game_.remove("last.txt");
        const InstallOutcome outcome =
            run({step(StepKind::write_marker, "first.txt"), step(c.kind, c.path, c.target),
                 step(StepKind::write_marker, "last.txt")});
        EXPECT_FALSE(outcome.ok) << c.path;
        EXPECT_EQ(outcome.steps_done, 1u) << c.path;
        EXPECT_EQ(outcome.error, std::string(c.path) + ": not a path below the game folder");
        EXPECT_FALSE(outcome.access_refused);
        EXPECT_TRUE(exists("first.txt")) << c.path;
        EXPECT_FALSE(exists("last.txt")) << c.path;
    }
    EXPECT_FALSE(test::TempFolder::exists(game_.path().parent_path() / L"escaped.txt"));
}

// A folder on the way that is a link would lead the plan's writes, moves and removals out of
// the game folder: the run refuses before it touches anything, also when the link was made
// after the plan, and what the link leads to stays as it was. Where the file system makes no
// link, the folder is reported as one through the file calls and only the refusal is shown.
TEST(PlanRunnerLinks, ALinkOnTheWayIsRefusedAndNothingIsTouched) {
    const PackageFiles files = test::standard_package_files();
    const Package package = test::make_package(files);
    struct Case {
        const char* link;
        bool backup;  // the other loaders' backup: an install that replaces them
    };
    const Case cases[] = {
        {"trevn", false}, {"trevn/plugins", false}, {"trevn-legacy-backup", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        GameFolderFixture game;
        InstallPlan plan;
        // The backup folder is on the way only when other loaders are replaced, so that case needs
        // an install plan. For the other two an uninstall of an installed package has steps below
        // trevn.
        if (c.backup) {
            test::add_other_loaders(game, false);
            plan = plan_install(package, inspect_installation(package, game.path(), {}),
                                game.path(), {}, false, "2024-05-01");
        } else {
            game.install(files);
            plan = plan_uninstall(package, inspect_installation(package, game.path(), {}), false,
                                  false);
        }
        ASSERT_EQ(plan.refusal, "");
        ASSERT_FALSE(plan.steps.empty());

        // After the plan the folder becomes a link to one elsewhere with the same files.
        const test::TempFolder elsewhere;
        const std::filesystem::path at = game / c.link;
        const std::filesystem::path target = elsewhere / L"tree";
        // The backup folder does not exist before the install, so there is nothing to copy in that
        // case. Writing keep.txt then creates the target, which the link needs.
        if (std::filesystem::exists(at)) {
            std::filesystem::copy(at, target, std::filesystem::copy_options::recursive);
        }
        elsewhere.write(L"tree/keep.txt", "not the game's");
        game.remove(c.link);
        FileCallFaults faults;
        const std::string lack = test::make_folder_link(at, target);
        // An empty text means that a real link was made. Otherwise it gives the reason, and an
        // ordinary folder is put there and reported as a link instead.
        if (!lack.empty()) {
            std::filesystem::create_directories(at);
            faults.report_as_link(at);
        }
        // Both trees are taken after the link is in place, so a difference found later can only
        // come from the run.
        const test::FolderTree behind = test::folder_tree(elsewhere.path());
        const test::FolderTree before = test::folder_tree(game.path());

        const InstallOutcome outcome = run_install_plan(package.archive, plan, game.path(), {});
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.steps_done, 0u);
        EXPECT_TRUE(outcome.error.ends_with(std::string(": ") + c.link +
                                            " is a link; Trevn does not follow links"))
            << outcome.error;
        // Equal trees alone would miss a change that was undone again, so the recorded calls must
        // also hold none that changes the disk.
        for (const test::RecordedCall& call : faults.calls()) {
            EXPECT_FALSE(test::changes_disk(call.call)) << utf8_from_wide(call.path);
        }
        EXPECT_EQ(test::folder_tree(elsewhere.path()), behind);
        EXPECT_EQ(test::folder_tree(game.path()), before);
        if (lack.empty()) {
            // Taken away as a link before the destructors of elsewhere and game run.
            test::remove_folder_link(at);
        } else {
            std::cout << "[ NOTE     ] " << c.link
                      << " reported as a link by the file calls: " << lack << "\n";
        }
    }
}

// A standard plugin folder that is itself a link is taken away as a link (never entered)
// and written anew: a link that an earlier step removes is no link on the way.
TEST(PlanRunnerLinks, ALinkThatAnEarlierStepRemovesIsNoObstacle) {
    const PackageFiles files = test::standard_package_files();
    const Package package = test::make_package(files);
    GameFolderFixture game;
    game.install(files);
    const test::TempFolder elsewhere;
    elsewhere.write(L"plugin.toml", "id = \"trevn-map\"\n");
    elsewhere.write(L"keep.txt", "not the game's");
    game.remove("trevn/plugins/trevn-map");
    const std::filesystem::path at = game / "trevn/plugins/trevn-map";
    if (const std::string lack = test::make_folder_link(at, elsewhere.path()); !lack.empty()) {
        GTEST_SKIP() << lack;
    }
    const test::FolderTree behind = test::folder_tree(elsewhere.path());
    // Planned with the link already in place, unlike the test above, so that the plan itself
    // contains the step that removes it.
    const InstallPlan plan = plan_install(package, inspect_installation(package, game.path(), {}),
                                          game.path(), {}, false, "2024-05-01");
    const InstallOutcome outcome = run_install_plan(package.archive, plan, game.path(), {});
    // Checked before the skip below, so a refusal because of the link fails the test even where
    // junctions are lacking.
    EXPECT_EQ(outcome.error.find("is a link"), std::string::npos) << outcome.error;
    // A failed run is excused only where junctions cannot be made; elsewhere the check of
    // outcome.ok below reports it.
    if (!outcome.ok && !test::lacks_junctions().empty()) {
        test::remove_folder_link(at);
        GTEST_SKIP() << "the link is a Unix symbolic link, which the removal cannot take away "
                        "here ("
                     << outcome.error << "); " << test::lacks_junctions();
    }
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(test::folder_tree(elsewhere.path()), behind);
    EXPECT_EQ(test::TempFolder::read(game / "trevn/plugins/trevn-map/trevn-map.dll"), "map code");
}

TEST_F(PlanRunner_, AMoveNeverReplacesWhatIsThere) {
    game_.write("a.txt", "a");
    game_.write("b.txt", "b");
    game_.make_folder("folder");
    // B.TXT names the existing b.txt in other letter case, which Windows treats as the same file.
    // A refused move leaves a.txt in place, so the next round can use it again.
    for (const char* target : {"b.txt", "folder", "B.TXT"}) {
        const InstallOutcome outcome = run({step(StepKind::move, "a.txt", target)});
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.steps_done, 0u);
        EXPECT_EQ(outcome.error, std::string("a.txt: ") + target + " is already there");
    }
    EXPECT_EQ(read("a.txt"), "a");
    EXPECT_EQ(read("b.txt"), "b");

    // The folders new and new/deeper do not exist yet; the move has to create them.
    const InstallOutcome moved = run({step(StepKind::move, "a.txt", "new/deeper/a.txt")});
    ASSERT_TRUE(moved.ok) << moved.error;
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_EQ(read("new/deeper/a.txt"), "a");
}

TEST_F(PlanRunner_, RemovalsOfWhatIsNotThereOrNotEmptyAreDone) {
    game_.write("full/file.txt", "kept");
    game_.write("file.txt", "kept too");
    game_.write("tree/inner/file.txt", "goes");
    game_.make_folder("empty");
    // Finding nothing to remove counts as success, so all eight steps are done. remove_if_empty
    // leaves the folder with a file in it and also the plain file, while remove takes a folder
    // together with its contents.
    const InstallOutcome outcome = run({
        step(StepKind::remove_if_empty, "full"),
        step(StepKind::remove_if_empty, "file.txt"),
        step(StepKind::remove_if_empty, "missing"),
        step(StepKind::remove_if_empty, "empty"),
        step(StepKind::remove, "missing"),
        step(StepKind::remove_tree, "missing/inner"),
        step(StepKind::remove_file, "missing.txt"),
        step(StepKind::remove, "tree"),
    });
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.steps_done, 8u);
    EXPECT_EQ(read("full/file.txt"), "kept");
    EXPECT_EQ(read("file.txt"), "kept too");
    EXPECT_FALSE(exists("empty"));
    EXPECT_FALSE(exists("tree"));
}

TEST_F(PlanRunner_, TheRunningManagersOwnFileIsLeftForAfterItsExit) {
    // A copy of the test program stands for the running manager (Wine neither deletes nor
    // frees the program's own file while it runs), and the game folder's copy is a hard link
    // of it: the same file under another name.
    wchar_t program[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    const test::TempFolder elsewhere;
    const std::filesystem::path own = elsewhere / L"TrevnManager.exe";
    ASSERT_TRUE(CopyFileW(program, own.c_str(), TRUE));
    if (!CreateHardLinkW((game_ / "TrevnManager.exe").c_str(), own.c_str(), nullptr)) {
        GTEST_SKIP() << "no hard links here (error " << GetLastError() << ")";
    }
    // The step counts as done although the file stays: the runner sets remove_after_exit and goes
    // on, which after.txt shows. The file has another path than own, so it has to be recognised by
    // identity and not by name.
    InstallOutcome outcome = run({step(StepKind::remove_file, "TrevnManager.exe"),
                                  step(StepKind::write_marker, "after.txt")},
                                 own);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(outcome.remove_after_exit);
    EXPECT_TRUE(exists("TrevnManager.exe"));
    EXPECT_TRUE(exists("after.txt"));

    // A copy that is not the running program goes at once.
    ASSERT_TRUE(DeleteFileW((game_ / "TrevnManager.exe").c_str()));
    game_.write("TrevnManager.exe", "an older manager");
    outcome = run({step(StepKind::remove_file, "TrevnManager.exe")}, own);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_FALSE(outcome.remove_after_exit);
    EXPECT_FALSE(exists("TrevnManager.exe"));
}

TEST_F(PlanRunner_, OnlyThePackagesFilesAreWritten) {
    // The first step's file stays written when the second fails: a failed run is not rolled back.
    const InstallOutcome outcome = run({step(StepKind::write_from_package, "trevn/docs/README.md"),
                                        step(StepKind::write_from_package, "trevn/other.txt")});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.steps_done, 1u);
    EXPECT_EQ(outcome.error, "trevn/other.txt: not in the package");
    EXPECT_EQ(read("trevn/docs/README.md"), "# Trevn\n");
}

TEST_F(PlanRunner_, WindowsErrorsAreNamedAndRefusedAccessIsTold) {
    const test::TempFolder elsewhere;
    const std::filesystem::path manager = elsewhere.write(L"TrevnManager.exe", "manager");
    struct Case {
        InstallStep step;
        Call call;
        DWORD code;
        // For the two write kinds this text is not used, because the loop builds the expected
        // error from the full path of the temporary file.
        const char* error;  // empty: the step is done
        // Refused means access denied (5) or, for copying and removing, a sharing violation (32).
        // For write_file_atomic the sharing violation is expected not to count, as the second row
        // shows.
        bool refused;
    };
    const std::string new_readme =
        utf8_from_wide((game_ / "trevn/docs/README.md").native()) + ".trevn-new";
    // delete_file reporting error 2, file not found, means that the goal is already reached and
    // the step is done. Error 3, path not found, is still a failure for the same call.
    const Case cases[] = {
        {step(StepKind::write_from_package, "trevn/docs/README.md"), Call::write_file_atomic,
         ERROR_ACCESS_DENIED, "", true},
        {step(StepKind::write_from_package, "trevn/docs/README.md"), Call::write_file_atomic,
         ERROR_SHARING_VIOLATION, "", false},
        {step(StepKind::write_marker, "backup/.trevn-complete"), Call::write_file_atomic,
         ERROR_PATH_NOT_FOUND, "", false},
        {step(StepKind::copy_manager, "TrevnManager.exe"), Call::copy_file, ERROR_SHARING_VIOLATION,
         "TrevnManager.exe: cannot copy the Manager (error 32)", true},
        {step(StepKind::remove, "full"), Call::remove_tree, ERROR_ACCESS_DENIED,
         "full: cannot remove (error 5)", true},
        {step(StepKind::remove_tree, "full"), Call::remove_tree, ERROR_PATH_NOT_FOUND,
         "full: cannot remove (error 3)", false},
        {step(StepKind::remove_if_empty, "empty"), Call::remove_directory, ERROR_SHARING_VIOLATION,
         "empty: cannot remove (error 32)", true},
        {step(StepKind::remove_file, "file.txt"), Call::delete_file, ERROR_FILE_NOT_FOUND, "",
         false},
        {step(StepKind::remove_file, "file.txt"), Call::delete_file, ERROR_PATH_NOT_FOUND,
         "file.txt: cannot remove (error 3)", false},
        {step(StepKind::remove_file, "file.txt"), Call::delete_file, ERROR_ACCESS_DENIED,
         "file.txt: cannot remove (error 5)", true},
        {step(StepKind::move, "file.txt", "new/file.txt"), Call::move_file, ERROR_ALREADY_EXISTS,
         "file.txt: cannot move it to new/file.txt (error 183)", false},
    };
    for (const Case& c : cases) {
        // Laid out again for each case, so that every step finds something to work on and the
        // injected error is what it meets.
        game_.write("full/file.txt", "full");
        game_.make_folder("empty");
        game_.write("file.txt", "file");
        FileCallFaults faults;
        // Makes the first call of this kind fail with the code; calls of other kinds still reach
        // the disk.
        faults.fail({c.call}, {1}, c.code);
        const InstallOutcome outcome = run({c.step}, manager);
        const std::string what = test::step_line(c.step) + " with " + std::to_string(c.code);
        if (c.step.kind == StepKind::write_from_package || c.step.kind == StepKind::write_marker) {
            // The core's text names the file it writes.
            const std::string written =
                c.step.kind == StepKind::write_marker
                    ? utf8_from_wide((game_ / "backup/.trevn-complete").native()) + ".trevn-new"
                    : new_readme;
            EXPECT_EQ(outcome.error, c.step.path + ": cannot write " + written + " (error " +
                                         std::to_string(c.code) + ")")
                << what;
            EXPECT_EQ(outcome.steps_done, 0u) << what;
        } else if (*c.error == '\0') {
            EXPECT_TRUE(outcome.ok) << what << ": " << outcome.error;
        } else {
            EXPECT_FALSE(outcome.ok) << what;
            EXPECT_EQ(outcome.error, c.error) << what;
        }
        EXPECT_EQ(outcome.access_refused, c.refused) << what;
        if (c.step.kind == StepKind::move) {
            // The folder made for the target goes again with the failed move.
            EXPECT_FALSE(exists("new")) << what;
            EXPECT_EQ(read("file.txt"), "file");
        }
    }
}

// A game folder below folders deep enough that its files' full paths pass 259 characters.
TEST_F(PlanRunner_, LongPathsReachWindowsInTheirLongFormAndTextsInTheirPlainOne) {
    // One round adds 26 characters, so the loop stops after six with 156. With the 21 of the game
    // folder's name, a separator and the 229 of name, the path has 407 characters even before the
    // temporary folder's own part.
    std::string deep;
    while (deep.size() < 150) deep += "a-rather-long-folder-name/";
    const std::filesystem::path game = game_ / (deep + "Europa Universalis IV");
    // The file name has 205 characters, so it stays below the usual limit of 255 for one name even
    // with ".trevn-new" added; only the whole path is too long.
    const std::string name = "trevn/plugins/trevn-map/" + std::string(200, 'n') + ".toml";
    PackageFiles files = files_;
    files.emplace_back(name, "long\n");
    const Package package = test::make_package(files);
    const std::filesystem::path full = join_relative(game, name);
    ASSERT_GT(full.native().size(), 259u);
    InstallPlan plan;
    plan.steps = {step(StepKind::write_from_package, name)};

    {
        FileCallFaults faults;
        const InstallOutcome outcome = run_install_plan(package.archive, plan, game, {});
        ASSERT_TRUE(outcome.ok) << outcome.error;
        const auto writes = faults.calls_of(Call::write_file_atomic);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].path, L"\\\\?\\" + full.native());
    }
    EXPECT_EQ(test::TempFolder::read(L"\\\\?\\" + full.native()), "long\n");

    FileCallFaults faults;
    // A second recorder, made after the braces above have ended the first, so this counts from the
    // new run's first write.
    faults.fail({Call::write_file_atomic}, {1}, ERROR_ACCESS_DENIED);
    const InstallOutcome outcome = run_install_plan(package.archive, plan, game, {});
    EXPECT_EQ(outcome.error,
              name + ": cannot write " + utf8_from_wide(full.native()) + ".trevn-new (error 5)");
}

// The game folder of a test with other loaders in it, installed or not.
struct Scenario {
    GameFolderFixture game;
    std::filesystem::path manager;

    // Looks at the folder as it is now, so a plan made after a broken run starts from what that
    // run left behind.
    InstallState inspect(const Package& package) const {
        return inspect_installation(package, game.path(), manager);
    }
};

// For each step of the plan, the index among the calls that change the disk (as recorded
// while the whole plan ran) of the call that does the step's work; none for a step that
// found nothing to do.
std::vector<std::optional<std::size_t>> work_calls(const InstallPlan& plan,
                                                   const std::vector<test::RecordedCall>& calls,
                                                   const std::filesystem::path& game) {
    std::vector<test::RecordedCall> changes;
    for (const test::RecordedCall& call : calls) {
        if (test::changes_disk(call.call)) changes.push_back(call);
    }
    std::vector<std::optional<std::size_t>> found;
    // The search goes on behind the last match, so two steps with the same path get different
    // calls. With changes to A, B, A and two steps on A, the first step gets index 0 and the
    // second index 2.
    std::size_t next = 0;
    for (const InstallStep& planned : plan.steps) {
        // Starts as an empty entry, which stays if no call matches; next is then unchanged, so the
        // following step searches the same range.
        found.emplace_back();
        for (std::size_t i = next; i < changes.size(); ++i) {
            // A call can carry two paths, and either may be the step's. Calls that name another
            // path, such as creating a parent folder, are passed over and so are not taken for the
            // step's own work.
            if (relative_utf8(changes[i].path, game) == planned.path ||
                relative_utf8(changes[i].second, game) == planned.path) {
                found.back() = i;
                next = i + 1;
                break;
            }
        }
    }
    return found;
}

// Fails each step of a plan in turn as Windows refuses access, then plans afresh and runs
// without faults: the folder must end as an unfaulted run leaves it, and no file of the
// other loaders may be lost on the way.
class NothingLost_ : public ::testing::Test {
protected:
    InstallPlan install_plan(const Scenario& s) const {
        // The fixed date makes the name of the backup folder the same in every run, so kBackup can
        // name it and the trees of different runs can be compared.
        return plan_install(package_, s.inspect(package_), s.game.path(), s.manager, false,
                            "2024-05-01");
    }
    InstallPlan restore_plan(const Scenario& s) const {
        return plan_uninstall(package_, s.inspect(package_), true, true);
    }

    // The other loaders, replaced by an install first when `installed`; the files as they
    // were before.
    test::FolderTree make(Scenario& s, bool installed) const {
        test::add_other_loaders(s.game, false);
        // Taken before the optional install, so the caller gets the loaders' original files even
        // when they have since moved to the backup.
        const test::FolderTree before = test::folder_tree(s.game.path());
        s.manager = manager_;
        if (installed) {
            const InstallOutcome outcome =
                run_install_plan(package_.archive, install_plan(s), s.game.path(), s.manager);
            // EXPECT, because this function returns a value and ASSERT would not compile in it.
            EXPECT_TRUE(outcome.ok) << outcome.error;
        }
        return before;
    }

    // Every file of the other loaders is in the game folder or in the backup, unchanged.
    void expect_loaders_kept(const Scenario& s, const test::FolderTree& original,
                             const std::string& what) const {
        const test::FolderTree now = test::folder_tree(s.game.path());
        for (const std::string& file : test::other_loader_files()) {
            const auto in_game = now.find(file);
            // Files keep their relative path inside the backup: d3d9.dll in the game would be
            // looked for as kBackup + "/d3d9.dll". One unchanged copy in either place is enough,
            // since a broken run may stop with some files moved and others not.
            const auto in_backup = now.find(kBackup + "/" + file);
            const bool kept = (in_game != now.end() && in_game->second == original.at(file)) ||
                              (in_backup != now.end() && in_backup->second == original.at(file));
            EXPECT_TRUE(kept) << file << " after " << what;
        }
    }

    // First runs the plan without faults to learn which disk change does each step's work and how
    // the folder ends. Then, for each step, a fresh folder is brought to the same start, broken at
    // that step, checked for lost files, and finished by a new plan.
    void fail_each_step(bool restore) {
        Scenario clean;
        const test::FolderTree original = make(clean, restore);
        const InstallPlan plan = restore ? restore_plan(clean) : install_plan(clean);
        std::vector<std::optional<std::size_t>> work;
        {
            FileCallFaults recorder;
            const InstallOutcome outcome =
                run_install_plan(package_.archive, plan, clean.game.path(), clean.manager);
            ASSERT_TRUE(outcome.ok) << outcome.error;
            work = work_calls(plan, recorder.calls(), clean.game.path());
        }
        const test::FolderTree finished = test::folder_tree(clean.game.path());

        std::size_t faulted = 0;
        for (std::size_t k = 0; k < plan.steps.size(); ++k) {
            // Skipping alone would hide a step that was never tested, but the count at the end
            // then falls short of the number of steps and fails the test.
            if (!work[k]) continue;  // the step found nothing to do, so nothing can fail
            const InstallStep& failing = plan.steps[k];
            const bool writes = failing.kind == StepKind::write_from_package ||
                                failing.kind == StepKind::write_marker;
            // Writes always get error 5, because a sharing violation during a write is not
            // reported as refused access, which is expected below. The other steps alternate by
            // index: a removal at k = 3 gets error 32, one at k = 4 gets error 5.
            const DWORD code = writes || k % 2 == 0 ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION;
            const std::string what =
                test::step_line(failing) + " failing with " + std::to_string(code);

            Scenario s;
            make(s, restore);
            const InstallPlan same = restore ? restore_plan(s) : install_plan(s);
            // The index k and the recorded call numbers come from the first plan, so they hold for
            // this folder only if both plans have the same steps.
            ASSERT_EQ(test::step_lines(same), test::step_lines(plan));
            {
                FileCallFaults faults;
                // The recorded index counts from 0 and this argument from 1, so index 4 is passed
                // as 5. The changes before it go through, which is why exactly k steps are
                // expected to be done.
                faults.fail_all_changes(static_cast<int>(*work[k]) + 1, code);
                const InstallOutcome outcome =
                    run_install_plan(package_.archive, same, s.game.path(), s.manager);
                EXPECT_FALSE(outcome.ok) << what;
                EXPECT_EQ(outcome.steps_done, k) << what;
                EXPECT_TRUE(outcome.error.starts_with(failing.path + ": ")) << outcome.error;
                EXPECT_TRUE(outcome.error.ends_with("(error " + std::to_string(code) + ")"))
                    << outcome.error;
                EXPECT_TRUE(outcome.access_refused) << what;
            }
            // Checked in the broken state, before anything is repaired: the loaders' files must
            // survive even if the player never runs the manager again.
            expect_loaders_kept(s, original, what);

            // Planned from what the broken run left, not from the old plan, so this shows that
            // half-finished work is recognised and completed.
            const InstallPlan again = restore ? restore_plan(s) : install_plan(s);
            const InstallOutcome outcome =
                run_install_plan(package_.archive, again, s.game.path(), s.manager);
            ASSERT_TRUE(outcome.ok) << what << ": " << outcome.error;
            EXPECT_EQ(test::folder_tree(s.game.path()), finished) << what;
            ++faulted;
        }
        // Every step had work to do, so every one was made to fail.
        EXPECT_EQ(faulted, plan.steps.size());
    }

    // The date at the end has to match the one passed in install_plan; otherwise files in the
    // backup would not be found and would count as lost.
    const std::string kBackup = "trevn-legacy-backup/eu4dll+eu4-unicode-patch-2024-05-01";
    const PackageFiles files_ = test::standard_package_files();
    const Package package_ = test::make_package(files_);
    test::TempFolder elsewhere_;
    // Lies outside the game folder, so it does not appear in the compared trees. It uses
    // elsewhere_ and therefore has to be declared after it.
    const std::filesystem::path manager_ = elsewhere_.write(L"TrevnManager.exe", "the manager");
};

TEST_F(NothingLost_, WhenAnyStepOfReplacingOtherLoadersFails) {
    fail_each_step(false);
}

TEST_F(NothingLost_, WhenAnyStepOfPuttingThemBackFails) {
    fail_each_step(true);
}

}  // namespace
}  // namespace trevn::manager
