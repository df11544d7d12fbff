/*
 * Checks what inspect_installation reports about a game folder: whose version.dll it has, which
 * package files are missing, changed or foreign, and which other loaders and backups are there.
 * Most tests put the package's files into a temporary folder, disturb one thing and compare the
 * reported lists, whose order and spelling count too. The last two tests need no folder: they
 * check the repair rule on states made by hand, and how backup folder names are read.
 */
#include "manager/install/install_state.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/unique_handle.h"
#include "core/tests/wine_fs_probe.h"
#include "manager/install/tests/game_folder_fixture.h"

namespace trevn::manager {
namespace {

using test::GameFolderFixture;
using test::PackageFiles;

// Keeps the order and drops the rest of each entry, so a test can compare paths without knowing
// the other values.
std::vector<std::string> paths_of(const std::vector<PackageFile>& files) {
    std::vector<std::string> paths;
    for (const PackageFile& file : files) paths.push_back(file.path);
    return paths;
}

// Gives each test an empty install target and a package to measure it against.
class InstallState_ : public ::testing::Test {
protected:
    // Without a manager path there is nothing to compare the copy with, so manager_copy_is_this
    // stays false.
    InstallState inspect(const std::filesystem::path& manager = {}) const {
        return inspect_installation(package_, game_.path(), manager);
    }

    const PackageFiles files_ = test::standard_package_files();
    // Built from files_, which therefore has to be declared before it.
    const Package package_ = test::make_package(files_);
    GameFolderFixture game_;
};

// The product name inside version.dll decides, and it has to match exactly: the lowercase spelling
// counts as foreign, just like a file without version data.
TEST_F(InstallState_, TheLoaderByItsProductName) {
    struct Case {
        const char* what;
        const wchar_t* dll;  // null: no version.dll
        InstallState::State state;
        const char* version;
    };
    const Case cases[] = {
        {"Trevn", L"trevn_1_27_0.dll", InstallState::installed, "1.27.0"},
        {"the name in other case", L"lowercase_trevn.dll", InstallState::foreign_version_dll, ""},
        {"another product", L"other_product.dll", InstallState::foreign_version_dll, ""},
        {"no version resource", L"no_version.dll", InstallState::foreign_version_dll, ""},
        {"no version.dll", nullptr, InstallState::not_installed, ""},
    };
    for (const Case& c : cases) {
        // Clears the result of the case before, so the row without a DLL really runs on a folder
        // that has none.
        game_.remove("version.dll");
        if (c.dll != nullptr) game_.write("version.dll", test::fixture_dll(c.dll));
        const InstallState state = inspect();
        EXPECT_EQ(state.state, c.state) << c.what;
        // A version is reported only for the recognised loader. For a foreign or absent file the
        // text is empty.
        EXPECT_EQ(state.version, c.version) << c.what;
    }
    // A folder of that name is no loader either.
    game_.remove("version.dll");
    // The name alone is not enough: a folder called version.dll must count as no loader, not as a
    // foreign one.
    game_.make_folder("version.dll");
    EXPECT_EQ(inspect().state, InstallState::not_installed);
}

TEST_F(InstallState_, AFullInstallHasNothingToRepair) {
    // Puts down the package's files directly, without a plan, so these tests do not depend on the
    // install steps.
    game_.install(files_);
    // The manager's copy is not among the package's files and has to be added separately.
    game_.write("TrevnManager.exe", "manager");
    const InstallState state = inspect();
    EXPECT_EQ(state.state, InstallState::installed);
    EXPECT_TRUE(state.missing.empty());
    EXPECT_TRUE(state.differing.empty());
    EXPECT_TRUE(state.foreign.empty());
    EXPECT_TRUE(state.has_trevn_folder);
    EXPECT_TRUE(state.has_manager_copy);
    EXPECT_FALSE(state.manager_copy_is_this);  // no manager path given
    EXPECT_TRUE(state.nothing_to_repair());
}

// A missing trevn.toml is listed as missing but calls for no repair. Any doubt about the rest is
// settled by also removing a second file.
TEST_F(InstallState_, OnlyAMissingTrevnTomlIsNothingToRepair) {
    game_.install(files_);
    game_.remove("trevn/trevn.toml");
    InstallState state = inspect();
    EXPECT_EQ(paths_of(state.missing), std::vector<std::string>{"trevn/trevn.toml"});
    EXPECT_TRUE(state.nothing_to_repair());

    game_.remove("trevn/docs/README.md");
    state = inspect();
    // The list follows the order of the package, trevn.toml before the docs, and the second entry
    // is what makes a repair necessary.
    EXPECT_EQ(paths_of(state.missing),
              (std::vector<std::string>{"trevn/trevn.toml", "trevn/docs/README.md"}));
    EXPECT_FALSE(state.nothing_to_repair());
}

// Both files now have other bytes than the package's, but only the plugin's DLL is reported.
// Settings are the player's to change.
TEST_F(InstallState_, ChangedFilesDifferButTheChoicesNever) {
    game_.install(files_);
    game_.write("trevn/trevn.toml", "enabled = false\ndisabled_plugins = [\"x\"]\n");
    game_.write("trevn/plugins/trevn-map/trevn-map.dll", "patched map code");
    const InstallState state = inspect();
    EXPECT_TRUE(state.missing.empty());
    EXPECT_EQ(paths_of(state.differing),
              std::vector<std::string>{"trevn/plugins/trevn-map/trevn-map.dll"});
    EXPECT_FALSE(state.nothing_to_repair());
}

TEST_F(InstallState_, AFileThatCannotBeReadDiffers) {
    game_.install(files_);
    // A share mode of 0 makes every other attempt to open the file fail while this handle is open,
    // so the handle must live until inspect has run.
    const UniqueHandle locked(CreateFileW((game_ / "trevn/docs/README.md").c_str(), GENERIC_READ, 0,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(locked);
    // The content is in fact unchanged. A file that cannot be checked is reported as differing, so
    // it is not taken for intact.
    EXPECT_EQ(paths_of(inspect().differing), std::vector<std::string>{"trevn/docs/README.md"});
}

// Names are matched without regard to case, as Windows does, but foreign files are reported in the
// spelling found on disk.
TEST_F(InstallState_, ForeignFilesAsSpelledOnDisk) {
    game_.install(files_);
    // The manifest spelled otherwise is still the package's; Extra.dll is not.
    game_.remove("trevn/plugins/trevn-map/plugin.toml");
    // Same name in capitals, so the manifest must be neither missing nor foreign.
    game_.write("trevn/plugins/trevn-map/PLUGIN.TOML", "id = \"trevn-map\"\n");
    game_.write("trevn/plugins/trevn-map/Extra.dll", "extra");
    // Lies in a subfolder the package does not have, which shows that the search goes below the
    // plugin's top folder.
    game_.write("trevn/plugins/trevn-map/data/Cache.bin", "cache");
    // Another plugin's folder is none of the package's business.
    game_.write("trevn/plugins/my-plugin/plugin.toml", "id = \"my-plugin\"\n");
    const InstallState state = inspect();
    EXPECT_EQ(state.foreign, (std::vector<std::string>{"trevn/plugins/trevn-map/Extra.dll",
                                                       "trevn/plugins/trevn-map/data/Cache.bin"}));
    EXPECT_TRUE(state.missing.empty());
    EXPECT_FALSE(state.nothing_to_repair());
}

// Files reached through a link do not count as installed, even if they are the right ones. The
// link itself is reported as the one foreign entry.
TEST_F(InstallState_, ALinkedPluginFolderIsMissingAndForeign) {
    game_.install(files_);
    // The same files, but through a junction to a folder elsewhere.
    const test::TempFolder elsewhere;
    for (const auto& [path, bytes] : files_) {
        const std::string id = plugin_id_in_path(path);
        // 24 is the length of "trevn/plugins/trevn-map/", so what remains is the path inside the
        // plugin, for example translations/de.toml.
        if (id == "trevn-map") elsewhere.write(wide_from_utf8(path.substr(24)), bytes);
    }
    // Frees the name, since the link is to be made at the very same path.
    game_.remove("trevn/plugins/trevn-map");
    const auto link = game_ / "trevn/plugins/trevn-map";
    // make_folder_link returns the reason when it cannot make a link, and the test is then
    // skipped, not failed.
    if (const std::string lack = test::make_folder_link(link, elsewhere.path()); !lack.empty()) {
        GTEST_SKIP() << lack;
    }
    const InstallState state = inspect();
    EXPECT_EQ(paths_of(state.missing),
              (std::vector<std::string>{"trevn/plugins/trevn-map/plugin.toml",
                                        "trevn/plugins/trevn-map/trevn-map.dll",
                                        "trevn/plugins/trevn-map/translations/de.toml"}));
    // One entry for the link and none for the files behind it: the inspection does not go through
    // it.
    EXPECT_EQ(state.foreign, std::vector<std::string>{"trevn/plugins/trevn-map"});
    // Taken away before the temporary folders are cleaned up, so that the clean-up does not meet a
    // link leading out of the game folder.
    test::remove_folder_link(link);
}

// Models a run that stopped while moving files: some are in the backup, one is still in plugins,
// and the marker is missing. Adding the marker then changes how the same files are judged.
TEST_F(InstallState_, AnUnfinishedBackupBringsTheOtherLoadersBack) {
    game_.install(files_);
    game_.write("plugins/plugin64.dll", "eu4dll");
    game_.write("trevn-legacy-backup/eu4dll-2024-05-01/plugins/plugin.ini", "ini");
    game_.write("trevn-legacy-backup/eu4dll-2024-05-01/version.dll", "theirs");
    InstallState state = inspect();
    EXPECT_EQ(state.incomplete_backup, "eu4dll-2024-05-01");
    ASSERT_EQ(state.other_loaders.size(), 1u);
    EXPECT_EQ(state.other_loaders[0].kind, OtherLoader::eu4dll);
    // Only the file still in the game folder is listed here. Those already moved appear in the
    // backup's own list.
    EXPECT_EQ(state.other_loaders[0].files, std::vector<std::string>{"plugins/plugin64.dll"});
    EXPECT_EQ(state.other_loader_names(), "EU4DLL");
    EXPECT_FALSE(state.nothing_to_repair());
    ASSERT_TRUE(state.legacy_backup);
    EXPECT_EQ(state.legacy_backup->folder, "trevn-legacy-backup/eu4dll-2024-05-01");
    EXPECT_EQ(state.legacy_backup->loader, "EU4DLL");
    EXPECT_FALSE(state.legacy_backup->complete);
    // Paths are relative to the backup folder, which makes them the places in the game folder they
    // would return to.
    EXPECT_EQ(state.legacy_backup->files,
              (std::vector<std::string>{"plugins/plugin.ini", "version.dll"}));
    // version.dll on disk is the loader itself, not what the backup saved.
    EXPECT_TRUE(state.legacy_backup->present.empty());

    game_.write("trevn-legacy-backup/eu4dll-2024-05-01/.trevn-complete", "");
    state = inspect();
    EXPECT_EQ(state.incomplete_backup, "");
    // plugins/plugin64.dll is still on disk, but once the backup is finished it no longer counts
    // as another loader beside the installed version.dll.
    EXPECT_TRUE(state.other_loaders.empty());
    EXPECT_TRUE(state.legacy_backup->complete);
    // Still two files: the marker just written is not counted as something to put back.
    EXPECT_EQ(state.legacy_backup->files.size(), 2u);
}

// The date decides before the loader's name, and the number after it is compared as a number. As
// text, -10 would sort before -2. A name without a date comes first.
TEST_F(InstallState_, BackupsOldestFirst) {
    const std::vector<std::string> oldest_first = {
        "notes",
        "eu4dll-2023-12-31",
        "version-dll-2024-01-02",
        "eu4dll-2024-05-01",
        "eu4dll-2024-05-01-2",
        "eu4dll-2024-05-01-10",
    };
    // Created from newest to oldest, so a list in order of creation would be wrong and fail.
    for (auto it = oldest_first.rbegin(); it != oldest_first.rend(); ++it) {
        game_.write("trevn-legacy-backup/" + *it + "/.trevn-complete", "");
    }
    // A plain file beside the backup folders must not be listed as a backup.
    game_.write("trevn-legacy-backup/a-file", "not a folder");
    const InstallState state = inspect();
    EXPECT_EQ(state.backups, oldest_first);
    // The newest holds only its marker: nothing to put back.
    EXPECT_FALSE(state.legacy_backup);
}

// version.dll in the game folder is not the package's loader here, so it does stand in the way of
// the saved one and is listed as present.
TEST_F(InstallState_, ABackupOfAForeignVersionDll) {
    game_.write("version.dll", test::fixture_dll(L"other_product.dll"));
    game_.write("trevn-legacy-backup/version-dll-2024-01-02/version.dll", "older");
    game_.write("trevn-legacy-backup/version-dll-2024-01-02/.trevn-complete", "");
    const InstallState state = inspect();
    EXPECT_EQ(state.state, InstallState::foreign_version_dll);
    EXPECT_EQ(state.incomplete_backup, "");  // not looked at for a foreign version.dll
    ASSERT_TRUE(state.legacy_backup);
    EXPECT_EQ(state.legacy_backup->loader, "version.dll");
    EXPECT_EQ(state.legacy_backup->present, std::vector<std::string>{"version.dll"});
}

// Files of the two recognised loaders are left out, and what else lies in plugins is reported,
// subfolders included, in its spelling on disk.
TEST_F(InstallState_, StrayPluginFiles) {
    game_.write("version.dll", test::fixture_dll(L"other_product.dll"));
    game_.write("plugins/plugin64.dll", "eu4dll");
    game_.write("plugins/eu4_unicode_patch.dll", "patch");
    game_.write("plugins/eu4_unicode_patch/font.ttf", "font");
    game_.write("plugins/Other.dll", "someone else's");
    game_.write("plugins/sub/x.txt", "x");
    const InstallState state = inspect();
    // When several loaders are found, their names are joined with a plus sign into one text.
    EXPECT_EQ(state.other_loader_names(), "EU4DLL + EU4 Unicode Patch");
    EXPECT_EQ(state.stray_plugin_files,
              (std::vector<std::string>{"plugins/Other.dll", "plugins/sub/x.txt"}));
}

TEST_F(InstallState_, TheManagersCopy) {
    // Lies inside the temporary game folder, which puts it on the same volume as the copy. A hard
    // link cannot reach across volumes.
    const std::filesystem::path running = game_.write("elsewhere/TrevnManager.exe", "manager 1.27");
    struct Case {
        const char* what;
        // The empty text only selects the hard link; no case writes an empty file.
        std::string copy;  // empty: a hard link to the running manager
        bool is_this;
    };
    const Case cases[] = {
        {"a copy with the same content", "manager 1.27", true},
        {"another version", "manager 1.26", false},
        {"a hard link", "", true},
    };
    for (const Case& c : cases) {
        // Needed before each case, because CreateHardLinkW fails if the new name already exists.
        game_.remove("TrevnManager.exe");
        if (c.copy.empty()) {
            if (!CreateHardLinkW((game_ / "TrevnManager.exe").c_str(), running.c_str(), nullptr)) {
                GTEST_SKIP() << "CreateHardLinkW makes no hard link here (error " << GetLastError()
                             << ")";
            }
        } else {
            game_.write("TrevnManager.exe", c.copy);
        }
        // The running manager's path differs from the copy's in every case, so equality has to
        // come from the content or from the shared file.
        const InstallState state = inspect(running);
        EXPECT_TRUE(state.has_manager_copy) << c.what;
        EXPECT_EQ(state.manager_copy_is_this, c.is_this) << c.what;
    }
}

TEST_F(InstallState_, AnUnreadableCopyIsNeverTheRunningManager) {
    // Neither file can be read: their empty hashes must not count as equal.
    game_.write("TrevnManager.exe", "manager");
    const UniqueHandle locked(CreateFileW((game_ / "TrevnManager.exe").c_str(), GENERIC_READ, 0,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(locked);
    // The given manager path does not exist and the copy is locked, so neither side yields content
    // to compare.
    const InstallState state = inspect(game_ / "gone/TrevnManager.exe");
    // The copy can be seen without being read, so it is still reported as there.
    EXPECT_TRUE(state.has_manager_copy);
    EXPECT_FALSE(state.manager_copy_is_this);
}

TEST(NothingToRepair, Rules) {
    // Starts from a default state marked as installed and lets each case change it, so a result
    // can be traced to that change. The lambdas capture nothing, which lets them convert to the
    // plain function pointer.
    const auto state = [](void (*change)(InstallState&)) {
        InstallState s;
        s.state = InstallState::installed;
        change(s);
        return s.nothing_to_repair();
    };
    EXPECT_TRUE(state([](InstallState&) {}));
    EXPECT_FALSE(state([](InstallState& s) { s.state = InstallState::not_installed; }));
    EXPECT_FALSE(state([](InstallState& s) { s.state = InstallState::foreign_version_dll; }));
    EXPECT_FALSE(state([](InstallState& s) { s.foreign = {"trevn/plugins/trevn-map/x"}; }));
    EXPECT_FALSE(state([](InstallState& s) { s.differing = {{"version.dll", ""}}; }));
    EXPECT_FALSE(state([](InstallState& s) { s.missing = {{"version.dll", ""}}; }));
    // The one path whose absence is accepted. The line before has the same shape with version.dll
    // and gives the opposite result.
    EXPECT_TRUE(state([](InstallState& s) { s.missing = {{"trevn/trevn.toml", ""}}; }));
    // An unfinished backup alone, or other loaders alone, leave nothing to repair.
    EXPECT_TRUE(state([](InstallState& s) { s.incomplete_backup = "eu4dll-2024-05-01"; }));
    // Only the two together call for a repair: a backup that was interrupted and loader files that
    // still wait to be moved.
    EXPECT_FALSE(state([](InstallState& s) {
        s.incomplete_backup = "eu4dll-2024-05-01";
        s.other_loaders.push_back(OtherLoader{});
    }));
}

// The date key and the loader name are read from a folder name separately, so one may fail while
// the other succeeds. A trailing -x spoils the key but leaves the loader recognised.
TEST(BackupNames, DateKeysAndLoaders) {
    struct Case {
        const char* name;
        const char* date;
        // 1 for a dated name without a suffix, otherwise the suffix itself. A name that does not
        // fit the pattern gives 0 with an empty date.
        std::uint64_t number;
        const char* loader;
    };
    const Case cases[] = {
        {"eu4dll-2024-05-01", "2024-05-01", 1, "EU4DLL"},
        {"eu4dll-2024-05-01-2", "2024-05-01", 2, "EU4DLL"},
        {"eu4dll-2024-05-01-10", "2024-05-01", 10, "EU4DLL"},
        {"eu4-unicode-patch-2023-01-09", "2023-01-09", 1, "EU4 Unicode Patch"},
        {"eu4dll+eu4-unicode-patch-2023-01-09-3", "2023-01-09", 3, "EU4DLL + EU4 Unicode Patch"},
        {"version-dll-2024-01-02", "2024-01-02", 1, "version.dll"},
        {"2024-05-01", "", 0, "version.dll"},
        {"x2024-05-01", "", 0, "version.dll"},
        {"eu4dll-2024-05-01-x", "", 0, "EU4DLL"},
        {"eu4dll-2024-5-01", "", 0, "EU4DLL"},
        {"eu4dll-2024-05-01-", "", 0, "EU4DLL"},
        {"eu4dll", "", 0, "version.dll"},
    };
    for (const Case& c : cases) {
        // The month needs two digits, and a dash at the end needs a number after it. Names that
        // break this get no key at all, not a partial one.
        const auto [date, number] = backup_date_key(c.name);
        EXPECT_EQ(date, c.date) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
        // A name without a known loader in front, such as a bare date or "eu4dll" with nothing
        // after it, falls back to version.dll.
        EXPECT_EQ(backup_loader_name(c.name), c.loader) << c.name;
    }
}

}  // namespace
}  // namespace trevn::manager
