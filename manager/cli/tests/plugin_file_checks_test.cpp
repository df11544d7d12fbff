/*
 * Tests the checks that need no executable: those of the manifest, modules, settings, symbols and
 * translations of one plugin folder. check_files writes the given texts, reads the folder with
 * read_plugin_folder and hands the result to check_plugin_files. The helpers after it build
 * manifests, settings and the exact text of expected warnings. Across the tests, warnings alone
 * leave the status at passed, problems change it to problems, and a file that cannot be read ends
 * in not_checked but keeps what was found before.
 */
#include "manager/cli/plugin_file_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/cli/tests/check_fixtures.h"

namespace trevn::cli {
namespace {

using test::listed;
using test::TempFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The files of a plugin folder; an empty text leaves the file out.
struct Files {
    std::string manifest;
    // The default values let a case give a manifest alone, as in {manifest("", kFast)}.
    std::string settings = {};
    std::string symbols = {};
};

// Writes over files of the same name but removes none, so whatever a test put in the folder
// beforehand takes part in the check. A case that leaves out a file needs a new folder, or it
// would see the one of an earlier case.
CheckReport check_files(const TempFolder& folder, const Files& files, bool translations = false) {
    folder.write(L"plugin.toml", files.manifest);
    // The name has to be the entry that manifest() declares, or the check would also meet a
    // missing DLL.
    folder.write(L"lint.dll", test::entry_dll());
    if (!files.settings.empty()) folder.write(L"settings.toml", files.settings);
    if (!files.symbols.empty()) folder.write(L"symbols.toml", files.symbols);
    // An empty GameImage: the folder is read with no executable to compare against.
    const PluginEntry entry = read_plugin_folder(folder.path(), GameImage{});
    CheckOptions options;
    options.folder = folder.path();
    options.check_translations = translations;
    return check_plugin_files(entry, options, nullptr);
}

// plugin.toml with the top-level lines `top` and then the tables `tables`.
std::string manifest(const std::string& top, const std::string& tables = "",
                     const std::string& gameplay = "affects_gameplay = false\n") {
    // The order matters in TOML: a key after a table header belongs to that table. gameplay and
    // top must therefore come before tables, or a line such as trevn = ... would land in the last
    // [[modules]].
    return "id = \"lint\"\nname = \"Lint\"\nversion = \"1.0.0\"\napi = 2\nentry = \"lint.dll\"\n" +
           gameplay + top + tables;
}

// This module offers multiplayer through allow_multiplayer. Its text ends inside the [[modules]]
// table, so a line added after it, such as group = "Map", is a key of this module.
const std::string kFast =
    "[[modules]]\nid = \"fast\"\nname = \"Fast\"\naffects_gameplay = true\n"
    "allow_multiplayer = \"opt-in\"\n";
// Affects the game as kFast does but does not offer multiplayer, so its settings serve as the
// counterexample for the multiplayer warning.
const std::string kSlow = "[[modules]]\nid = \"slow\"\nname = \"Slow\"\naffects_gameplay = true\n";

std::string setting(const std::string& name, const std::string& extra,
                    const std::string& type = "bool", const std::string& value = "false") {
    // extra goes into the same table, after the four fixed lines. The added line feed ends its
    // last line, so callers may leave that off.
    return "[setting." + name + "]\ntype = \"" + type + "\"\ndefault = " + value + "\nlabel = \"" +
           name + "\"\n" + extra + "\n";
}

// Expected when the manifest's requirement lets in a release older than the one that first read
// the key. ">=1.22.5" admits 1.22.99, which does not know a setting's module key of 1.23.0, so it
// is warned of; "^1.23" starts at 1.23.0 and is not. A manifest without a trevn key counts as "*".
std::string version_warning(const std::string& what, const std::string& version,
                            const std::string& requirement, const std::string& key) {
    return "~/plugin.toml:0: " + what + " needs Trevn " + version + ", but trevn = \"" +
           requirement + "\" admits older releases, which skip the plugin with \"unknown key '" +
           key + "'\": declare trevn = \">=" + version + "\"";
}

// Expected for a setting that does not say whether it affects the game while its owner offers
// multiplayer. Of the five settings in the module case just plain qualifies: chord is a key,
// declared says so itself, other belongs to slow, and own belongs to a plugin that does not offer
// multiplayer. The line is that of the setting's header.
std::string multiplayer_warning(std::uint32_t line, const std::string& name,
                                const std::string& owner) {
    return "~/settings.toml:" + std::to_string(line) + ": setting " + name + " of " + owner +
           ", which offers multiplayer, counts in the multiplayer code and is locked in a "
           "multiplayer game: say affects_gameplay = true, or false for a setting that does not "
           "change the result (keys, logging, drawing)";
}

std::string retired_warning(std::uint32_t line, const std::string& earlier,
                            const std::string& later, const std::string& module) {
    return "~/settings.toml:" + std::to_string(line) + ": retired " + earlier + " and " + later +
           " both name module " + module +
           " and one of them has an on list: when a player's values of the two disagree (one in "
           "off, the other in on), off wins, whatever their order in the file: check that this "
           "is what the old settings meant";
}

TEST(CheckPluginFiles, LintsModulesSettingsAndTheVersionRule) {
    const std::string with_settings = "settings = \"settings.toml\"\n";
    struct Case {
        const char* what;
        Files files;
        std::vector<std::string> warnings;
    };
    // Where a case expects two version warnings, the one for [[modules]] comes before the one for
    // group, since the lists are compared in order.
    const Case cases[] = {
        {"modules without a trevn key",
         {manifest("", kFast)},
         {version_warning("[[modules]]", "1.22.0", "*", "modules")}},
        {"modules for releases that read them", {manifest("trevn = \">=1.22.0\"\n", kFast)}, {}},
        {"a setting's module under a requirement that admits 1.22.99",
         {manifest("trevn = \">=1.22.5\"\n" + with_settings, kFast),
          setting("speed", "module = \"fast\"\naffects_gameplay = false")},
         {version_warning("'module' (ADR 0013)", "1.23.0", ">=1.22.5", "module")}},
        {"a module's group under a requirement of the same release",
         {manifest("trevn = \"^1.23\"\n", kFast + "group = \"Map\"\n")},
         {}},
        {"a module's group without a trevn key",
         {manifest("", kFast + "group = \"Map\"\n")},
         {version_warning("[[modules]]", "1.22.0", "*", "modules"),
          version_warning("'group' (ADR 0013)", "1.23.0", "*", "group")}},
        {"retired settings of one module where one has an on list",
         {manifest("trevn = \">=1.23.0\"\n" + with_settings, kFast + kSlow),
          "[retired.a]\nmodule = \"fast\"\non = [true]\n\n"
          "[retired.b]\nmodule = \"fast\"\n\n"
          "[retired.c]\nmodule = \"fast\"\non = [1]\n\n"
          "[retired.d]\nmodule = \"slow\"\n\n"
          "[retired.e]\nmodule = \"slow\"\n"},
         {retired_warning(5, "a", "b", "fast"), retired_warning(8, "a", "c", "fast")}},
        {"a setting named like a module, of that module",
         {manifest("trevn = \">=1.23.0\"\n" + with_settings, kFast),
          setting("fast", "module = \"fast\"\naffects_gameplay = false")},
         {"~/settings.toml:1: setting fast has the name of module fast: a setting must not repeat "
          "the module's switch, which turns it on and off; retire the setting into the module "
          "([retired.fast])"}},
        {"settings of a module that offers multiplayer",
         {manifest("trevn = \">=1.23.0\"\n" + with_settings, kFast + kSlow),
          setting("plain", "module = \"fast\"") +
              setting("chord", "module = \"fast\"", "key", "\"Ctrl+F1\"") +
              setting("declared", "module = \"fast\"\naffects_gameplay = true") +
              setting("other", "module = \"slow\"") + setting("own", "")},
         {multiplayer_warning(1, "plain", "module fast")}},
        {"settings of a plugin that offers multiplayer",
         {manifest("trevn = \">=1.23.0\"\n" + with_settings, "",
                   "affects_gameplay = true\nallow_multiplayer = \"opt-in\"\n"),
          setting("own", "") + setting("quiet", "affects_gameplay = false")},
         {multiplayer_warning(1, "own", "the plugin")}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const CheckReport report = check_files(folder, c.files);
        EXPECT_EQ(listed(report.warnings, folder.path()), c.warnings) << c.what;
        // Checked in every case, so that a lint that turned into a problem would fail here and not
        // just change the status.
        EXPECT_THAT(listed(report.problems, folder.path()), IsEmpty()) << c.what;
        EXPECT_EQ(report.status, CheckStatus::passed) << c.what;
    }
}

TEST(CheckPluginFiles, ReportsAGeneratorRefusalOnceAtItsLine) {
    TempFolder folder;
    const CheckReport report =
        check_files(folder, {manifest("symbols = \"symbols.toml\"\n"), "",
                             "build = \"eu4-a\"\n\n[symbol.a]\nexport = \"A\"\nbytes = \"01\"\n"
                             "values.b = { at = 0, size = 1 }\n\n[symbol.a_b]\nexport = \"AB\"\n"});
    EXPECT_EQ(report.status, CheckStatus::problems);
    EXPECT_THAT(listed(report.problems, folder.path()),
                ElementsAre("~/symbols.toml:0: symbols.lock is missing: run trevn check --exe "
                            "<eu4.exe> and commit it",
                            "~/symbols.toml:3: symbol a: value b: the Rust name A_B is already "
                            "symbol a_b"));
    // Both symbols are counted and the build is named although the generator refuses the file: it
    // was still read.
    EXPECT_EQ(report.symbol_count, 2u);
    EXPECT_THAT(report.symbols_builds, ElementsAre("eu4-a"));
    EXPECT_EQ(report.symbols_build, "eu4-a");
}

TEST(CheckPluginFiles, AManifestThatDoesNotReadEndsTheCheckWithItsProblems) {
    TempFolder folder;
    // The id is fine, but name is a number where text is needed, so the manifest is refused as a
    // whole.
    const CheckReport report = check_files(folder, {"id = \"x\"\nname = 5\n"});
    EXPECT_EQ(report.status, CheckStatus::problems);
    EXPECT_FALSE(report.manifest);
    ASSERT_EQ(report.problems.size(), 1u);
    // Compared without listed(), so this is the full path and not the short form with a tilde.
    EXPECT_EQ(report.problems[0].file, path_text(folder / L"plugin.toml"));
    EXPECT_FALSE(report.reason.empty());
    EXPECT_EQ(report.reason_text, i18n::render_english(report.reason));
}

TEST(CheckPluginFiles, AnUnreadableFileStopsTheCheckAndIsNamedWhole) {
    // The symbols text is a build line of 16 bytes and then 16 MiB of '#', which TOML takes as a
    // comment. Its size alone makes it unreadable, not its content.
    TempFolder folder;
    // Larger than any file the folder reading takes.
    const CheckReport report =
        check_files(folder, {manifest("symbols = \"symbols.toml\"\n", kFast), "",
                             "build = \"eu4-a\"\n" + std::string(16 * 1024 * 1024, '#')});
    const std::string symbols_path = path_text(folder / L"symbols.toml");
    EXPECT_EQ(report.status, CheckStatus::not_checked);
    // The message names the whole path, and the reason carries the same path as the argument of
    // its code, so the two must be built from one string.
    EXPECT_EQ(report.message, "cannot read " + symbols_path);
    EXPECT_EQ(report.reason,
              i18n::coded_message("cannot_read", {i18n::literal_message(symbols_path)}));
    EXPECT_EQ(report.reason_text, i18n::render_english(report.reason));
    // What was found before the stop stays.
    EXPECT_EQ(report.plugin_id, "lint");
    // kFast stands in a manifest without a trevn key, which earns this warning before the symbols
    // file is reached.
    EXPECT_EQ(listed(report.warnings, folder.path()),
              std::vector<std::string>{version_warning("[[modules]]", "1.22.0", "*", "modules")});
}

TEST(CheckPluginFiles, WarnsOfASettingsFileThePluginDoesNotName) {
    const std::string kSetting = setting("greeting", "", "string", "\"hello\"");
    const std::string unread =
        ", so this file is never read: the plugin gets an empty value for each of its settings "
        "and TREVN_<ID>_<NAME> overrides are ignored; add settings = \"settings.toml\" to "
        "plugin.toml";
    struct Case {
        const char* what;
        std::string top;  // lines of plugin.toml
        std::vector<std::string> extra_files;
        std::vector<std::string> warnings;
    };
    // settings.toml is in the folder in every case. What changes is whether plugin.toml names it,
    // names another file or names none.
    const Case cases[] = {
        {"named", "settings = \"settings.toml\"\n", {}, {}},
        {"not named", "", {}, {"~/settings.toml:0: plugin.toml names no settings file" + unread}},
        {"another file named", "settings = \"options.toml\"\n", {"options.toml"},
         {"~/settings.toml:0: plugin.toml names settings = \"options.toml\"" + unread}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // The file that plugin.toml names has to exist, or the check would have more to report
        // than the settings.toml left over beside it.
        for (const std::string& name : c.extra_files) {
            folder.write(std::filesystem::path(name), kSetting);
        }
        const CheckReport report = check_files(folder, {manifest(c.top), kSetting});
        EXPECT_EQ(report.status, CheckStatus::passed) << c.what;
        EXPECT_EQ(listed(report.warnings, folder.path()), c.warnings) << c.what;
    }
}

TEST(CheckPluginFiles, ChecksTranslationsOnlyWhenAsked) {
    TempFolder folder;
    const Files files{manifest("description = \"Shows the map\"\n")};
    folder.write(L"translations\\fr.toml",
                 "status = \"checked\"\n[text]\n\"Shows the map\" = \"Montre la carte\"\n");
    folder.write(L"translations\\de.toml", "status = 3\n");
    // Writing a file x below it makes es.toml a folder, which must not be counted as a
    // translation.
    folder.write(L"translations\\es.toml\\x", "a folder of the file's name");

    // The first run meets the same broken files as the second and must stay silent, which shows
    // that they are skipped and not merely forgiven.
    const CheckReport off = check_files(folder, files, false);
    EXPECT_EQ(off.translation_count, 0u);
    EXPECT_THAT(off.problems, IsEmpty());
    EXPECT_THAT(off.warnings, IsEmpty());

    const CheckReport on = check_files(folder, files, true);
    // Of the three names just fr.toml counts: de.toml has a number as its status, and es.toml is a
    // folder.
    EXPECT_EQ(on.translation_count, 1u);
    // Contains leaves room for other problems in the list: the test pins just the one in de.toml,
    // at the line of its wrong status.
    EXPECT_THAT(listed(on.problems, folder.path()),
                ::testing::Contains(::testing::StartsWith("~/translations/de.toml:1: ")));
    EXPECT_EQ(on.status, CheckStatus::problems);
    EXPECT_THAT(on.warnings, ::testing::Not(IsEmpty()));  // the languages still missing
}

}  // namespace
}  // namespace trevn::cli
