/*
 * Checks that a TOML key path of more than 64 parts is refused with a message and a line number.
 * The tests climb in layers: first find_deep_key_path on plain text, then parse_toml, which
 * reports the same problem as a toml::parse_error, then the readers of the separate file formats,
 * run through one table of lambdas. The texts come from path_of, which builds a path of a chosen
 * length. parse_retired_moved has no message to compare, so its test looks for an empty result
 * instead.
 */
#include "core/formats/toml_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/formats/manifest.h"
#include "core/formats/player_settings.h"
#include "core/formats/retired_move.h"
#include "core/formats/settings_schema.h"
#include "core/formats/translations.h"
#include "core/formats/trevn_toml.h"
#include "core/formats/trevn_toml_edit.h"
#include "core/image/symbols_toml.h"
#include "core/plan/trust_toml.h"
#include "core/tests/temp_folder.h"

namespace trevn {
namespace {

using test::TempFolder;
using ::testing::HasSubstr;

// The tests of parse_toml compare the whole description with this, while the reader tests look for
// it inside a longer message, so the wording has to stay the same in both places.
const std::string kRefusal = "key path with more than 64 parts";

// "a.a.a…" with the given number of parts, and a separator between them.
std::string path_of(std::size_t parts, std::string_view separator = ".") {
    std::string path = "a";
    // Room for one separator more than is used: 65 parts take 129 characters and 130 are reserved.
    path.reserve(parts * (separator.size() + 1));
    // Starts at 1 because the first part is already in place, so path_of(1) is "a" and path_of(3)
    // is "a.a.a".
    for (std::size_t i = 1; i < parts; ++i) path.append(separator).append("a");
    return path;
}

// One text for the scanner and the line where it must report a path that is too deep.
struct ScanCase {
    const char* name;
    std::string text;
    std::uint32_t line;  // 0: nothing to refuse
};

TEST(FindDeepKeyPath, CountsEveryPartOnTheWayToAValue) {
    const std::string p64 = path_of(64);
    const std::string p65 = path_of(65);
    // The parts of a header, of a dotted key and of enclosing inline tables add up. [40 parts]
    // followed by a key of 25 gives 65 and is refused at the key's line, while 40 + 24 = 64
    // passes. In the inline table case t counts too: 1 + 30 + 30 + 4 = 65. The quoted case has 33
    // plain parts and 32 separators with two quoted parts in each, 97 in total; without the quoted
    // ones it would pass. The string and comment cases check that brackets and dots there open
    // nothing and count for nothing.
    const ScanCase cases[] = {
        {"a header at the limit", "[" + p64 + "]\n[" + path_of(62) + "]\nx.y = 1\n", 0},
        {"a header over it", "a = 1\n[" + p65 + "]\n", 2},
        {"an array-of-tables header over it", "[[" + p65 + "]]\n", 1},
        {"a dotted key over it", "\n\n" + p65 + " = 1\n", 3},
        {"a header and its key together", "[" + path_of(40) + "]\n" + path_of(25) + " = 1\n", 2},
        {"a header and its key at the limit", "[" + path_of(40) + "]\n" + path_of(24) + " = 1\n",
         0},
        {"a later header starts again from the root",
         "[" + path_of(60) + "]\n[b]\n" + path_of(60) + " = 1\n", 0},
        {"blanks around the dots", path_of(65, " . ") + " = 1\n", 1},
        {"quoted parts count one each", path_of(33, ".'x'.\"y\".") + " = 1\n", 1},
        {"dots inside a quoted key are not parts", "\"" + p65 + "\" = 1\n'" + p65 + "' = 2\n", 0},
        {"keys inside inline tables add up",
         "t = { " + path_of(30) + " = { " + path_of(30) + " = { " + path_of(4) + " = 1 } } }\n", 1},
        {"inline tables in an array on later lines",
         "t = [\n  1,\n  { " + path_of(32) + " = [ { " + path_of(32) + " = 1 } ] },\n]\n", 3},
        {"a second key of an inline table counts from the table",
         "t = { a = 1, " + path_of(64) + " = 2 }\n", 1},
        {"a closed inline table gives its parts back",
         "t = { " + path_of(40) + " = 1 }\nu = { " + path_of(40) + " = 1 }\n", 0},
        {"many floats and dates on one line",
         "v = [" + path_of(100, "5, 1.") + "]\nd = 1979-05-27 07:32:00.999\n", 0},
        {"a header inside a multi-line basic string",
         "s = \"\"\"\n\\\"\"\"\n[" + p65 + "]\n\"\"\"\n", 0},
        {"a header inside a multi-line literal string", "s = '''\n[" + p65 + "]\n'''\n", 0},
        {"a closing run of five quotes", "s = \"\"\"x\"\"\"\"\"\n" + p65 + " = 1\n", 2},
        {"an escaped quote does not end a string", "s = \"\\\" [" + p65 + "]\"\n", 0},
        {"a literal string has no escapes", "s = 'x\\'\n" + p65 + " = 1\n", 2},
        {"a comment", "# [" + p65 + "]\nx = 1 # " + p65 + " = 1\n", 0},
        {"a comment inside a multi-line array", "v = [ # [\n  1, # {\n]\n" + p65 + " = 1\n", 4},
        {"lines counted through multi-line strings and CRLF",
         "a = \"\"\"\r\n1\r\n2\"\"\"\r\nb = '''\n'''\r\n" + p65 + " = 1\r\n", 6},
        {"a byte-order mark before a header", "\xEF\xBB\xBF[" + p65 + "]\n", 1},
        {"a single-line string broken by a line end", "s = \"x\n" + p65 + " = 1\n", 2},
        {"brackets nested past any limit", std::string(100000, '['), 0},
        {"100,000 parts as a header", "[" + path_of(100000) + "]\n", 1},
        {"100,000 parts as a key", path_of(100000) + " = 1\n", 1},
    };
    for (const ScanCase& c : cases) {
        // Line numbers start at 1, which leaves 0 free to mean that no path was too deep.
        EXPECT_EQ(find_deep_key_path(c.text).line, c.line) << c.name;
    }
}

TEST(FindDeepKeyPath, GivesTheColumnOfTheKey) {
    // Two blanks stand before the key, so its first character is in column 3, counted from 1.
    const TomlDepthProblem found = find_deep_key_path("x = 1\n  " + path_of(65) + " = 1\n");
    EXPECT_EQ(found.line, 2u);
    EXPECT_EQ(found.column, 3u);
}

TEST(ParseToml, RefusesADeepKeyPathAsAParseErrorAtItsLine) {
    try {
        (void)parse_toml("a = 1\n" + path_of(65) + " = 1\n", "file.toml");
        // Reached when parse_toml returns normally; without it a missing exception would pass
        // unnoticed.
        FAIL() << "no error";
    } catch (const toml::parse_error& error) {
        EXPECT_EQ(error.description(), kRefusal);
        EXPECT_EQ(error.source().begin.line, 2u);
        // The path is held by a pointer that may be null, so it is checked before the next line
        // reads through it.
        ASSERT_TRUE(error.source().path);
        EXPECT_EQ(*error.source().path, "file.toml");
    }
    // The other side of the limit: 63 header parts and x make 64, and the value must be reachable
    // through the tables that were built.
    const toml::table parsed = parse_toml("[" + path_of(63) + "]\nx = 1\n");
    EXPECT_TRUE(parsed.at_path(path_of(63) + ".x").is_integer());
}

// Every reader of a TOML file refuses a deep key path before the library builds it, with its
// own message at the line; the library alone would overflow the stack on these files.
struct Reader {
    // Shown in a failure message to tell which reader broke.
    const char* name;
    // The reader's message with its line, as "line N: ..." or as the reader writes it.
    std::function<std::string(const TempFolder& folder, const std::string& text)> report;
};

// Gives results that keep line and message apart the same form as messages that already contain
// their line, so one check fits both.
std::string with_line(std::uint32_t line, const std::string& error) {
    return "line " + std::to_string(line) + ": " + error;
}

// The readers of a values file need a schema. This one has one live setting, speed, and one
// retired setting, old.
SettingsSchema retired_schema() {
    return parse_settings_schema(
        "[setting.speed]\ntype = \"int\"\ndefault = 1\nlabel = \"Speed\"\n\n"
        "[retired.old]\nmodule = \"m\"\noff = [false]\n");
}

const Reader kReaders[] = {
    {"plugin.toml",
     [](const TempFolder&, const std::string& text) {
         // parse_manifest fills these two through references; this test has no use for them.
         std::uint32_t symbols_line = 0;
         std::uint32_t settings_line = 0;
         const ManifestResult result = parse_manifest(text, L"C:\\p", symbols_line, settings_line);
         return with_line(result.line, result.error);
     }},
    {"settings.toml",
     [](const TempFolder&, const std::string& text) {
         const SettingsSchema schema = parse_settings_schema(text);
         return with_line(schema.error_line, schema.error);
     }},
    {"symbols.toml",
     [](const TempFolder&, const std::string& text) {
         const SymbolsResult result = parse_symbols_toml(text);
         return with_line(result.line, result.error);
     }},
    {"translations",
     [](const TempFolder& folder, const std::string& text) {
         // The file name has to match the code passed to the loader on the next line.
         folder.write(L"translations\\fr.toml", text);
         const TranslationsResult result = load_plugin_translations(folder.path(), "fr");
         return with_line(result.line, result.error);
     }},
    {"trevn.toml",
     [](const TempFolder& folder, const std::string& text) {
         const TrevnToml result = read_trevn_toml(folder.write(L"trevn.toml", text));
         return with_line(result.error_line, result.error);
     }},
    {"trevn.toml edit",
     [](const TempFolder&, const std::string& text) {
         std::string error;
         (void)edit_toml_list(text, "disabled_plugins", "x", true, error);
         // The message already names the line, so with_line is not used here.
         return error;
     }},
    {"trust.toml",
     [](const TempFolder& folder, const std::string& text) {
         const TrustToml result = read_trust_toml(folder.write(L"trust.toml", text));
         return with_line(result.line, result.error);
     }},
    {"values file",
     [](const TempFolder& folder, const std::string& text) {
         const PlayerSettingValues read =
             load_setting_values(retired_schema(), folder.write(L"settings.toml", text));
         // A deep path is reported as the first note. With no notes the empty string makes the
         // test fail cleanly, where front() on an empty vector would be undefined.
         return read.notes.empty() ? std::string() : read.notes.front();
     }},
    {"values file before a save",
     [](const TempFolder& folder, const std::string& text) {
         const SettingsSchema schema = retired_schema();
         std::vector<SettingValue> values;
         // One value for each declared setting, in the order of the schema.
         for (const SettingDecl& decl : schema.settings) values.push_back(decl.default_value);
         std::string error;
         (void)save_setting_value(schema, values, folder.write(L"settings.toml", text), error);
         return error;
     }},
    {"values file, retired values",
     [](const TempFolder&, const std::string& text) {
         std::string error;
         (void)split_retired_values(retired_schema(), text, error);
         return error;
     }},
};

TEST(DeepKeyPaths, EveryReaderRefusesThemWithItsLine) {
    const std::string lead = "# written by someone\n\n";
    const std::string deep = path_of(100000);
    const struct {
        const char* name;
        std::string text;
    } shapes[] = {
        {"header", lead + "[" + deep + "]\n"},
        {"key", lead + deep + " = 1\n"},
    };
    for (const Reader& reader : kReaders) {
        for (const auto& shape : shapes) {
            // A new folder for each combination, so no reader sees a file left by the one before.
            TempFolder folder;
            const std::string report = reader.report(folder, shape.text);
            EXPECT_THAT(report, HasSubstr(kRefusal)) << reader.name << ", " << shape.name;
            EXPECT_THAT(report, HasSubstr("line 3")) << reader.name << ", " << shape.name;
        }
    }
}

TEST(DeepKeyPaths, RetiredMovedRecordsReadNothing) {
    const std::string records = "format = 1\n[moved.p]\nx = \"1\"\n";
    // A control: the records alone give one result, so an empty result below comes from the line
    // added to them.
    ASSERT_EQ(parse_retired_moved(records).size(), 1u);
    // The header starts again from the root, while the key falls under [moved.p] and so has two
    // parts more than its own 100,000.
    for (const std::string& text :
         {records + "[" + path_of(100000) + "]\n", records + path_of(100000) + " = 1\n"}) {
        // One deep path discards the good record before it as well.
        EXPECT_TRUE(parse_retired_moved(text).empty());
    }
}

}  // namespace
}  // namespace trevn
