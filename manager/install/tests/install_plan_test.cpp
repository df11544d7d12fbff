/*
 * Drives install and uninstall plans against temporary game folders. A test prepares a folder, has
 * it inspected, builds a plan from that inspection, compares the steps as text lines, then runs
 * the plan and looks at the disk again. A plan is worked out from one inspection, so it has to be
 * run before the folder changes in another way. The date is passed in, which makes the names of
 * backup folders predictable. The expected lines fix the order of steps as well as their content,
 * because that order decides what a half-finished run leaves behind.
 */
#include "manager/install/install_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "manager/install/tests/folder_tree.h"
#include "manager/install/tests/install_scenarios.h"

// Each scenario is a real game folder: inspected, planned (steps and notes against the
// expected lists), run, and inspected again.

namespace trevn::manager {
namespace {

using test::GameFolderFixture;
using test::PackageFiles;
using Lines = std::vector<std::string>;

// Handed to plan_install in place of today's date, so the backup names below can be written out in
// full.
constexpr const char* kDate = "2024-05-01";
// The folder name joins the names of both loaders that add_other_loaders puts down, then the date.
// It is relative to the game folder, like the paths in the steps.
const std::string kBackup = "trevn-legacy-backup/eu4dll+eu4-unicode-patch-2024-05-01";

// Holds one small package, one game folder and a stand-alone manager program for a test. The
// helpers are const, yet run and install change the game folder on disk.
class InstallPlan_ : public ::testing::Test {
protected:
    // Reads the disk anew on each call, so it sees whatever the test wrote or removed since the
    // last one.
    InstallState inspect() const { return inspect_installation(package_, game_.path(), manager_); }

    // Inspects first, so the plan fits the folder as it is at this moment. With replace_foreign
    // left false, a version.dll of unknown origin leads to a refusal instead of steps.
    InstallPlan plan(bool replace_foreign = false) const {
        return plan_install(package_, inspect(), game_.path(), manager_, replace_foreign, kDate);
    }

    // Carries out the plan it is given without planning again. The archive is passed along because
    // the write steps take their bytes from it.
    InstallOutcome run(const InstallPlan& plan) const {
        return run_install_plan(package_.archive, plan, game_.path(), manager_);
    }

    // Plans and runs an install, which must end with nothing to repair.
    void install(bool replace_foreign = false) const {
        // The ASSERT macros return from install() only. After a failure here the test is marked as
        // failed, but the calling test body still goes on.
        const InstallOutcome outcome = run(plan(replace_foreign));
        ASSERT_TRUE(outcome.ok) << outcome.error;
        ASSERT_TRUE(inspect().nothing_to_repair());
    }

    // A file that cannot be read gives a text no test file contains, so a comparison fails with a
    // readable message instead of using an empty optional.
    std::string read(std::string_view relative) const {
        return test::TempFolder::read(game_ / relative).value_or("<none>");
    }
    bool exists(std::string_view relative) const {
        return test::TempFolder::exists(game_ / relative);
    }

    // Members are built in the order of declaration: package_ needs files_, and manager_ needs
    // elsewhere_, so these lines cannot be swapped freely.
    const PackageFiles files_ = test::standard_package_files();
    const Package package_ = test::make_package(files_);
    GameFolderFixture game_;
    test::TempFolder elsewhere_;
    // The manager lies outside the game folder, so the copy that an install makes is a different
    // file from the one given as running. The uninstall test relies on this for remove_after_exit.
    const std::filesystem::path manager_ = elsewhere_.write(L"TrevnManager.exe", "the manager");
};

// The package's files, written in package order with version.dll held back.
const Lines kWrites = {"write trevn/trevn.toml",
                       "write trevn/docs/README.md",
                       "write trevn/plugins/README.txt",
                       "write trevn/plugins/trevn-map/plugin.toml",
                       "write trevn/plugins/trevn-map/trevn-map.dll",
                       "write trevn/plugins/trevn-map/translations/de.toml"};

// Takes the first list by value and appends to that copy, so shared lists such as kWrites stay
// unchanged and calls can be nested.
Lines joined(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Inspection judges an install by version.dll, so writing it last means a run stopped earlier does
// not leave a folder that looks installed.
TEST_F(InstallPlan_, AFreshFolderGetsEveryFileWithTheLoaderLast) {
    const InstallPlan fresh = plan();
    EXPECT_EQ(test::step_lines(fresh),
              joined(kWrites, {"copy_manager TrevnManager.exe", "write version.dll"}));
    EXPECT_TRUE(fresh.notes.empty());
    EXPECT_TRUE(fresh.refusal.empty());

    const InstallOutcome outcome = run(fresh);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // The count of finished steps must equal the plan's length, so a step that was passed over in
    // silence would show up here.
    EXPECT_EQ(outcome.steps_done, fresh.steps.size());
    const InstallState state = inspect();
    EXPECT_EQ(state.state, InstallState::installed);
    // The copy is a separate file from manager_, so this holds because the contents are equal, not
    // because the paths are.
    EXPECT_TRUE(state.manager_copy_is_this);
    EXPECT_TRUE(state.nothing_to_repair());
    EXPECT_EQ(read("TrevnManager.exe"), "the manager");
    // Compares the bytes of each package file on disk, version.dll and trevn.toml included, since
    // a fresh folder has no choices of the player to keep.
    for (const auto& [path, bytes] : files_) EXPECT_EQ(read(path), bytes) << path;

    // Planned again, there is nothing left to do.
    EXPECT_TRUE(plan().steps.empty());
}

TEST_F(InstallPlan_, ARepairWritesWhatChangedAndKeepsThePlayersChoices) {
    install();
    // Four kinds of change: a package file with other content, a missing one, an extra file inside
    // the package's own plugin folder, and edited settings. The first three become steps, the last
    // one only a note.
    game_.write("trevn/plugins/trevn-map/trevn-map.dll", "patched");
    game_.remove("trevn/docs/README.md");
    game_.write("trevn/plugins/trevn-map/Extra.dll", "not ours");
    game_.write("trevn/trevn.toml", "enabled = false\n");

    const InstallPlan repair = plan();
    // The removal comes before the writes, and the writes keep package order: docs before the
    // plugin, although the test changed them the other way round. The manager's copy and
    // version.dll still match, so neither gets a step.
    EXPECT_EQ(test::step_lines(repair),
              (Lines{"remove trevn/plugins/trevn-map/Extra.dll", "write trevn/docs/README.md",
                     "write trevn/plugins/trevn-map/trevn-map.dll"}));
    EXPECT_EQ(repair.notes,
              (Lines{"This file in Trevn's plugin folders is not in the package and is "
                     "removed: trevn/plugins/trevn-map/Extra.dll",
                     "trevn/trevn.toml is yours and stays as it is."}));

    const InstallOutcome outcome = run(repair);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // The edited trevn.toml still has other bytes than the package's, and that must not count as
    // something to repair.
    EXPECT_TRUE(inspect().nothing_to_repair());
    EXPECT_FALSE(exists("trevn/plugins/trevn-map/Extra.dll"));
    // The run must leave the player's text in place, not just announce in a note that it does.
    EXPECT_EQ(read("trevn/trevn.toml"), "enabled = false\n");
}

TEST_F(InstallPlan_, AnOlderLoaderIsUpdated) {
    install();
    // Only the loader is swapped for an older one. All other files still match the package, so a
    // single write is expected.
    game_.write("version.dll", test::fixture_dll(L"trevn_1_26_0.dll"));
    const InstallPlan update = plan();
    EXPECT_EQ(test::step_lines(update), Lines{"write version.dll"});
    // The note about trevn.toml appears although the test never edited it: the file being there is
    // enough here.
    EXPECT_EQ(update.notes, (Lines{"Trevn 1.26.0 is updated to 1.27.0.",
                                   "trevn/trevn.toml is yours and stays as it is."}));
    ASSERT_TRUE(run(update).ok);
    // The version is read back from the version.dll on disk, which shows that the package's loader
    // really replaced the older one.
    EXPECT_EQ(inspect().version, "1.27.0");
}

// The same folder is planned twice, first without and then with leave to replace. The first plan
// must change nothing, or the second would start from another state.
TEST_F(InstallPlan_, AnUnknownVersionDllIsReplacedOnlyOnPurpose) {
    game_.write("version.dll", test::fixture_dll(L"other_product.dll"));
    const InstallPlan refused = plan(false);
    EXPECT_EQ(refused.refusal,
              "version.dll in the game folder is not Trevn's: another mod may use it. Remove it "
              "first, or replace it on purpose.");
    // A refused plan carries no steps and no notes, only the refusal, so there is nothing in it
    // that could be half carried out.
    EXPECT_TRUE(refused.steps.empty());
    EXPECT_TRUE(refused.notes.empty());
    // Running a refused plan is allowed, but it fails with the refusal as its error and leaves
    // version.dll byte for byte as it was.
    const InstallOutcome outcome = run(refused);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, refused.refusal);
    EXPECT_EQ(read("version.dll"), test::fixture_dll(L"other_product.dll"));

    // With no other loader recognised, the backup is named after version.dll itself.
    const std::string backup = "trevn-legacy-backup/version-dll-2024-05-01";
    const InstallPlan replace = plan(true);
    // The foreign file is moved away and the marker written before the first package file. The
    // backup is thus complete by the time the last step writes a new version.dll to the freed
    // path.
    EXPECT_EQ(test::step_lines(replace),
              joined(joined({"move version.dll -> " + backup + "/version.dll",
                             "write_marker " + backup + "/.trevn-complete"},
                            kWrites),
                     {"copy_manager TrevnManager.exe", "write version.dll"}));
    EXPECT_EQ(replace.notes, Lines{"version.dll is not Trevn's: it moves to " + backup + "."});
    ASSERT_TRUE(run(replace).ok);
    // The old file must arrive in the backup with its content intact, since that copy is now the
    // only one in the folder.
    EXPECT_EQ(read(backup + "/version.dll"), test::fixture_dll(L"other_product.dll"));
    EXPECT_TRUE(inspect().nothing_to_repair());
}

// Runs the same replacement with and without a file of the player's in plugins. That file must
// change one note and the fate of the folder, but none of the steps.
TEST_F(InstallPlan_, OtherLoadersMoveIntoADatedBackup) {
    struct Case {
        bool stray;
        Lines stray_notes;
    };
    const Case cases[] = {
        {false, {}},
        {true,
         {"This file in plugins is not EU4DLL + EU4 Unicode Patch's and stays: "
          "plugins/mine.txt"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, because the first run would leave an installed loader and
        // a backup for the second.
        GameFolderFixture game;
        test::add_other_loaders(game, c.stray);
        const InstallState before = inspect_installation(package_, game.path(), manager_);
        // replace_foreign is false, yet there is no refusal: beside recognised loader files, the
        // unknown version.dll is moved away together with them.
        const InstallPlan install =
            plan_install(package_, before, game.path(), manager_, false, kDate);
        // The files by which a loader is found move after its others, so that a run stopped
        // half-way still finds it.
        const Lines backup_steps = {
            "move version.dll -> " + kBackup + "/version.dll",
            "move README.md -> " + kBackup + "/README.md",
            "move plugins/plugin.ini -> " + kBackup + "/plugins/plugin.ini",
            "move d3d9.dll -> " + kBackup + "/d3d9.dll",
            "move .dist.v1.json -> " + kBackup + "/.dist.v1.json",
            "move plugins/plugin64.dll -> " + kBackup + "/plugins/plugin64.dll",
            "move plugins/eu4_unicode_patch -> " + kBackup + "/plugins/eu4_unicode_patch",
            "move gfx/fonts/eu4-unicode -> " + kBackup + "/gfx/fonts/eu4-unicode",
            "move EU4UnicodePatch.readme.txt -> " + kBackup + "/EU4UnicodePatch.readme.txt",
            "move plugins/eu4_unicode_patch.dll -> " + kBackup + "/plugins/eu4_unicode_patch.dll",
            "remove_if_empty plugins",
            "write_marker " + kBackup + "/.trevn-complete"};
        // All moves, the clean-up of plugins and the marker come before the first package write,
        // so the marker is only there once every move is done.
        EXPECT_EQ(test::step_lines(install),
                  joined(joined(backup_steps, kWrites),
                         {"copy_manager TrevnManager.exe", "write version.dll"}));
        EXPECT_EQ(install.notes,
                  joined({"EU4DLL + EU4 Unicode Patch is replaced: its files move to " + kBackup +
                          ". Uninstalling Trevn can put them back."},
                         c.stray_notes));

        const InstallOutcome outcome =
            run_install_plan(package_.archive, install, game.path(), manager_);
        ASSERT_TRUE(outcome.ok) << outcome.error;
        const InstallState after = inspect_installation(package_, game.path(), manager_);
        EXPECT_TRUE(after.nothing_to_repair());
        // The moved files now lie only in the backup, so a new inspection must not find the other
        // loaders in the game folder again.
        EXPECT_TRUE(after.other_loaders.empty());
        // Stops the test here if no backup was found, since the next lines read through the
        // optional.
        ASSERT_TRUE(after.legacy_backup);
        EXPECT_TRUE(after.legacy_backup->complete);
        EXPECT_EQ(after.legacy_backup->loader, "EU4DLL + EU4 Unicode Patch");
        // Two of the moves take a whole folder. The list names the files inside, such as
        // settings.json and font.fnt, so this also checks that the contents came along.
        for (const std::string& file : test::other_loader_files()) {
            EXPECT_TRUE(test::TempFolder::exists(game / (kBackup + "/" + file))) << file;
        }
        // remove_if_empty takes the plugins folder away only when nothing is left in it. With the
        // stray file it stays, and the step still counts as done.
        EXPECT_EQ(test::TempFolder::exists(game / "plugins"), c.stray);
        EXPECT_EQ(test::TempFolder::exists(game / "plugins/mine.txt"), c.stray);
    }
}

// Starts with a finished backup whose name is the one a new backup would get that day. The new one
// must take the suffix -2 and not mix its files with the old.
TEST_F(InstallPlan_, ASecondBackupOnTheSameDayIsNumbered) {
    game_.write("trevn-legacy-backup/eu4dll-2024-05-01/d3d9.dll", test::pe_file(0x14C));
    // The marker makes the earlier backup a finished one. Without it, the folder would look like a
    // backup that was interrupted.
    game_.write("trevn-legacy-backup/eu4dll-2024-05-01/.trevn-complete", "");
    game_.write("version.dll", test::fixture_dll(L"other_product.dll"));
    // This file is what makes the other loader recognisable, so version.dll can be moved without
    // asking for a replacement.
    game_.write("plugins/plugin64.dll", "eu4dll plugin");
    const std::string backup = "trevn-legacy-backup/eu4dll-2024-05-01-2";
    const InstallPlan install = plan();
    // Guards the index below: an empty plan ends the test here instead of reading past the end of
    // the steps.
    ASSERT_GE(install.steps.size(), 2u);
    EXPECT_EQ(test::step_line(install.steps[0]), "move version.dll -> " + backup + "/version.dll");
    ASSERT_TRUE(run(install).ok);
    const InstallState state = inspect();
    // The unnumbered folder counts as the first of its day, so it stands before the one ending in
    // -2.
    EXPECT_EQ(state.backups, (Lines{"eu4dll-2024-05-01", "eu4dll-2024-05-01-2"}));
    ASSERT_TRUE(state.legacy_backup);
    // With two backups present, the one offered for restoring is the newest. Its file list leaves
    // the marker out.
    EXPECT_EQ(state.legacy_backup->folder, backup);
    EXPECT_EQ(state.legacy_backup->files, (Lines{"plugins/plugin64.dll", "version.dll"}));
    EXPECT_TRUE(state.nothing_to_repair());
}

// Both kinds of uninstall start from a fresh install plus files the player could have added. A
// full tree comparison then shows that nothing else was removed or left.
TEST_F(InstallPlan_, UninstallingKeepsThePlayersFilesUnlessAllDataGoes) {
    for (const bool remove_data : {false, true}) {
        GameFolderFixture game;
        // The inspection gets no manager path here. The folder is still fresh, so there is no copy
        // in it to compare with.
        ASSERT_TRUE(
            run_install_plan(package_.archive,
                             plan_install(package_, inspect_installation(package_, game.path(), {}),
                                          game.path(), manager_, false, kDate),
                             game.path(), manager_)
                .ok);
        // A plugin that is not in the package, its data and a log stand for what a plain uninstall
        // has to keep.
        game.write("trevn/plugins/my-plugin/plugin.toml", "id = \"my-plugin\"\n");
        game.write("trevn/data/my-plugin/values.toml", "x = 1\n");
        game.write("trevn/trevn.log", "log\n");

        const InstallState state = inspect_installation(package_, game.path(), manager_);
        const InstallPlan uninstall = plan_uninstall(package_, state, remove_data, false);
        if (remove_data) {
            // version.dll goes first, the reverse of an install. The whole trevn folder then goes
            // in one step, so the player's plugin needs no step of its own.
            EXPECT_EQ(test::step_lines(uninstall), (Lines{"remove version.dll", "remove_tree trevn",
                                                          "remove_file TrevnManager.exe",
                                                          "remove_if_empty trevn-legacy-backup"}));
            EXPECT_EQ(uninstall.notes,
                      Lines{"Everything in the trevn folder goes: your plugins, their settings "
                            "and data, crash reports and logs."});
        } else {
            // Only the package's own plugin folder is removed as a tree. Nothing here creates
            // trevn/crashes or a backup folder, so remove_if_empty must accept a missing folder as
            // well as one that still holds files.
            EXPECT_EQ(test::step_lines(uninstall),
                      (Lines{"remove version.dll", "remove_tree trevn/plugins/trevn-map",
                             "remove trevn/plugins/README.txt", "remove_tree trevn/docs",
                             "remove_if_empty trevn/plugins", "remove_if_empty trevn/crashes",
                             "remove_if_empty trevn", "remove_file TrevnManager.exe",
                             "remove_if_empty trevn-legacy-backup"}));
            EXPECT_EQ(uninstall.notes, Lines{"Your plugins, trevn/trevn.toml, trevn/data, "
                                             "trevn/crashes and the logs stay."});
        }
        // The hashes are taken before the uninstall runs. Comparing them with the tree afterwards
        // shows that the kept files are still there and unchanged.
        test::FolderTree expected = {{"eu4.exe", file_sha256(game / "eu4.exe")}};
        if (!remove_data) {
            for (const char* kept : {"trevn/trevn.toml", "trevn/plugins/my-plugin/plugin.toml",
                                     "trevn/data/my-plugin/values.toml", "trevn/trevn.log"}) {
                expected[kept] = file_sha256(game / kept);
            }
            // The tree lists folders too, so those that hold kept files have to be expected along
            // with them.
            for (const char* folder : {"trevn", "trevn/plugins", "trevn/plugins/my-plugin",
                                       "trevn/data", "trevn/data/my-plugin"}) {
                expected[folder] = "folder";
            }
        }
        const InstallOutcome outcome =
            run_install_plan(package_.archive, uninstall, game.path(), manager_);
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_FALSE(outcome.remove_after_exit);  // the copy is not the running manager
        EXPECT_EQ(test::folder_tree(game.path()), expected);
    }
    // Without a trevn folder nothing is removed there, but the player is told all the same.
    const InstallPlan bare = plan_uninstall(package_, inspect(), true, false);
    // game_ was not touched in this test, so the plan is made for a folder without an install.
    EXPECT_EQ(test::step_lines(bare), Lines{"remove_if_empty trevn-legacy-backup"});
    EXPECT_EQ(bare.notes.size(), 1u);
}

TEST_F(InstallPlan_, AnUnknownVersionDllStaysOnUninstall) {
    game_.write("version.dll", test::fixture_dll(L"other_product.dll"));
    // Both flags are set, the most that can be asked of an uninstall, and even then a version.dll
    // that is not the package's gets no remove step.
    const InstallPlan uninstall = plan_uninstall(package_, inspect(), true, true);
    EXPECT_EQ(test::step_lines(uninstall), Lines{"remove_if_empty trevn-legacy-backup"});
    EXPECT_EQ(uninstall.notes.front(), "version.dll is not Trevn's and stays.");
}

TEST_F(InstallPlan_, InstallThenUninstallWithRestoreGivesTheFolderBack) {
    test::add_other_loaders(game_, true);
    // Taken before the install, with the stray file included, so it is the exact state the
    // uninstall has to bring back.
    const test::FolderTree original = test::folder_tree(game_.path());
    install();

    const InstallPlan uninstall = plan_uninstall(package_, inspect(), true, true);
    EXPECT_EQ(uninstall.notes,
              (Lines{"Everything in the trevn folder goes: your plugins, their settings and data, "
                     "crash reports and logs.",
                     "EU4DLL + EU4 Unicode Patch goes back from " + kBackup + ".",
                     "Saves made with Oru may show garbled text in EU4DLL + EU4 Unicode Patch."}));
    const InstallOutcome outcome = run(uninstall);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // Files and folders are both compared, so a forgotten marker, an empty backup folder or a
    // restored file with other bytes would each fail the test.
    EXPECT_EQ(test::folder_tree(game_.path()), original);
}

TEST_F(InstallPlan_, ARestoreLeavesWhatTheGameFolderHasAgainInTheBackup) {
    test::add_other_loaders(game_, false);
    install();
    // Written after the install had moved the old d3d9.dll away, so the restore finds its place
    // taken by a file it must not overwrite.
    game_.write("d3d9.dll", "a d3d9.dll of something else");

    const InstallPlan uninstall = plan_uninstall(package_, inspect(), true, true);
    const Lines lines = test::step_lines(uninstall);
    // version.dll goes back last; d3d9.dll is not moved; the folders of the backup empty
    // deepest first; the marker stays with d3d9.dll.
    const Lines expected = {
        "remove version.dll",
        "remove_tree trevn",
        "remove_file TrevnManager.exe",
        "move " + kBackup + "/.dist.v1.json -> .dist.v1.json",
        "move " + kBackup + "/EU4UnicodePatch.readme.txt -> EU4UnicodePatch.readme.txt",
        "move " + kBackup + "/README.md -> README.md",
        "move " + kBackup + "/gfx/fonts/eu4-unicode/font.fnt -> gfx/fonts/eu4-unicode/font.fnt",
        "move " + kBackup + "/plugins/eu4_unicode_patch.dll -> plugins/eu4_unicode_patch.dll",
        "move " + kBackup +
            "/plugins/eu4_unicode_patch/settings.json -> "
            "plugins/eu4_unicode_patch/settings.json",
        "move " + kBackup + "/plugins/plugin.ini -> plugins/plugin.ini",
        "move " + kBackup + "/plugins/plugin64.dll -> plugins/plugin64.dll",
        "move " + kBackup + "/version.dll -> version.dll",
        "remove_if_empty " + kBackup + "/gfx/fonts/eu4-unicode",
        "remove_if_empty " + kBackup + "/gfx/fonts",
        "remove_if_empty " + kBackup + "/plugins/eu4_unicode_patch",
        "remove_if_empty " + kBackup + "/gfx",
        "remove_if_empty " + kBackup + "/plugins",
        "remove_if_empty " + kBackup,
        "remove_if_empty trevn-legacy-backup"};
    // The install moved two folders whole, but the restore moves single files, so a taken path
    // holds back only the file concerned. A parent folder can be empty only after its subfolders
    // are gone: gfx/fonts/eu4-unicode, then gfx/fonts, then gfx.
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(uninstall.notes.back(),
              "d3d9.dll stays in the backup: the game folder has another file there.");

    ASSERT_TRUE(run(uninstall).ok);
    EXPECT_EQ(read("d3d9.dll"), "a d3d9.dll of something else");
    // The held-back file keeps its old content in the backup, while the game folder keeps the
    // newer one.
    EXPECT_EQ(read(kBackup + "/d3d9.dll"), test::pe_file(0x14C));
    // The backup still holds a file, so its marker has to stay, or the rest would look like an
    // interrupted backup.
    EXPECT_TRUE(exists(kBackup + "/.trevn-complete"));
    EXPECT_EQ(read("version.dll"), test::fixture_dll(L"other_product.dll"));
    EXPECT_EQ(read("plugins/plugin64.dll"), "eu4dll plugin");
    // Everything under plugins was restored, so that part of the backup is cleaned up although the
    // backup itself stays.
    EXPECT_FALSE(exists(kBackup + "/plugins"));
}

// The package the build makes for the manager, with the real loader in it: the loader it
// installs is read back as Trevn's, and taking it out again gives the other loaders back.
TEST_F(InstallPlan_, TheBuiltPackageReplacesOtherLoadersAndGivesThemBack) {
    std::string error;
    // The path comes from a macro set by the build, so the package has to be built before this
    // test can pass.
    const std::optional<ZipArchive> archive = ZipArchive::open_file(TREVN_BUILT_PACKAGE, error);
    ASSERT_TRUE(archive) << error;
    PackageFiles files;
    bool has_plugin = false;
    // Each entry is read into memory in archive order, then packed again by make_package, which
    // gives the test the same kind of Package as the small one.
    for (const ZipEntry& entry : archive->entries()) {
        const std::optional<std::string> bytes = archive->read(entry, error);
        ASSERT_TRUE(bytes) << error;
        files.emplace_back(entry.name, *bytes);
        has_plugin = has_plugin || !plugin_id_in_path(entry.name).empty();
    }
    // Until a standard plugin is built, the small package's stands in, so that it indexes.
    if (!has_plugin) {
        // Only entries inside a plugin folder are borrowed. The loader and the other files stay
        // those of the built archive.
        for (const auto& file : files_) {
            if (!plugin_id_in_path(file.first).empty()) files.push_back(file);
        }
    }
    const Package built = test::make_package(files);
    test::add_other_loaders(game_, true);
    const test::FolderTree original = test::folder_tree(game_.path());

    // The fixture's plan and run are tied to package_, so the calls are written out here with the
    // built package.
    const InstallPlan install =
        plan_install(built, inspect_installation(built, game_.path(), manager_), game_.path(),
                     manager_, false, kDate);
    const InstallOutcome installed =
        run_install_plan(built.archive, install, game_.path(), manager_);
    ASSERT_TRUE(installed.ok) << installed.error;
    const InstallState state = inspect_installation(built, game_.path(), manager_);
    EXPECT_EQ(state.state, InstallState::installed);
    // The number is written out, so a built loader that reports another version fails here.
    EXPECT_EQ(state.version, "1.27.0");
    EXPECT_TRUE(state.nothing_to_repair());

    // Planned from the state read after the install, so the uninstall works from what is on disk
    // and not from the install plan.
    const InstallPlan uninstall = plan_uninstall(built, state, true, true);
    const InstallOutcome removed =
        run_install_plan(built.archive, uninstall, game_.path(), manager_);
    ASSERT_TRUE(removed.ok) << removed.error;
    EXPECT_EQ(test::folder_tree(game_.path()), original);
}

}  // namespace
}  // namespace trevn::manager
