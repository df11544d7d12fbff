#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/text.h"
#include "manager/install/plugin_zip.h"
#include "manager/install/tests/file_call_faults.h"
#include "manager/install/tests/folder_tree.h"
#include "manager/install/tests/game_folder_fixture.h"
#include "manager/install/tests/plugin_zips.h"

namespace trevn::manager {
namespace {

using test::Call;
using test::FileCallFaults;
using test::GameFolderFixture;
using test::plugin_manifest;

const std::vector<std::string> kStandardIds = {"trevn-game", "trevn-map"};

class PluginZipInstall_ : public ::testing::Test {
protected:
    // Checks the zip against the game folder; it must be installable.
    PluginZipCheck checked(const ZipArchive& zip) const {
        PluginZipCheck check = check_plugin_zip(zip, game_.path(), temp_.path(), kStandardIds);
        EXPECT_EQ(check.refusal, "");
        return check;
    }

    void install_copy(const std::string& folder, const std::string& id,
                      const std::string& version) const {
        game_.write("trevn/plugins/" + folder + "/plugin.toml", plugin_manifest(id, version));
        game_.write("trevn/plugins/" + folder + "/" + id + ".dll", "code of " + version);
        game_.write("trevn/plugins/" + folder + "/only-in-" + version + ".txt", version);
    }

    test::FolderTree plugins() const { return test::folder_tree(game_ / "trevn/plugins"); }
    test::FolderTree work() const { return test::folder_tree(game_ / "trevn/data/trevn/manager"); }
    std::string full(std::string_view relative) const {
        return utf8_from_wide((game_ / relative).native());
    }

    GameFolderFixture game_;
    test::TempFolder temp_;
};

TEST_F(PluginZipInstall_, AFreshPluginGoesIntoTheFolderOfItsId) {
    const ZipArchive zip = test::plugin_zip("foo", "1.2.0");
    const PluginZipCheck check = checked(zip);
    FileCallFaults recorder;
    const ZipInstall result = install_plugin_zip(zip, check, game_.path());
    ASSERT_TRUE(result.done) << result.error;
    EXPECT_EQ(result.folder, game_ / "trevn/plugins/foo");
    EXPECT_EQ(recorder.calls_of(Call::move_file).size(), 1u);  // nothing moved aside
    EXPECT_EQ(test::TempFolder::read(game_ / "trevn/plugins/foo/foo.dll"), "code of foo 1.2.0");
    EXPECT_EQ(plugins().size(), 3u);  // the folder and its two files
    EXPECT_TRUE(work().empty());
}

TEST_F(PluginZipInstall_, InstalledCopiesAreReplacedAndTheirFoldersGo) {
    struct Case {
        const char* what;
        std::vector<std::string> copies;  // folders holding foo 1.0.0 when it is checked
        std::vector<std::string> later;   // and those made after the check
        std::size_t moves;                // renames: the copies aside, then the new one in
    };
    const Case cases[] = {
        {"the folder of its id moves aside once", {"foo"}, {}, 2},
        {"a renamed copy", {"old-name"}, {}, 2},
        {"a renamed copy and the folder of its id", {"old-name"}, {"foo"}, 3},
    };
    for (const Case& c : cases) {
        game_.remove("trevn");
        for (const std::string& folder : c.copies) install_copy(folder, "foo", "1.0.0");
        const ZipArchive zip = test::plugin_zip("foo", "1.2.0");
        const PluginZipCheck check = checked(zip);
        for (const std::string& folder : c.later) install_copy(folder, "foo", "1.0.0");
        FileCallFaults recorder;
        const ZipInstall result = install_plugin_zip(zip, check, game_.path());
        ASSERT_TRUE(result.done) << c.what << ": " << result.error;
        EXPECT_EQ(recorder.calls_of(Call::move_file).size(), c.moves) << c.what;
        EXPECT_EQ(plugins(),
                  (test::FolderTree{
                      {"foo", "folder"},
                      {"foo/plugin.toml", file_sha256(game_ / "trevn/plugins/foo/plugin.toml")},
                      {"foo/foo.dll", file_sha256(game_ / "trevn/plugins/foo/foo.dll")}}))
            << c.what;
        EXPECT_EQ(test::TempFolder::read(game_ / "trevn/plugins/foo/foo.dll"), "code of foo 1.2.0");
        EXPECT_TRUE(work().empty()) << c.what;
    }
}

TEST_F(PluginZipInstall_, AnOpenFileInTheOldCopyChangesNothing) {
    install_copy("foo", "foo", "1.0.0");
    const test::FolderTree before = plugins();
    const ZipArchive zip = test::plugin_zip("foo", "1.2.0");
    const PluginZipCheck check = checked(zip);
    FileCallFaults faults;
    faults.fail({Call::move_file}, {1}, ERROR_SHARING_VIOLATION);
    const ZipInstall result = install_plugin_zip(zip, check, game_.path());
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.error, "cannot move " + full("trevn/plugins/foo") +
                                " aside; is a file in it open? (error 32)");
    EXPECT_TRUE(result.access_refused);
    EXPECT_EQ(plugins(), before);
    EXPECT_TRUE(work().empty());  // the staged copy is gone
}

TEST_F(PluginZipInstall_, AFailedFinalRenamePutsTheOldCopiesBackLastFirst) {
    install_copy("old-name", "foo", "0.9.0");
    const ZipArchive zip = test::plugin_zip("foo", "1.2.0");
    const PluginZipCheck check = checked(zip);
    ASSERT_EQ(check.installed_folder, "old-name");
    install_copy("foo", "foo", "1.0.0");  // made while the zip dialog was open
    const test::FolderTree before = plugins();

    FileCallFaults faults;
    faults.fail({Call::move_file}, {3}, ERROR_ACCESS_DENIED);
    const ZipInstall result = install_plugin_zip(zip, check, game_.path());
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.error,
              "cannot move the plugin to " + full("trevn/plugins/foo") + " (error 5)");
    EXPECT_TRUE(result.access_refused);
    const auto moves = faults.calls_of(Call::move_file);
    ASSERT_EQ(moves.size(), 5u);
    // Aside: old-name (the installed folder) first, then foo; back: foo first.
    EXPECT_EQ(moves[0].path, (game_ / "trevn/plugins/old-name").native());
    EXPECT_EQ(moves[1].path, (game_ / "trevn/plugins/foo").native());
    EXPECT_EQ(moves[3].path, moves[1].second);
    EXPECT_EQ(moves[3].second, moves[1].path);
    EXPECT_EQ(moves[4].path, moves[0].second);
    EXPECT_EQ(moves[4].second, moves[0].path);
    EXPECT_EQ(plugins(), before);
    EXPECT_TRUE(work().empty());
}

TEST_F(PluginZipInstall_, AnOldCopyThatCannotGoBackIsNamedWithWhereItIs) {
    install_copy("foo", "foo", "1.0.0");
    const ZipArchive zip = test::plugin_zip("foo", "1.2.0");
    const PluginZipCheck check = checked(zip);
    FileCallFaults faults;
    faults.fail({Call::move_file}, {2, 3}, ERROR_ACCESS_DENIED);
    const ZipInstall result = install_plugin_zip(zip, check, game_.path());
    EXPECT_FALSE(result.done);
    const auto moves = faults.calls_of(Call::move_file);
    ASSERT_EQ(moves.size(), 3u);
    const std::string aside = utf8_from_wide(moves[0].second);
    EXPECT_TRUE(aside.starts_with(full("trevn/data/trevn/manager/foo.previous-"))) << aside;
    EXPECT_EQ(result.error, "cannot move the plugin to " + full("trevn/plugins/foo") +
                                " (error 5); " + full("trevn/plugins/foo") +
                                " could not be moved back (error 5) and is in " + aside);
    EXPECT_EQ(test::TempFolder::read(std::filesystem::path(moves[0].second) / L"foo.dll"),
              "code of 1.0.0");
}

TEST_F(PluginZipInstall_, OnlyACheckedPluginIsInstalled) {
    // The manifest reader refuses an id that is no plugin id, so the zip is refused.
    const ZipArchive zip =
        test::zip_archive({{"x/plugin.toml", plugin_manifest("../evil")}, {"x/x.dll", "code"}});
    const PluginZipCheck refused = check_plugin_zip(zip, game_.path(), temp_.path(), kStandardIds);
    ASSERT_FALSE(refused.refusal.empty());
    EXPECT_EQ(install_plugin_zip(zip, refused, game_.path()).error, refused.refusal);

    // A check made by hand never turns its id or folder into paths.
    for (const auto& [id, folder] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"../evil", ""}, {"a/b", ""}, {"Foo", ""}, {"foo", "../evil"}}) {
        PluginZipCheck forged;
        forged.id = id;
        forged.installed_folder = folder;
        const ZipInstall result = install_plugin_zip(zip, forged, game_.path());
        EXPECT_FALSE(result.done);
        EXPECT_EQ(result.error, "the zip was not checked") << id << " " << folder;
    }
    EXPECT_FALSE(test::TempFolder::exists(game_ / "trevn"));
}

TEST_F(PluginZipInstall_, RemovingTakesOnlyASinglePluginFolder) {
    struct Case {
        std::string name;
        std::string error;
    };
    const Case cases[] = {
        {"a/b", "'a/b' is not a plugin folder"},
        {"a\\b", "'a\\b' is not a plugin folder"},
        {"..", "'..' is not a plugin folder"},
        {"", "'' is not a plugin folder"},
        {"nul", "'nul' is not a plugin folder"},
        {"trevn-map", "trevn-map comes with Trevn; uninstall Trevn to remove it"},
    };
    game_.write("trevn/plugins/a/b/plugin.toml", "kept");
    game_.write("trevn/plugins/trevn-map/plugin.toml", "kept");
    const test::FolderTree before = test::folder_tree(game_.path());
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(remove_plugin(game_.path(), c.name, kStandardIds, error)) << c.name;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(test::folder_tree(game_.path()), before);

    // What is not there is removed already, also without a plugins folder.
    std::string error;
    EXPECT_TRUE(remove_plugin(game_.path(), "missing", kStandardIds, error));
    game_.remove("trevn");
    EXPECT_TRUE(remove_plugin(game_.path(), "missing", kStandardIds, error));
    EXPECT_EQ(error, "");
}

TEST_F(PluginZipInstall_, ARemovedPluginLeavesItsFolderAtOnce) {
    install_copy("foo", "foo", "1.0.0");
    game_.write("trevn/data/foo/values.toml", "kept");
    std::string error;
    ASSERT_TRUE(remove_plugin(game_.path(), "foo", kStandardIds, error)) << error;
    EXPECT_FALSE(test::TempFolder::exists(game_ / "trevn/plugins/foo"));
    EXPECT_TRUE(work().empty());
    EXPECT_TRUE(test::TempFolder::exists(game_ / "trevn/data/foo/values.toml"));

    // Files that cannot be deleted stay aside; the plugin is gone all the same.
    install_copy("foo", "foo", "1.0.0");
    {
        FileCallFaults faults;
        faults.fail({Call::remove_tree}, {}, ERROR_ACCESS_DENIED);
        ASSERT_TRUE(remove_plugin(game_.path(), "foo", kStandardIds, error)) << error;
    }
    EXPECT_FALSE(test::TempFolder::exists(game_ / "trevn/plugins/foo"));
    EXPECT_FALSE(work().empty());

    // A folder held open cannot be renamed: it stays, and the error says why.
    install_copy("bar", "bar", "1.0.0");
    FileCallFaults faults;
    faults.fail({Call::move_file}, {1}, ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(remove_plugin(game_.path(), "bar", kStandardIds, error));
    EXPECT_EQ(error, "cannot remove " + full("trevn/plugins/bar") + " (error 32)");
    EXPECT_TRUE(test::TempFolder::exists(game_ / "trevn/plugins/bar/bar.dll"));
}

// Installing or removing a plugin folder writes through trevn, trevn/plugins and Trevn's work
// folder: when one of them is a link, nothing is done and what it leads to stays as it was.
// Where the file system makes no link, the folder is reported as one through the file calls.
TEST_F(PluginZipInstall_, ALinkOnTheWayIsRefused) {
    install_copy("foo", "foo", "1.0.0");
    const ZipArchive zip = test::plugin_zip("foo", "1.2.0");
    const PluginZipCheck check = checked(zip);
    for (const char* link : {"trevn", "trevn/plugins", "trevn/data"}) {
        SCOPED_TRACE(link);
        game_.make_folder("trevn/data/trevn/manager");
        const test::TempFolder elsewhere;
        const std::filesystem::path at = game_ / link;
        const std::filesystem::path target = elsewhere / L"tree";
        std::filesystem::copy(at, target, std::filesystem::copy_options::recursive);
        game_.remove(link);
        FileCallFaults faults;
        const std::string lack = test::make_folder_link(at, target);
        if (!lack.empty()) {
            std::filesystem::copy(target, at, std::filesystem::copy_options::recursive);
            faults.report_as_link(at);
        }
        const test::FolderTree behind = test::folder_tree(elsewhere.path());
        const std::string refusal = std::string(link) + " is a link; Trevn does not follow links";

        const ZipInstall result = install_plugin_zip(zip, check, game_.path());
        EXPECT_FALSE(result.done);
        EXPECT_EQ(result.error, refusal);
        std::string error;
        EXPECT_FALSE(remove_plugin(game_.path(), "foo", kStandardIds, error));
        EXPECT_EQ(error, refusal);
        for (const test::RecordedCall& call : faults.calls()) {
            EXPECT_FALSE(test::changes_disk(call.call)) << utf8_from_wide(call.path);
        }
        EXPECT_EQ(test::folder_tree(elsewhere.path()), behind);
        if (lack.empty()) test::remove_folder_link(at);
        game_.remove(link);
        std::filesystem::copy(target, at, std::filesystem::copy_options::recursive);
    }
}

}  // namespace
}  // namespace trevn::manager
