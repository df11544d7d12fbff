/*
 * Checks how a plugin's translation files are parsed, refused and found on disk.
 * parse_plugin_translations works on text and gives either translations or an error with a line,
 * and load_plugin_translations adds the choice of file by language code. The loader has a third
 * outcome, neither translations nor error, for a language that has no usable file. The remaining
 * tests cover the order of the codes and the shortening of quoted texts.
 */
#include "core/formats/translations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/tests/temp_folder.h"

namespace trevn {
namespace {

using test::TempFolder;
using ::testing::ElementsAre;
using ::testing::Pair;

TEST(Translations, CodesInOrder) {
    // ElementsAre compares the order too, so moving a code in the list fails here as much as
    // removing one.
    EXPECT_THAT(translation_codes(),
                ElementsAre("fr", "de", "es", "zh-Hans", "zh-Hant", "ja", "ko", "pl"));
}

TEST(Translations, ParsesStatusAndTexts) {
    const TranslationsResult result = parse_plugin_translations(
        "\xEF\xBB\xBF# Translations of the map plugin\n"
        "status = \"checked\"\n"
        "\n"
        "[text]\n"
        "\"Show the trade map\" = \"Afficher la carte du commerce\"\n"
        "\"Speed\" = \"Vitesse\"\n");
    // Stops the test on a failed parse, since the lines below read through translations.
    ASSERT_TRUE(result.translations) << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.translations->checked);
    EXPECT_THAT(result.translations->texts,
                ElementsAre(Pair("Show the trade map", "Afficher la carte du commerce"),
                            Pair("Speed", "Vitesse")));
    // The line of each entry is kept under its English text, apart from the translations
    // themselves.
    EXPECT_THAT(result.translations->lines,
                ElementsAre(Pair("Show the trade map", 5u), Pair("Speed", 6u)));
}

// The [text] table may be left out; the result is then an empty set of texts and not an error.
TEST(Translations, StatusAloneIsAValidDraft) {
    const TranslationsResult result = parse_plugin_translations("status = \"draft\"\n");
    ASSERT_TRUE(result.translations) << result.error;
    EXPECT_FALSE(result.translations->checked);
    EXPECT_TRUE(result.translations->texts.empty());
}

TEST(Translations, Refusals) {
    const struct {
        const char* name;
        std::string text;
        // Empty when the wording comes from the TOML parser; the test then asks for some message
        // without fixing its text.
        std::string error;
        // 0 when there is no place to point at, as for a status that is missing.
        std::uint32_t line;
    } cases[] = {
        {"no status", "[text]\n\"A\" = \"B\"\n", "missing status (\"draft\" or \"checked\")", 0},
        {"unknown status", "# head\nstatus = \"done\"\n", "status must be \"draft\" or \"checked\"",
         2},
        {"status not a string", "status = true\n", "status must be \"draft\" or \"checked\"", 1},
        {"text not a table", "status = \"draft\"\ntext = \"A\"\n",
         "text must be a table of English texts and their translations", 2},
        {"translation not a string", "status = \"draft\"\n[text]\n\"Speed\" = 3\n",
         "the translation of \"Speed\" is not a string", 3},
        {"empty English text", "status = \"draft\"\n[text]\n\"\" = \"x\"\n",
         "an empty English text", 3},
        {"empty translation", "status = \"draft\"\n[text]\n\"A\" = \"x\"\n\"Speed\" = \"\"\n",
         "an empty translation of \"Speed\"", 4},
        {"NUL in the translation", "status = \"draft\"\n[text]\n\"Speed\" = \"a\\u0000b\"\n",
         "a NUL character in \"Speed\"", 3},
        {"NUL in the English text", "status = \"draft\"\n[text]\n\"a\\u0000\" = \"b\"\n",
         std::string("a NUL character in \"a") + '\0' + "\"", 3},
        {"unknown key after text", "status = \"draft\"\n[text]\n\n[zeta]\n",
         "unknown key 'zeta' (status and [text] are allowed)", 4},
        // Keys are visited in byte order: this one is reported before the bad status.
        {"unknown key before status", "status = \"bad\"\nauthor = \"me\"\n",
         "unknown key 'author' (status and [text] are allowed)", 2},
        {"syntax error", "status = \"draft\"\n[text]\n\"A\" = \n", "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TranslationsResult result = parse_plugin_translations(c.text);
        EXPECT_FALSE(result.translations);
        if (c.error.empty()) {
            EXPECT_NE(result.error, "");
        } else {
            EXPECT_EQ(result.error, c.error);
        }
        EXPECT_EQ(result.line, c.line);
    }
}

TEST(Translations, ShortQuote) {
    // Exactly at the limit of 60 bytes, so it is quoted whole and without dots.
    const std::string sixty(60, 'a');
    // Ten bytes over the limit: the first 60 stay and three dots follow inside the quotes.
    const std::string seventy(70, 'b');
    // "é" is two bytes; placed at bytes 59 and 60 a cut at 60 would split it.
    const std::string straddling = std::string(59, 'c') + "\xC3\xA9" + "tail";
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"", "\"\""},
        {"Speed", "\"Speed\""},
        {sixty, "\"" + sixty + "\""},
        {seventy, "\"" + std::string(60, 'b') + "...\""},
        {straddling, "\"" + std::string(59, 'c') + "...\""},
        {std::string(58, 'd') + "\xC3\xA9" + "tail", "\"" + std::string(58, 'd') + "\xC3\xA9...\""},
    };
    for (const auto& c : cases) EXPECT_EQ(short_quote(c.text), c.quoted) << c.text;
}

TEST(Translations, LoadFromPluginFolder) {
    TempFolder plugin;
    plugin.write(L"translations/fr.toml",
                 "status = \"checked\"\n[text]\n\"Speed\" = \"Vitesse\"\n");
    // A status that is not allowed, to show that the loader passes on the parser's message and
    // line.
    plugin.write(L"translations/de.toml", "status = \"final\"\n");
    // Would give a syntax error if it were read, so the empty error for "en" below shows that the
    // loader leaves it alone.
    plugin.write(L"translations/en.toml", "not toml at all [");
    // A folder with the name of a translation file. The calls to write above have already made its
    // parent.
    CreateDirectoryW((plugin / L"translations/ja.toml").c_str(), nullptr);

    const TranslationsResult french = load_plugin_translations(plugin.path(), "fr");
    ASSERT_TRUE(french.translations) << french.error;
    EXPECT_THAT(french.translations->texts, ElementsAre(Pair("Speed", "Vitesse")));

    const TranslationsResult german = load_plugin_translations(plugin.path(), "de");
    EXPECT_FALSE(german.translations);
    EXPECT_EQ(german.error, "status must be \"draft\" or \"checked\"");
    EXPECT_EQ(german.line, 1u);

    // No translation file for English, an unknown code, no file, or a folder in its place:
    // nothing, and no problem either.
    for (const char* code : {"en", "xx", "FR", "es", "ja"}) {
        const TranslationsResult none = load_plugin_translations(plugin.path(), code);
        EXPECT_FALSE(none.translations) << code;
        EXPECT_EQ(none.error, "") << code;
        EXPECT_EQ(none.line, 0u) << code;
    }
}

TEST(Translations, LinkInPlaceOfTheFileIsNotFollowed) {
    TempFolder plugin;
    // A valid file, so following the link would give translations and fail the test.
    const std::filesystem::path target =
        plugin.write(L"elsewhere.toml", "status = \"checked\"\n[text]\n\"A\" = \"B\"\n");
    CreateDirectoryW((plugin / L"translations").c_str(), nullptr);
    const std::filesystem::path link = plugin / L"translations/pl.toml";
    // Creating a symbolic link needs a privilege or a system setting that many accounts lack, so a
    // failure here skips the test.
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), 0)) {
        GTEST_SKIP() << "cannot make a file symbolic link here (error " << GetLastError() << ")";
    }
    // GetFileAttributesW describes the link and not its target, so a real link shows the reparse
    // point flag.
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "the file system shows the symbolic link as a plain file";
    }
    // A link is treated like a file that is not there: no translations and no error.
    const TranslationsResult result = load_plugin_translations(plugin.path(), "pl");
    EXPECT_FALSE(result.translations);
    EXPECT_EQ(result.error, "");
}

TEST(Translations, SizeLimit) {
    TempFolder plugin;
    const std::string head = "status = \"draft\"\n#";
    // The filler is one long comment, so the text is valid TOML at any size. The start takes 18
    // bytes and the line end 1, which leaves 16777197 for the filler.
    std::string text = head + std::string(16777216 - head.size() - 1, 'x') + "\n";
    ASSERT_EQ(text.size(), 16777216u);
    plugin.write(L"translations/ko.toml", text);
    const TranslationsResult at_limit = load_plugin_translations(plugin.path(), "ko");
    EXPECT_TRUE(at_limit.translations) << at_limit.error;

    // One byte over the limit, and still valid TOML, so the refusal can only come from the size.
    text += "\n";
    plugin.write(L"translations/ko.toml", text);
    const TranslationsResult over = load_plugin_translations(plugin.path(), "ko");
    EXPECT_FALSE(over.translations);
    EXPECT_EQ(over.error, "larger than 16 MB");
    // The size concerns the whole file, so no line is given.
    EXPECT_EQ(over.line, 0u);
}

}  // namespace
}  // namespace trevn
