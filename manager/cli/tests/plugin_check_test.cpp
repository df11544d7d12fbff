/*
 * Runs check_plugin on whole plugin folders, mostly for what it does with the game's executable:
 * where it stops, when it leaves the file unread, and what it reports for a build it does not
 * know. The known_build callback turns the executable's SHA-256 into a build name, and the tests
 * replace it to choose the outcome. A run that is told the build writes symbols.lock, and later
 * runs without an executable compare symbols.toml with that lock. The runs of the last test
 * therefore depend on their order.
 */
#include "manager/cli/plugin_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "manager/cli/tests/check_fixtures.h"
#include "manager/environment/file_hash.h"

namespace trevn::cli {
namespace {

using test::manifest_text;
using test::TempFolder;

// The first five bytes are those kSymbols lists for the symbol save, so an executable made from
// kSave holds what the symbol expects. Change the two together.
const std::vector<std::uint8_t> kSave = {0x48, 0x89, 0x5C, 0x24, 0x08, 0xC3};
// The build is the name that known_build returns in the last test. The lines end in a bare line
// feed, which that test relies on when it makes the CRLF copy.
constexpr const char* kSymbols =
    "build = \"eu4-a\"\n\n[symbol.save]\nrva = 0x1000\nmemory = \"code\"\n"
    "bytes = \"48 89 5C 24 08\"\n";

TEST(CheckPlugin, StopsWhereNothingCanBeChecked) {
    TempFolder folder;
    const std::filesystem::path plugin = folder / L"plugin";
    const std::filesystem::path no_manifest = folder / L"empty";
    std::filesystem::create_directories(no_manifest);
    // This makes plugin.toml itself a folder, so finding something of that name is not enough: it
    // has to be a file.
    std::filesystem::create_directories(folder / L"manifest-folder\\plugin.toml");
    // This plugin is complete, so the cases that use it can stop over the executable alone.
    folder.write(L"plugin\\plugin.toml", manifest_text());
    folder.write(L"plugin\\symbols.toml", kSymbols);
    folder.write(L"plugin\\hooks.dll", test::entry_dll());
    folder.write(L"game\\eu4.exe", "MZ but nothing else of an executable");
    std::filesystem::create_directories(folder / L"game\\folder.exe");
    struct Case {
        const char* what;
        std::filesystem::path folder;
        std::filesystem::path exe;
        std::string message;
    };
    // The first case is wrong in two ways and expects the message about plugin.toml, which fixes
    // the order: the manifest is looked for before the executable. An empty exe, as in the second
    // case, means that none was given.
    const Case cases[] = {
        {"no plugin.toml, and no executable either", no_manifest, folder / L"gone\\eu4.exe",
         "no plugin.toml in " + path_text(no_manifest)},
        {"plugin.toml a folder",
         folder / L"manifest-folder",
         {},
         "no plugin.toml in " + path_text(folder / L"manifest-folder")},
        {"a missing executable", plugin, folder / L"gone\\eu4.exe", "--exe: eu4.exe is not a file"},
        {"an executable that is a folder", plugin, folder / L"game\\folder.exe",
         "--exe: folder.exe is not a file"},
        {"an executable that is no PE file", plugin, folder / L"game\\eu4.exe",
         "cannot read eu4.exe: not a 64-bit PE file"},
    };
    for (const Case& c : cases) {
        CheckOptions options;
        options.folder = c.folder;
        options.exe = c.exe;
        const CheckReport report = check_plugin(options);
        // not_checked is kept apart from problems: the check could not be done, which says nothing
        // about the plugin.
        EXPECT_EQ(report.status, CheckStatus::not_checked) << c.what;
        EXPECT_EQ(report.message, c.message) << c.what;
        // A stop here carries nothing else.
        EXPECT_EQ(report.plugin_id, "") << c.what;
        EXPECT_FALSE(report.manifest) << c.what;
    }
}

TEST(CheckPlugin, NeverOpensTheExecutableOfAPluginWithoutGameAddresses) {
    struct Case {
        const char* what;
        std::string manifest;
        CheckStatus status;
    };
    const Case cases[] = {
        {"no symbols file", manifest_text(""), CheckStatus::passed},
        {"a manifest that does not read", "id = \"hooks\"\n", CheckStatus::problems},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write(L"plugin.toml", c.manifest);
        folder.write(L"hooks.dll", test::entry_dll());
        CheckOptions options;
        options.folder = folder.path();
        // Had the check opened this file, it would have stopped with not_checked, as for the
        // executable that is no PE file in the test above. The expected passed and problems show
        // that it did not.
        options.exe = folder.write(L"game\\eu4.exe", "not an executable");
        options.check_translations = false;
        const CheckReport report = check_plugin(options);
        EXPECT_EQ(report.status, c.status) << c.what << ": " << report.message;
        // The executable is still reported as given and by its file name, while the empty digest
        // shows that its bytes were not even hashed.
        EXPECT_TRUE(report.exe_given) << c.what;
        EXPECT_EQ(report.exe, "eu4.exe") << c.what;
        EXPECT_EQ(report.exe_sha256, "") << c.what;
        EXPECT_EQ(report.exe_build, "") << c.what;
    }
}

TEST(CheckPlugin, AnUnknownBuildIsNamedAndWritesNoLock) {
    for (const bool gog : {false, true}) {
        TempFolder folder;
        folder.write(L"plugin\\plugin.toml", manifest_text());
        folder.write(L"plugin\\symbols.toml", kSymbols);
        folder.write(L"plugin\\hooks.dll", test::entry_dll());
        CheckOptions options;
        options.folder = folder / L"plugin";
        options.exe = folder.write(L"game\\eu4.exe", test::fake_exe(kSave, {}));
        // The sole difference between the two rounds. This file beside the executable turns the
        // reason from build_unknown into build_unknown_gog, while the problem's text begins alike
        // in both.
        if (gog) folder.write(L"game\\goggame-2057001589.info", "{}");
        // A null pointer is the callback's answer for a digest that belongs to no known build.
        options.known_build = [](std::string_view) -> const char* { return nullptr; };
        options.check_translations = false;
        const CheckReport report = check_plugin(options);
        EXPECT_EQ(report.status, CheckStatus::problems) << gog;
        EXPECT_EQ(report.exe_build, "") << gog;
        // The digest is reported although the build is unknown, and the problem's message below
        // quotes it.
        EXPECT_EQ(report.exe_sha256, file_sha256(options.exe)) << gog;
        EXPECT_EQ(report.reason.code, gog ? "build_unknown_gog" : "build_unknown");
        EXPECT_EQ(report.reason_text, i18n::render_english(report.reason));
        EXPECT_EQ(report.lock_status, "");
        // A lock is tied to a known build, so none may appear on disk, and lock_status stays
        // empty.
        EXPECT_FALSE(TempFolder::exists(folder / L"plugin\\symbols.lock"));
        ASSERT_EQ(report.problems.size(), 1u);
        EXPECT_THAT(report.problems[0].message,
                    ::testing::StartsWith("eu4.exe (SHA-256 " + report.exe_sha256 +
                                          ") is not a game build this Trevn knows"));
    }
}

TEST(CheckPlugin, LooksTheBuildUpInTheKnownBuildsWhenNotTold) {
    TempFolder folder;
    folder.write(L"plugin\\plugin.toml", manifest_text());
    folder.write(L"plugin\\symbols.toml", kSymbols);
    folder.write(L"plugin\\hooks.dll", test::entry_dll());
    // known_build is left at its default here, so the first run uses the program's own list of
    // builds.
    CheckOptions options;
    options.folder = folder / L"plugin";
    options.exe = folder.write(L"game\\eu4.exe", test::fake_exe(kSave, {}));
    options.check_translations = false;
    // No known build has this executable's digest.
    const CheckReport report = check_plugin(options);
    EXPECT_EQ(report.exe_build, "");
    EXPECT_EQ(report.reason.code, "build_unknown");

    // Told the build, the same folder passes and its lock is written.
    options.known_build = [](std::string_view sha256) -> const char* {
        // A SHA-256 is 32 bytes, so 64 hex digits. The callback takes any digest of that length,
        // which spares the test from working out that of its made-up executable.
        return sha256.size() == 64 ? "eu4-a" : nullptr;
    };
    // The same options and folder as before: nothing but the callback has changed between the
    // failing run and this one.
    const CheckReport told = check_plugin(options);
    EXPECT_EQ(told.status, CheckStatus::passed) << told.message;
    EXPECT_EQ(told.exe_build, "eu4-a");
    EXPECT_EQ(told.lock_status, "written");
    EXPECT_TRUE(told.reason.empty());
    EXPECT_EQ(told.plugin_id, "hooks");
    EXPECT_EQ(told.symbol_count, 1u);

    // Without the executable, the lock now matches.
    options.exe.clear();
    // This reads the lock that the run above wrote. Run first, it would find none.
    const CheckReport without = check_plugin(options);
    EXPECT_EQ(without.status, CheckStatus::passed);
    EXPECT_EQ(without.lock_status, "matches");
    EXPECT_FALSE(without.exe_given);

    // Saved again with a byte-order mark and CRLF line ends, symbols.toml still matches.
    std::string windows = "\xEF\xBB\xBF";
    // Each of the six line feeds in kSymbols becomes two bytes, and the mark adds three, so the
    // file grows by nine bytes while its TOML content stays the same.
    for (const char c : std::string(kSymbols))
        windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    folder.write(L"plugin\\symbols.toml", windows);
    // options.exe is still empty, so the lock cannot have been written anew: the old one has to
    // match, and so must not depend on the raw bytes of symbols.toml.
    const CheckReport resaved = check_plugin(options);
    EXPECT_EQ(resaved.status, CheckStatus::passed);
    EXPECT_EQ(resaved.lock_status, "matches");
}

}  // namespace
}  // namespace trevn::cli
