/*
 * Builds small plugin folders on disk, runs the translation check on them and compares the
 * complete list of findings, order included. Each finding is flattened to one string by
 * findings(), and the expected strings are put together from the message constants, stale() and
 * missing_languages(). The messages are spelled out here a second time, so a change of wording in
 * the checker has to be made in both places. One test needs no folder: it covers the collecting of
 * a plugin's texts from its manifest and settings schema.
 */
#include "manager/checks/translation_check.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/tests/temp_folder.h"

namespace trevn::i18n {
namespace {

using test::TempFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The codes stand in the order of translation_codes(), which is also the order of the findings for
// missing languages. A new language therefore changes this text, missing_languages() and the lists
// written out in the tests.
const std::string kNotALanguage =
    "not a language Trevn shows: name the file <code>.toml, with a code of fr, de, es, zh-Hans, "
    "zh-Hant, ja, ko, pl";
const std::string kNotAFile = "not a translation file (translations/ holds <code>.toml files only)";
const std::string kNoFolder =
    "no translations/<code>.toml: the overlay and the Manager show this plugin's texts in "
    "English in every language";
const std::string kMissingLanguage = "missing: the plugin's texts stay English in this language";

// The checker quotes through short_quote(); the texts used here come back whole, so plain quotes
// around them are enough.
std::string stale(const std::string& english) {
    return "\"" + english +
           "\" is not a text of this plugin (any more): its English words changed or it was "
           "removed";
}

// A translation file: the status on line 1, "[text]" on line 2, one entry per line from 3.
std::string translation_file(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text = "status = \"draft\"\n[text]\n";
    for (const auto& [english, translated] : entries) {
        text += "\"" + english + "\" = \"" + translated + "\"\n";
    }
    return text;
}

// One finding as "file|line|text|problem or note", so whole lists compare at a glance.
std::vector<std::string> findings(const std::filesystem::path& folder,
                                  const std::vector<std::string>& texts, bool missing_counts) {
    std::vector<std::string> lines;
    for (const TranslationProblem& problem :
         check_plugin_translations(folder, texts, missing_counts)) {
        lines.push_back(problem.file + "|" + std::to_string(problem.line) + "|" + problem.text +
                        "|" + (problem.counts_as_problem ? "problem" : "note"));
    }
    return lines;
}

// Leaves out fr and de, because the tests that call this write those files or list their findings
// themselves. The kind is "problem" or "note", matching what findings() appends.
std::vector<std::string> missing_languages(const char* kind) {
    std::vector<std::string> lines;
    for (const char* code : {"es", "zh-Hans", "zh-Hant", "ja", "ko", "pl"}) {
        lines.push_back("translations/" + std::string(code) + ".toml|0|" + kMissingLanguage + "|" +
                        kind);
    }
    return lines;
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Repeats texts within the manifest and between manifest and schema, and leaves some fields empty,
// so both the dropping of duplicates and the skipping of empty texts show in the result.
TEST(CollectPluginTexts, DistinctTextsInTheOrderTheyFirstAppear) {
    Manifest manifest;
    manifest.description = "Shows the map";
    ModuleDecl fast;
    fast.name = "Fast";
    fast.group = "Speed";
    ModuleDecl slow;
    slow.name = "Slow";
    slow.description = "Shows the map";
    slow.group = "Speed";
    manifest.modules = {fast, slow};
    SettingsSchema schema;
    schema.ok = true;
    SettingDecl size;
    size.label = "Slow";  // the same text as a module name: expected once
    size.description = "How large";
    size.values = {EnumOption{"s", "Small"}, EnumOption{"l", "Large"}, EnumOption{"x", "Fast"}};
    SettingDecl colour;
    colour.label = "Colour";
    colour.group = "Looks";
    schema.settings = {size, colour};

    // The manifest gives four distinct texts. The schema adds five: "Slow" and the option "Fast"
    // were already seen as module names, and the empty group and description are skipped.
    EXPECT_THAT(collect_plugin_texts(manifest, &schema),
                ElementsAre("Shows the map", "Fast", "Speed", "Slow", "How large", "Small", "Large",
                            "Colour", "Looks"));
    EXPECT_THAT(collect_plugin_texts(manifest, nullptr),
                ElementsAre("Shows the map", "Fast", "Speed", "Slow"));
    EXPECT_THAT(collect_plugin_texts(Manifest{}, nullptr), IsEmpty());
}

TEST(CheckPluginTranslations, WithoutTexts) {
    const TempFolder plugin;
    // The folder does not exist here, but a plugin without texts has nothing to translate, so not
    // even missing_counts makes that a finding.
    EXPECT_THAT(findings(plugin.path(), {}, true), IsEmpty());

    // Every entry of every file is stale, and no language is missing.
    plugin.write("translations/fr.toml", translation_file({{"Old", "Vieux"}, {"Gone", "Parti"}}));
    plugin.write("translations/de.toml", translation_file({{"Old", "Alt"}}));
    EXPECT_THAT(findings(plugin.path(), {}, true),
                ElementsAre("translations/de.toml|3|" + stale("Old") + "|problem",
                            "translations/fr.toml|4|" + stale("Gone") + "|problem",
                            "translations/fr.toml|3|" + stale("Old") + "|problem"));
}

// Without a folder the check returns early, so one finding stands in for the eight about single
// languages. Its kind follows missing_counts.
TEST(CheckPluginTranslations, NoFolderIsOneFinding) {
    for (const bool counts : {true, false}) {
        const std::string kind = counts ? "problem" : "note";
        const TempFolder missing;
        EXPECT_THAT(findings(missing.path(), {"Speed"}, counts),
                    ElementsAre("translations|0|" + kNoFolder + "|" + kind));
        // A plain file named "translations" does have attributes, but not the directory bit, and
        // must end in the same finding.
        const TempFolder file_in_its_place;
        file_in_its_place.write("translations", "not a folder");
        EXPECT_THAT(findings(file_in_its_place.path(), {"Speed"}, counts),
                    ElementsAre("translations|0|" + kNoFolder + "|" + kind));
    }
}

TEST(CheckPluginTranslations, EntriesThatAreNoTranslationFiles) {
    const TempFolder plugin;
    // CreateDirectoryW makes only the last part of a path, so the parent has to come first.
    CreateDirectoryW((plugin / L"translations").c_str(), nullptr);
    CreateDirectoryW((plugin / L"translations/de.toml").c_str(), nullptr);
    plugin.write("translations/notes.txt", "notes");
    // Codes are compared exactly: "zh-hans" is not "zh-Hans", although Windows usually treats both
    // as the same file name.
    plugin.write("translations/zh-hans.toml", translation_file({{"Speed", "速度"}}));
    // The content is valid, but without ".toml" the code is taken as empty, which matches no
    // language.
    plugin.write("translations/fr", translation_file({{"Speed", "Vitesse"}}));
    plugin.write("translations/en.toml", translation_file({{"Speed", "Speed"}}));
    // Taking the five characters of ".toml" off this name leaves an empty code.
    plugin.write("translations/.toml", "");

    // "de.toml" is a folder, so German counts as missing; nothing marks zh-Hans present.
    const std::vector<std::string> expected = {
        "translations/.toml|0|" + kNotALanguage + "|problem",
        "translations/de.toml|0|" + kNotAFile + "|problem",
        "translations/en.toml|0|" + kNotALanguage + "|problem",
        "translations/fr|0|" + kNotALanguage + "|problem",
        "translations/notes.txt|0|" + kNotALanguage + "|problem",
        "translations/zh-hans.toml|0|" + kNotALanguage + "|problem",
        "translations/fr.toml|0|" + kMissingLanguage + "|note",
        "translations/de.toml|0|" + kMissingLanguage + "|note",
        "translations/es.toml|0|" + kMissingLanguage + "|note",
        "translations/zh-Hans.toml|0|" + kMissingLanguage + "|note",
        "translations/zh-Hant.toml|0|" + kMissingLanguage + "|note",
        "translations/ja.toml|0|" + kMissingLanguage + "|note",
        "translations/ko.toml|0|" + kMissingLanguage + "|note",
        "translations/pl.toml|0|" + kMissingLanguage + "|note",
    };
    // With missing_counts off the six folder entries remain problems; only the eight missing
    // languages become notes.
    EXPECT_EQ(findings(plugin.path(), {"Speed"}, false), expected);
}

TEST(CheckPluginTranslations, CompleteFilesLeaveOnlyNotesForMissingLanguages) {
    const TempFolder plugin;
    plugin.write("translations/fr.toml",
                 translation_file({{"Speed", "Vitesse"}, {"Map", "Carte"}}));
    // The entries stand in another order than the plugin's texts, which must make no difference.
    plugin.write("translations/de.toml", translation_file({{"Map", "Karte"}, {"Speed", "Tempo"}}));
    EXPECT_EQ(findings(plugin.path(), {"Speed", "Map"}, false), missing_languages("note"));
    EXPECT_EQ(findings(plugin.path(), {"Speed", "Map"}, true), missing_languages("problem"));
}

TEST(CheckPluginTranslations, StaleEntriesThenMissingTextsThenLanguages) {
    const TempFolder plugin;
    // Stale entries come in the order of their English texts, not of their lines.
    plugin.write("translations/de.toml",
                 translation_file({{"apple", "Apfel"}, {"Hello", "Hallo"}, {"Zebra", "Zebra"}}));
    plugin.write("translations/fr.toml",
                 translation_file({{"Hello", "Bonjour"}, {"World", "Monde"}}));
    // Sorts before "de.toml", so its finding has to come first.
    plugin.write("translations/a.txt", "");

    for (const bool counts : {true, false}) {
        const char* kind = counts ? "problem" : "note";
        const std::vector<std::string> expected =
            joined({"translations/a.txt|0|" + kNotALanguage + "|problem",
                    "translations/de.toml|5|" + stale("Zebra") + "|problem",
                    "translations/de.toml|3|" + stale("apple") + "|problem",
                    "translations/de.toml|0|no translation of \"World\"|" + std::string(kind)},
                   missing_languages(kind));
        EXPECT_EQ(findings(plugin.path(), {"Hello", "World"}, counts), expected);
    }
}

// Each near miss is stale, and the real text still counts as untranslated. The double space sorts
// first, since a space comes before "t", and the lower-case "show" sorts last.
TEST(CheckPluginTranslations, CaseAndSpacingMatter) {
    const TempFolder plugin;
    plugin.write(
        "translations/fr.toml",
        translation_file({{"show the map", "a"}, {"Show the map ", "b"}, {"Show  the map", "c"}}));
    const std::vector<std::string> expected =
        joined({"translations/fr.toml|5|" + stale("Show  the map") + "|problem",
                "translations/fr.toml|4|" + stale("Show the map ") + "|problem",
                "translations/fr.toml|3|" + stale("show the map") + "|problem",
                "translations/fr.toml|0|no translation of \"Show the map\"|problem",
                "translations/de.toml|0|" + kMissingLanguage + "|problem"},
               missing_languages("problem"));
    EXPECT_EQ(findings(plugin.path(), {"Show the map"}, true), expected);
}

// Four files fail in different ways and give one finding each. Their languages must not be
// reported as missing as well, so only zh-Hans, zh-Hant and ko are.
TEST(CheckPluginTranslations, UnreadableAndUnparsableFilesCountAsPresent) {
    const TempFolder plugin;
    plugin.write("translations/fr.toml", translation_file({{"Speed", "Vitesse"}}));
    plugin.write("translations/de.toml", "status = \"draft\"\n[text]\n\"Speed\" = 1\n");
    plugin.write("translations/es.toml", "[text]\n");
    const std::filesystem::path large = plugin.write("translations/ja.toml", "");
    {
        // Opened without sharing, so this handle must be closed before the check runs; otherwise
        // the file could not be opened and its size would not be what is tested.
        const HANDLE file = CreateFileW(large.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size{};
        // One byte above the limit. Moving the pointer there and setting the end of the file gives
        // it that length without writing the content.
        size.QuadPart = static_cast<LONGLONG>(kTextFileLimit) + 1;
        const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
        // Closed before the assertion, because a failed ASSERT leaves the function at once and
        // would leak the handle.
        CloseHandle(file);
        ASSERT_TRUE(sized);
    }
    const std::filesystem::path locked =
        plugin.write("translations/pl.toml", "status = \"draft\"\n");
    // Held open without sharing, the file cannot be read while the check runs.
    const HANDLE lock = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // The findings are kept and the lock is released before the comparison, so the handle is
    // closed whether or not they match.
    const std::vector<std::string> result = findings(plugin.path(), {"Speed"}, true);
    CloseHandle(lock);

    const std::vector<std::string> expected = {
        "translations/de.toml|3|the translation of \"Speed\" is not a string|problem",
        "translations/es.toml|0|missing status (\"draft\" or \"checked\")|problem",
        "translations/ja.toml|0|larger than 16 MB|problem",
        "translations/pl.toml|0|cannot be read|problem",
        "translations/zh-Hans.toml|0|" + kMissingLanguage + "|problem",
        "translations/zh-Hant.toml|0|" + kMissingLanguage + "|problem",
        "translations/ko.toml|0|" + kMissingLanguage + "|problem",
    };
    EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace trevn::i18n
