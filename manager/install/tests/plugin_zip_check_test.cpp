/*
 * Runs check_plugin_zip on small zips built in the tests and compares the result it returns: the
 * refusal text, the plugin's folder and entries, its id and version, any installed copy, and the
 * report of problems. The check unpacks the plugin into a temporary folder, reads it there and
 * removes it again, so many tests end by requiring that folder to be empty. The fixture supplies a
 * game folder and a temporary folder, and tests change the game folder to stage installed copies
 * or a particular eu4.exe. Failing disk calls are simulated with FileCallFaults, which also
 * records calls so that they can be counted.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/messages.h"
#include "core/image/build_identity.h"
#include "core/tests/pe_builder.h"
#include "manager/cli/tests/check_fixtures.h"
#include "manager/install/plugin_zip.h"
#include "manager/install/tests/file_call_faults.h"
#include "manager/install/tests/folder_tree.h"
#include "manager/install/tests/game_folder_fixture.h"
#include "manager/install/tests/plugin_zips.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

using test::Call;
using test::FileCallFaults;
using test::GameFolderFixture;
using test::plugin_manifest;
using test::ZipFiles;
using Names = std::vector<std::string>;

// Ids handed to the check as the plugins that come with Trevn. A zip whose manifest carries one of
// them is refused, which the trevn-map case relies on.
const std::vector<std::string> kStandard = {"trevn-game", "trevn-map"};

class PluginZipCheck_ : public ::testing::Test {
protected:
    // Fixes everything but the zip, so a test varies only the archive and what lies in game_. A
    // test that needs a different temporary folder has to call check_plugin_zip itself.
    PluginZipCheck check(const ZipArchive& zip) const {
        return check_plugin_zip(zip, game_.path(), temp_.path(), kStandard);
    }

    // The check leaves nothing in its temporary folder.
    void expect_nothing_left(const std::string& what) const {
        EXPECT_TRUE(test::folder_tree(temp_.path()).empty()) << what;
    }

    // Both folders last for a whole test, not for one call of check(). A test that loops over
    // cases must therefore clear or overwrite what the previous case wrote into the game folder.
    GameFolderFixture game_;
    test::TempFolder temp_;
};

// Copies the names out in the order of the entries, so comparing them also checks that order. The
// entries are pointers, so whatever owns them must still be alive when this is called.
Names names_of(const std::vector<const ZipEntry*>& entries) {
    Names names;
    for (const ZipEntry* entry : entries) names.push_back(entry->name);
    return names;
}

// The manifest with the fewest folders above it decides the plugin's folder, and the entries are
// the files whose names start with that folder. A refusal after the manifest was read, as for a
// missing entry DLL, still fills in folder, entries and id; one before that point leaves them
// empty.
TEST_F(PluginZipCheck_, ThePluginIsTheFolderOfTheShallowestManifest) {
    // Rendered from the message code with its argument, so the expectation follows the wording in
    // the text table. The argument is x.dll because the manifest made for the id x has that file
    // as its entry.
    const std::string entry_missing =
        i18n::render(i18n::coded_with_texts("entry_missing", {"x.dll"}));
    struct Case {
        const char* what;
        ZipFiles files;
        std::string refusal;
        std::string folder;
        Names entries;
        Names outside;
        std::string id;
    };
    // With a root manifest the folder is the empty prefix, which every name starts with, so even
    // __MACOSX/._x.dll belongs to the plugin. With x/plugin.toml the folder is "x/": x/x.dll is an
    // entry, readme.txt goes to outside, and the __MACOSX file appears in neither list. In the
    // second case a/plugin.toml wins over a/extra/plugin.toml, whose text is no manifest and yet
    // causes no refusal.
    const Case cases[] = {
        {"a manifest at the root takes in everything",
         {{"plugin.toml", plugin_manifest("x")}, {"x.dll", "code"}, {"__MACOSX/._x.dll", "mac"}},
         "",
         "",
         {"plugin.toml", "x.dll", "__MACOSX/._x.dll"},
         {},
         "x"},
        {"a deeper manifest is one of the plugin's files",
         {{"a/plugin.toml", plugin_manifest("x")},
          {"a/x.dll", "code"},
          {"a/extra/plugin.toml", "not read"}},
         "",
         "a/",
         {"a/plugin.toml", "a/x.dll", "a/extra/plugin.toml"},
         {},
         "x"},
        {"files beside the plugin's folder are not installed; __MACOSX is not even listed",
         {{"x/plugin.toml", plugin_manifest("x")},
          {"x/x.dll", "code"},
          {"readme.txt", "read me"},
          {"__MACOSX/x/._x.dll", "mac"}},
         "",
         "x/",
         {"x/plugin.toml", "x/x.dll"},
         {"readme.txt"},
         "x"},
        {"two plugins at the same depth",
         {{"a/plugin.toml", plugin_manifest("a")}, {"b/plugin.toml", plugin_manifest("b")}},
         "the zip holds more than one plugin; install them one by one",
         "",
         {},
         {},
         ""},
        {"the manifest's name is case-sensitive",
         {{"x/Plugin.toml", plugin_manifest("x")}, {"x/x.dll", "code"}},
         "the zip holds no plugin.toml: it is not a Trevn plugin",
         "",
         {},
         {},
         ""},
        {"a name that only ends like the manifest",
         {{"x/myplugin.toml", plugin_manifest("x")}},
         "the zip holds no plugin.toml: it is not a Trevn plugin",
         "",
         {},
         {},
         ""},
        {"the entry DLL is not in the zip",
         {{"x/plugin.toml", plugin_manifest("x")}},
         entry_missing,
         "x/",
         {"x/plugin.toml"},
         {},
         "x"},
        {"a standard plugin is repaired, not installed",
         {{"trevn-map/plugin.toml", plugin_manifest("trevn-map")},
          {"trevn-map/trevn-map.dll", "code"}},
         "trevn-map comes with Trevn; repair Trevn instead of installing it from a zip",
         "trevn-map/",
         {"trevn-map/plugin.toml", "trevn-map/trevn-map.dll"},
         {},
         "trevn-map"},
    };
    for (const Case& c : cases) {
        // Kept in a variable because result.entries is read further down, and those are pointers
        // rather than copies.
        const ZipArchive zip = test::zip_archive(c.files);
        const PluginZipCheck result = check(zip);
        EXPECT_EQ(result.refusal, c.refusal) << c.what;
        EXPECT_EQ(result.folder, c.folder) << c.what;
        EXPECT_EQ(names_of(result.entries), c.entries) << c.what;
        EXPECT_EQ(result.outside, c.outside) << c.what;
        EXPECT_EQ(result.id, c.id) << c.what;
        // An id is expected only where one manifest was chosen and read, and only then is there a
        // version to compare. 1.2.0 is what plugin_manifest writes when a test gives no version.
        if (!c.id.empty()) {
            EXPECT_EQ(result.version, "1.2.0") << c.what;
        }
        expect_nothing_left(c.what);
    }
}

// The refusal shown to the player is the message of the first problem in the report, not a second
// wording. The id stays empty even for the first manifest, whose text does contain id = "x": a
// manifest that fails to read yields no partial result.
TEST_F(PluginZipCheck_, AManifestThatDoesNotReadRefusesWithTheCheckersWords) {
    for (const char* manifest :
         {"id = \"x\"\n", "id = \"../escape\"\nname = \"x\"\n", "\xFF\xFE not toml at all ["}) {
        // The entry DLL is in the zip so that its absence cannot be the reason for the refusal.
        const ZipArchive zip =
            test::zip_archive({{"x/plugin.toml", manifest}, {"x/x.dll", "code"}});
        const PluginZipCheck result = check(zip);
        EXPECT_TRUE(result.id.empty()) << manifest;
        EXPECT_FALSE(result.report.manifest) << manifest;
        // An assertion that ends the test, since calling front() on an empty vector below would be
        // undefined.
        ASSERT_FALSE(result.report.problems.empty()) << manifest;
        EXPECT_EQ(result.refusal, result.report.problems.front().message) << manifest;
        EXPECT_EQ(result.report.problems.front().file, "x/plugin.toml") << manifest;
        expect_nothing_left(manifest);
    }
}

// The files are read from the temporary folder, but the report has to give their paths as in the
// zip. A broken settings file is a problem only: the refusal stays empty and the id is known.
TEST_F(PluginZipCheck_, TheReportNamesFilesAsTheyLieInTheZip) {
    const ZipArchive zip = test::zip_archive(
        {{"myplugin/plugin.toml",
          plugin_manifest("myplugin", "1.2.0", "settings = \"settings.toml\"\n")},
         {"myplugin/myplugin.dll", "code"},
         {"myplugin/settings.toml", "[setting.broken]\ntype = \"no such type\"\n"}});
    const PluginZipCheck result = check(zip);
    EXPECT_EQ(result.refusal, "");
    EXPECT_EQ(result.id, "myplugin");
    ASSERT_FALSE(result.report.problems.empty());
    // Other problems may be listed too, for instance about myplugin.dll, whose content is no DLL.
    // So one match is enough for the settings file, while the ban on temporary paths holds for
    // each problem, in both its file and its message.
    bool settings_named = false;
    for (const cli::CheckProblem& problem : result.report.problems) {
        if (problem.file == "myplugin/settings.toml") settings_named = true;
        EXPECT_EQ(problem.file.find(cli::path_text(temp_.path())), std::string::npos)
            << problem.file;
        EXPECT_EQ(problem.message.find(cli::path_text(temp_.path())), std::string::npos)
            << problem.message;
    }
    EXPECT_TRUE(settings_named);
    expect_nothing_left("settings");
}

// A file the game cannot load, in the words of the plugin-folder check: the entry, or a DLL
// it imports from its folder. Shown among the problems and left to the player.
// A DLL the system cannot load into the game is a problem of the report, which the player
// decides on: the zip is not refused, but it cannot load, and the problem says why in words for
// players, by the DLL's name in the plugin's folder.
TEST_F(PluginZipCheck_, AFileTheGameCannotLoadIsAProblem) {
    // A loadable pair to start from: the entry imports helper.dll from its own folder, the helper
    // needs only KERNEL32.dll. The cases then damage one of the two, so just one problem is
    // expected from each zip.
    const std::string entry = ::trevn::test::plugin_entry_dll({"KERNEL32.dll", "helper.dll"});
    const std::string helper = ::trevn::test::plugin_entry_dll({"KERNEL32.dll"});
    struct Case {
        const char* what;
        ZipFiles files;
        std::string problem;  // "file: message", as the zip names the file
        std::string player;   // what players are told, in English; empty: nothing
    };
    // A damaged entry is reported as error 193, the Windows code for a bad image. A damaged helper
    // is reported against x/x.dll, the file that imports it, while the player's text names
    // helper.dll. The empty helper.dll shows that a file merely being there is not enough. In the
    // last case the player's text is empty, so cannot_load must stay false although the problem is
    // listed.
    const Case cases[] = {
        {"an entry that is no DLL",
         {{"x/plugin.toml", plugin_manifest("x")}, {"x/x.dll", "code"}},
         "x/x.dll: cannot load x.dll (error 193): it is not a DLL (no Windows image)",
         "x.dll is not a DLL, so Trevn cannot load the plugin."},
        {"an entry built for 32-bit Windows",
         {{"x/plugin.toml", plugin_manifest("x")},
          {"x/x.dll", cli::test::built_for(helper, 0x14C, 0x10B)}},
         "x/x.dll: cannot load x.dll (error 193): it is built for 32-bit Windows",
         "x.dll is built for 32-bit Windows and the game is 64-bit, so Trevn cannot load the "
         "plugin."},
        {"an entry cut short",
         {{"x/plugin.toml", plugin_manifest("x")}, {"x/x.dll", helper.substr(0, 1024)}},
         "x/x.dll: cannot load x.dll (error 193): it is cut short",
         "x.dll is incomplete, as happens when a download or copy is interrupted, so Trevn "
         "cannot load the plugin."},
        {"a helper that is no DLL",
         {{"x/plugin.toml", plugin_manifest("x")}, {"x/x.dll", entry}, {"x/helper.dll", ""}},
         "x/x.dll: imports helper.dll, which is not a DLL in the plugin's folder (no Windows "
         "image)",
         "helper.dll is not a DLL, so Trevn cannot load the plugin."},
        {"a helper built for ARM64",
         {{"x/plugin.toml", plugin_manifest("x")},
          {"x/x.dll", entry},
          {"x/helper.dll", cli::test::built_for(helper, 0xAA64)}},
         "x/x.dll: imports helper.dll, which the plugin's folder holds built for ARM64 Windows",
         "helper.dll is built for ARM64 Windows, not for x64 Windows like the game, so Trevn "
         "cannot load the plugin."},
        {"an entry cut short inside its last section",
         {{"x/plugin.toml", plugin_manifest("x")},
          {"x/x.dll", cli::test::entry_dll_with_data().substr(0, 2624)}},
         "x/x.dll: cannot load x.dll (error 193): it is cut short",
         "x.dll is incomplete, as happens when a download or copy is interrupted, so Trevn "
         "cannot load the plugin."},
        {"a helper that is a .NET assembly",
         {{"x/plugin.toml", plugin_manifest("x")},
          {"x/x.dll", entry},
          {"x/helper.dll", cli::test::dotnet_assembly(true)}},
         "x/x.dll: imports helper.dll, which the plugin's folder holds as a .NET assembly",
         "helper.dll is a .NET assembly, not a native DLL, so Trevn cannot load the plugin."},
        {"an import by a name too long to look up",
         {{"x/plugin.toml", plugin_manifest("x")},
          {"x/x.dll", ::trevn::test::plugin_entry_dll({"KERNEL32.dll", std::string(270, 'n')})}},
         "x/x.dll: imports nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn..., a name of 270 bytes",
         "x.dll loads a DLL by a name too long for Windows to look up, so Trevn cannot load "
         "the plugin."},
        // A problem a player's machine may not have is only reported.
        {"MinGW's C++ runtime",
         {{"x/plugin.toml", plugin_manifest("x")},
          {"x/x.dll", ::trevn::test::plugin_entry_dll({"KERNEL32.dll", "libstdc++-6.dll"})}},
         "x/x.dll: imports libstdc++-6.dll, a runtime of the compiler",
         ""},
    };
    for (const Case& c : cases) {
        // The archive is a temporary that is gone after this statement, so nothing below may
        // follow the pointers in result.entries.
        const PluginZipCheck result = check(test::zip_archive(c.files));
        EXPECT_EQ(result.refusal, "") << c.what;
        EXPECT_EQ(result.id, "x") << c.what;
        // Two separate verdicts: a file that Windows cannot load sets cannot_load and must leave
        // would_not_load alone. The latter is expected in the test of real builds, where the
        // symbols belong to another build.
        EXPECT_FALSE(result.would_not_load) << c.what;
        EXPECT_EQ(result.cannot_load, !c.player.empty()) << c.what;
        // Must hold before problems[0] is read, and it also shows that one bad file is not
        // reported twice.
        ASSERT_EQ(result.report.problems.size(), 1u) << c.what;
        const cli::CheckProblem& problem = result.report.problems[0];
        // Only the beginning is compared, so a message may go on with further detail after the
        // listed text. The player's text below has to match in full.
        EXPECT_TRUE((problem.file + ": " + problem.message).starts_with(c.problem))
            << c.what << ": " << problem.file << ": " << problem.message;
        EXPECT_EQ(cli::english_text(problem.for_players), c.player) << c.what;
        expect_nothing_left(c.what);
    }
}

// The folder named like the id is looked at first. If its manifest names another plugin the zip is
// refused, since installing would collide with it; if its manifest does not read, the folder still
// counts as the installed copy, without a version. Otherwise the other folders are searched for a
// manifest with the same id, which finds renamed copies such as old-name.
TEST_F(PluginZipCheck_, AnInstalledCopyIsFoundByItsManifest) {
    struct Case {
        const char* what;
        ZipFiles installed;
        std::string refusal;
        std::string folder;
        std::string version;
    };
    // Where three folders all claim the id foo, the one called foo is chosen, although aaa comes
    // before it by name.
    const Case cases[] = {
        {"not installed", {}, "", "", ""},
        {"in the folder of its id",
         {{"foo/plugin.toml", plugin_manifest("foo", "1.0.0")}},
         "",
         "foo",
         "1.0.0"},
        {"a folder named like the id holds another plugin",
         {{"foo/plugin.toml", plugin_manifest("bar")}},
         "trevn/plugins/foo holds the plugin bar; move or remove it first",
         "",
         ""},
        {"a renamed copy",
         {{"old-name/plugin.toml", plugin_manifest("foo", "0.9.0")},
          {"zzz/plugin.toml", plugin_manifest("zzz")}},
         "",
         "old-name",
         "0.9.0"},
        {"a renamed copy and the folder of its id",
         {{"aaa/plugin.toml", plugin_manifest("foo", "0.8.0")},
          {"foo/plugin.toml", plugin_manifest("foo", "1.0.0")},
          {"zzz/plugin.toml", plugin_manifest("foo", "0.9.0")}},
         "",
         "foo",
         "1.0.0"},
        {"the folder of its id with a manifest that does not read",
         {{"foo/plugin.toml", "not a manifest"}},
         "",
         "foo",
         ""},
    };
    const ZipArchive zip = test::plugin_zip("foo");
    for (const Case& c : cases) {
        // Removes what the previous case installed. The first case writes nothing afterwards, so
        // it runs without any trevn folder.
        game_.remove("trevn");
        for (const auto& [path, bytes] : c.installed) game_.write("trevn/plugins/" + path, bytes);
        const PluginZipCheck result = check(zip);
        EXPECT_EQ(result.refusal, c.refusal) << c.what;
        EXPECT_EQ(result.installed_folder, c.folder) << c.what;
        EXPECT_EQ(result.installed_version, c.version) << c.what;
        EXPECT_EQ(result.id, "foo") << c.what;
    }
}

// make_temp_folder returns an empty path on failure and puts the Windows error into its last
// argument. It also creates the base folder if needed, as the first call here shows.
TEST_F(PluginZipCheck_, TemporaryFoldersAreNewAndTriedAHundredTimesAtMost) {
    std::uint32_t code = 0;
    const std::filesystem::path base = temp_ / L"base";
    const std::filesystem::path first = make_temp_folder(base, "trevn-x", code);
    const std::filesystem::path second = make_temp_folder(base, "trevn-x", code);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // The name holds the process id: in process 4711 it starts with trevn-x-4711-, and what
    // follows tells apart two folders made by the same process.
    const std::wstring start = L"trevn-x-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    EXPECT_TRUE(first.filename().native().starts_with(start)) << first;
    EXPECT_TRUE(test::TempFolder::exists(second));

    struct Case {
        DWORD code;
        std::size_t tries;
    };
    // ERROR_ALREADY_EXISTS means only that this name is taken, so another is tried, up to 100 in
    // all. The other two errors would meet any name in the same base, so the first one ends the
    // attempt.
    for (const Case c : {Case{ERROR_ALREADY_EXISTS, 100}, Case{ERROR_ACCESS_DENIED, 1},
                         Case{ERROR_PATH_NOT_FOUND, 1}}) {
        // A new object for each case, so the calls counted below are those of this case alone.
        FileCallFaults faults;
        faults.fail({Call::create_directory}, {}, c.code);
        // Cleared so that the error left by the previous case cannot satisfy the comparison.
        code = 0;
        EXPECT_TRUE(make_temp_folder(base, "trevn-x", code).empty());
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(faults.calls_of(Call::create_directory).size(), c.tries) << c.code;
    }

    // A base that cannot be made: no name is tried, and the check names the base.
    game_.write("a-file", "");
    // The parent of this path is a file, so no folder can be created below it, whatever the name.
    const std::filesystem::path impossible = game_ / "a-file/temp";
    code = 0;
    EXPECT_TRUE(make_temp_folder(impossible, "trevn-x", code).empty());
    EXPECT_NE(code, 0u);
    const ZipArchive zip = test::plugin_zip("foo");
    // Called directly because check() passes the fixture's own temporary folder, which works.
    EXPECT_EQ(check_plugin_zip(zip, game_.path(), impossible, kStandard).refusal,
              "cannot create a temporary folder in " + utf8_from_wide(impossible.native()));
}

TEST_F(PluginZipCheck_, AFailedUnpackingRefusesAndLeavesNothing) {
    const ZipArchive zip = test::plugin_zip("foo");
    FileCallFaults faults;
    // Only the second write fails. plugin.toml is unpacked first and foo.dll second, so the plugin
    // is half written when the error comes, and the first file has to be cleaned up as well.
    faults.fail({Call::write_new_file}, {2}, ERROR_DISK_FULL);
    const PluginZipCheck result = check(zip);
    // Only the two ends are compared, since the path between them contains the name of the
    // temporary folder, which differs from run to run. 112 is the value of ERROR_DISK_FULL.
    EXPECT_TRUE(result.refusal.starts_with("cannot write ")) << result.refusal;
    EXPECT_TRUE(result.refusal.ends_with("foo.dll (error 112)")) << result.refusal;
    EXPECT_TRUE(result.id.empty());
    // A report that was never filled in reads as passed, so its status means something only when
    // the refusal is empty.
    EXPECT_EQ(result.report.status, cli::CheckStatus::passed);  // never ran
    faults.stop_failing();
    expect_nothing_left("unpacking");
}

// The dialog shows the plugin's name and description in the zip's own translations, read
// while it is unpacked for the check (the English texts where they have none).
TEST_F(PluginZipCheck_, NameAndDescriptionInTheZipsOwnTranslations) {
    // Translations are looked up by the English text itself: "Shows the map" is both the
    // description in the manifest and the key in fr.toml. The zip has no de.toml, which is why
    // German falls back to English.
    const ZipArchive zip = test::zip_archive({
        {"p/plugin.toml", plugin_manifest("p", "1.2.0", "description = \"Shows the map\"\n")},
        {"p/p.dll", "code"},
        {"p/translations/fr.toml",
         "status = \"checked\"\n[text]\n\"Shows the map\" = \"Montre la carte\"\n"},
    });
    // The language is shared by the whole process, so it is put back at the end for the tests that
    // follow. The loop uses only EXPECT checks, which do not return early and so cannot skip that.
    const i18n::Language before = i18n::current_language();
    struct Case {
        i18n::Language language;
        std::string description;
    };
    for (const Case& c : {Case{i18n::Language::french, "Montre la carte"},
                          Case{i18n::Language::german, "Shows the map"},
                          Case{i18n::Language::english, "Shows the map"}}) {
        // Set before the check, because the result carries finished texts in the language current
        // at that time.
        i18n::set_current_language(c.language);
        const PluginZipCheck result = check(zip);
        EXPECT_EQ(result.refusal, "");
        EXPECT_EQ(result.description, c.description);
        EXPECT_EQ(result.name, "p");  // no translation of it
    }
    i18n::set_current_language(before);
    expect_nothing_left("translations");
}

// A zip of thousands of tiny files: each is written once, straight into the new folder, none
// through the flushed replace of the files others read (a disk round trip each).
TEST_F(PluginZipCheck_, ManySmallFilesAreUnpackedWithoutAFlushEach) {
    // Two files here and 4,092 in the loop make the 4,094 writes expected below.
    ZipFiles files = {{"many/plugin.toml", plugin_manifest("many")}, {"many/many.dll", "code"}};
    for (int i = 0; i < 4092; ++i) files.push_back({"many/d/" + std::to_string(i), "x"});
    const ZipArchive zip = test::zip_archive(files);
    // With no failure set up it only records the calls. It has to exist before the check runs.
    FileCallFaults recorder;
    const auto start = std::chrono::steady_clock::now();
    const PluginZipCheck result = check(zip);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.refusal, "");
    EXPECT_EQ(recorder.calls_of(Call::write_new_file).size(), 4094u);
    EXPECT_TRUE(recorder.calls_of(Call::write_file_atomic).empty());
    // The time is printed, not compared, since it depends on the machine; the counts of calls
    // above are what the test enforces.
    std::cout << "[ NOTE     ] 4,094 files checked in " << seconds << " s\n";
    expect_nothing_left("many files");
}

// Plugin zips come from anywhere: damaged manifests, settings, symbols and translations
// are refused or reported, never a crash, and the check leaves nothing behind; an id it
// accepts is always a plugin id, since it becomes a folder name.
TEST_F(PluginZipCheck_, DamagedPluginFilesAreRefusedOrReported) {
    // The files depend on each other: the manifest names the settings and symbols files, and
    // de.toml translates the label "Speed". Damage to one can therefore show up while another is
    // read.
    const ZipFiles seed = {
        {"p/plugin.toml",
         plugin_manifest("p", "1.2.0",
                         "settings = \"settings.toml\"\nsymbols = \"symbols.toml\"\n")},
        {"p/p.dll", "code"},
        {"p/settings.toml",
         "[setting.speed]\ntype = \"int\"\ndefault = 3\nmin = 1\nmax = 9\nlabel = \"Speed\"\n"},
        {"p/symbols.toml",
         "build = \"eu4-double-win64\"\n[symbol.frame]\nrva = 0x16b0\nmemory = \"code\"\n"
         "signature = \"int (int)\"\nbytes = \"48 83 EC 18\"\n"},
        {"p/translations/de.toml", "status = \"checked\"\n[text]\n\"Speed\" = \"Tempo\"\n"},
    };
    // A fixed seed, so the same build damages the same bytes in each run and a failing round can
    // be repeated.
    std::mt19937 random(35);
    for (int round = 0; round < 120; ++round) {
        ZipFiles files = seed;
        const std::size_t file = random() % files.size();
        // Refers to this round's copy, so the seed stays intact and damage does not add up over
        // the rounds.
        std::string& bytes = files[file].second;
        // Round 0 checks the seed itself.
        for (std::uint32_t changes = round == 0 ? 0 : 1 + random() % 4;
             changes > 0 && !bytes.empty(); --changes) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0:
                    bytes[at] = static_cast<char>(random());
                    break;
                case 1:
                    // Near the end of the file fewer bytes go: erase stops at the end of the
                    // string.
                    bytes.erase(at, 1 + random() % 8);
                    break;
                default:
                    // Inserts one to three copies of a single character out of six: brackets,
                    // quote, equals sign and line break upset the TOML structure, and 0xFF can
                    // never occur in valid UTF-8.
                    bytes.insert(at, std::string(1 + random() % 3, "[]\"=\n\xFF"[random() % 6]));
                    break;
            }
        }
        const ZipArchive zip = test::zip_archive(files);
        const PluginZipCheck result = check(zip);
        const std::string what = "round " + std::to_string(round) + ", " + files[file].first;
        if (round == 0) {
            EXPECT_EQ(result.refusal, "");
            // It may be installed; that its symbols do not fit this folder's eu4.exe is only
            // reported.
            EXPECT_EQ(result.id, "p");
        }
        if (result.refusal.empty()) {
            EXPECT_TRUE(is_plugin_id(result.id)) << what;
        }
        expect_nothing_left(what);
        // Stops at the first failing round, whose number and damaged file are in the message,
        // instead of repeating the failure for the rest.
        if (HasFailure()) break;
    }
}

// The check names the folder's eu4.exe as the loader would: a real build by its header
// fields. A plugin declaring symbols of another build then says so, instead of taking the
// game for an unknown build; one field off and the build is unknown.
TEST_F(PluginZipCheck_, ARealBuildIsNamedByItsHeader) {
    // The symbols name the build eu4-double-win64, so the expectations below hold only if each
    // known build that the loop uses has another id.
    const ZipArchive zip = test::zip_archive({
        {"p/plugin.toml", plugin_manifest("p", "1.2.0", "symbols = \"symbols.toml\"\n")},
        {"p/p.dll", "code"},
        {"p/symbols.toml",
         "build = \"eu4-double-win64\"\n[symbol.frame]\nrva = 0x1000\n"
         "memory = \"code\"\nsignature = \"int (int)\"\nbytes = \"CC CC\"\n"},
    });
    for (const KnownBuild& row : known_builds()) {
        // Rows with a hash are skipped: the eu4.exe written below reproduces only the header
        // fields, not the content a hash would be taken of. The null test must come first, as the
        // second condition reads the string.
        if (row.sha256 != nullptr && row.sha256[0] != '\0') continue;
        SCOPED_TRACE(row.id);
        for (const bool changed : {false, true}) {
            // Flipping the lowest bit changes the time stamp by exactly one and leaves the other
            // three fields correct, so a match on three of four must not name the build. Each
            // write replaces the eu4.exe of the previous pass.
            game_.write("eu4.exe", test::exe_with_build_header(
                                       row.time_date_stamp ^ (changed ? 1u : 0u), row.size_of_image,
                                       row.checksum, row.entry_point));
            const PluginZipCheck result = check(zip);
            EXPECT_EQ(result.refusal, "");
            EXPECT_EQ(result.report.exe_build, changed ? "" : row.id);
            // True in both passes, as the symbols fit neither an unknown build nor this one, and
            // yet the zip is not refused. Only the reason differs: the build is unknown, or the
            // text names the build the symbols are for and then the one found.
            EXPECT_TRUE(result.would_not_load);
            const std::string wanted = changed
                                           ? i18n::render(i18n::coded_message("build_unknown"))
                                           : i18n::render(i18n::coded_with_texts(
                                                 "symbols_build", {"eu4-double-win64", row.id}));
            EXPECT_EQ(result.report.reason_text, wanted);
        }
    }
}

}  // namespace
}  // namespace trevn::manager
