/*
 * Checks trevn::parse_manifest on manifests held in memory, along with the id rules and the
 * helpers that treat a module as a plugin. Most tests build their text with manifest_text, which
 * starts from a valid six-line manifest, swaps single lines and appends a tail, so that every
 * refusal can be tied to a known line number. Refusals are compared by exact message and line,
 * accepted manifests field by field. The order in which the parser checks things is part of what
 * is tested: where a text holds several mistakes, the expected message says which one must win.
 */
#include "core/formats/manifest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Lines of the smallest valid manifest; a case replaces a line by key (an empty text
// leaves the line blank, so the other lines keep their numbers) and appends lines after
// line 6.
const std::pair<const char*, const char*> kBaseLines[] = {
    {"id", "id = \"my-plugin\""},                      // line 1
    {"name", "name = \"My Plugin\""},                  // line 2
    {"version", "version = \"1.2.3\""},                // line 3
    {"api", "api = 2"},                                // line 4
    {"entry", "entry = \"my_plugin.dll\""},            // line 5
    {"affects_gameplay", "affects_gameplay = false"},  // line 6
};

std::string manifest_text(const std::map<std::string, std::string>& replaced = {},
                          const std::string& tail = "") {
    std::string text;
    for (const auto& [key, line] : kBaseLines) {
        const auto found = replaced.find(key);
        text += (found != replaced.end() ? found->second : std::string(line)) + "\n";
    }
    return text + tail;
}

// For tests that do not look at the lines of the symbols and settings keys: both outputs are
// dropped here. Tests that check them call parse_manifest directly.
trevn::ManifestResult parse(const std::string& text) {
    std::uint32_t symbols_line = 0;
    std::uint32_t settings_line = 0;
    return trevn::parse_manifest(text, L"C:\\plugins\\my-plugin", symbols_line, settings_line);
}

// Gives `count` valid modules with the ids m0, m1 and so on. The ids must differ, or the text
// would be refused for a module declared twice before the count could matter. Each module takes
// four lines.
std::string modules_text(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "[[modules]]\nid = \"m" + std::to_string(i) + "\"\nname = \"M\"\n" +
                "affects_gameplay = true\n";
    }
    return text;
}

// Starts with the quote that closes the id, so an expected message is built as "id '" + the id +
// kIdRule. With no id given, that reads "id '' must match ...".
const std::string kIdRule =
    "' must match [a-z0-9-]+ (max 64 characters) and not be a Windows device name (con, prn, "
    "aux, nul, com0-9, lpt0-9)";

// One manifest text that must be refused, with the full message and line. The comparison is exact,
// so a change of wording in the parser has to be made here too.
struct RefusalCase {
    const char* what;
    std::string text;
    std::string error;
    // 1-based line of the offending key. 0 when a top-level key, or the id of a dependency, is
    // missing, since there is no line to point at.
    std::uint32_t line;
};

TEST(Manifest, RefusesWithMessageAndLine) {
    const RefusalCase cases[] = {
        // The api check runs before anything else, and its "update the plugin" text goes
        // out as it is.
        {"api 1 beats unknown keys and a missing id",
         manifest_text({{"id", ""}, {"api", "api = 1"}}, "zeta = 1\n"),
         "plugin API 1: update the plugin", 4},
        {"api missing", manifest_text({{"api", ""}}), "plugin.toml: missing or invalid 'api'", 0},
        {"api 0", manifest_text({{"api", "api = 0"}}), "plugin.toml: missing or invalid 'api'", 4},
        {"api float", manifest_text({{"api", "api = 2.0"}}),
         "plugin.toml: missing or invalid 'api'", 4},
        {"api string", manifest_text({{"api", "api = \"2\""}}),
         "plugin.toml: missing or invalid 'api'", 4},
        {"api 3", manifest_text({{"api", "api = 3"}}),
         "plugin.toml: plugin API 3 is newer than this Trevn supports (API 2): update Trevn", 4},

        // Unknown keys go in byte order, not file order.
        {"unknown key with suggestion", manifest_text({}, "zeta = 1\ndescripton = \"x\"\n"),
         "plugin.toml: unknown key 'descripton' (did you mean 'description'?)", 8},
        {"unknown key three edits from all", manifest_text({}, "xyz = 1\n"),
         "plugin.toml: unknown key 'xyz'", 7},
        {"equally close keys suggest the first in byte order", manifest_text({}, "aip = 1\n"),
         "plugin.toml: unknown key 'aip' (did you mean 'api'?)", 7},
        {"a closer key wins over an earlier one", manifest_text({}, "ip = 1\n"),
         "plugin.toml: unknown key 'ip' (did you mean 'id'?)", 7},
        {"unknown key before a missing id", manifest_text({{"id", ""}}, "zeta = 1\n"),
         "plugin.toml: unknown key 'zeta'", 7},

        {"missing id", manifest_text({{"id", ""}}), "plugin.toml: missing 'id'", 0},
        {"missing version before entry", manifest_text({{"version", ""}, {"entry", ""}}),
         "plugin.toml: missing 'version'", 0},
        {"missing entry", manifest_text({{"entry", ""}}), "plugin.toml: missing 'entry'", 0},
        {"id not a string", manifest_text({{"id", "id = 5"}}), "plugin.toml: id must be a string",
         1},
        {"description not a string", manifest_text({}, "description = 1\n"),
         "plugin.toml: description must be a string", 7},
        {"phase not a string", manifest_text({}, "phase = 1\n"),
         "plugin.toml: phase must be a string", 7},
        {"type before empty name",
         manifest_text({{"name", "name = \"\""}}, "description = false\n"),
         "plugin.toml: description must be a string", 7},
        {"empty name", manifest_text({{"name", "name = \"\""}}),
         "plugin.toml: name must not be empty", 2},
        {"id with capitals", manifest_text({{"id", "id = \"My-Plugin\""}}),
         "plugin.toml: id 'My-Plugin" + kIdRule, 1},
        {"id reserved for the loader", manifest_text({{"id", "id = \"trevn\""}}),
         "plugin.toml: id 'trevn' is reserved for the loader", 1},
        {"version not semver", manifest_text({{"version", "version = \"1.2\""}}),
         "plugin.toml: version '1.2' is not SemVer (MAJOR.MINOR.PATCH)", 3},
        {"entry with upper-case extension", manifest_text({{"entry", "entry = \"plugin.DLL\""}}),
         "plugin.toml: entry must be a .dll file name inside the plugin folder", 5},
        {"phase unknown", manifest_text({}, "phase = \"late\"\n"),
         "plugin.toml: phase must be \"early\" or \"main\"", 7},
        {"trevn not a range", manifest_text({}, "trevn = \">=x\"\n"),
         "plugin.toml: trevn must be a SemVer range string, e.g. \">=1.0.0\"", 7},
        {"trevn not a string", manifest_text({}, "trevn = 1\n"),
         "plugin.toml: trevn must be a SemVer range string, e.g. \">=1.0.0\"", 7},
        {"affects_gameplay missing", manifest_text({{"affects_gameplay", ""}}),
         "plugin.toml: missing 'affects_gameplay' (true or false)", 0},
        {"affects_gameplay not a bool",
         manifest_text({{"affects_gameplay", "affects_gameplay = \"yes\""}}),
         "plugin.toml: affects_gameplay must be true or false", 6},
        {"allow_ironman true", manifest_text({}, "allow_ironman = true\n"),
         "plugin.toml: allow_ironman must be false or \"opt-in\"", 7},
        {"allow_multiplayer other text", manifest_text({}, "allow_multiplayer = \"yes\"\n"),
         "plugin.toml: allow_multiplayer must be false or \"opt-in\"", 7},
        {"symbols not a string", manifest_text({}, "symbols = 5\n"),
         "plugin.toml: symbols must be a string", 7},
        {"symbols outside the folder", manifest_text({}, "symbols = \"../symbols.toml\"\n"),
         "plugin.toml: symbols must be a .toml file inside the plugin folder", 7},
        {"settings before issues",
         manifest_text({}, "issues = \"ftp://x\"\nsettings = \"settings.txt\"\n"),
         "plugin.toml: settings must be a .toml file inside the plugin folder", 8},
        {"issues scheme only", manifest_text({}, "issues = \"https://\"\n"),
         "plugin.toml: issues must be an http(s) URL", 7},
        {"repository not a string", manifest_text({}, "repository = 1\n"),
         "plugin.toml: repository must be an http(s) URL", 7},
        {"authors element not a string", manifest_text({}, "authors = [\n  \"a\",\n  5,\n]\n"),
         "plugin.toml: authors must be an array of strings", 9},
        {"load_after not an array", manifest_text({}, "load_after = \"x\"\n"),
         "plugin.toml: load_after must be an array of strings", 7},

        {"dependencies not an array", manifest_text({}, "dependencies = 5\n"),
         "plugin.toml: dependencies must be an array of tables ([[dependencies]])", 7},
        {"dependency not a table", manifest_text({}, "dependencies = [1]\n"),
         "plugin.toml: [[dependencies]] #1: must be a table", 7},
        {"dependency without id", manifest_text({}, "[[dependencies]]\nversion = \"^1\"\n"),
         "plugin.toml: [[dependencies]] #1: id '" + kIdRule, 0},
        {"dependency on the loader's id", manifest_text({}, "[[dependencies]]\nid = \"trevn\"\n"),
         "plugin.toml: [[dependencies]] #1: id 'trevn' is reserved for the loader", 8},
        {"dependency id not a string", manifest_text({}, "[[dependencies]]\nid = 1\n"),
         "plugin.toml: [[dependencies]] #1: id must be a string", 8},
        {"dependency version not a range",
         manifest_text({}, "[[dependencies]]\nid = \"a\"\nversion = \"^x\"\n"),
         "plugin.toml: [[dependencies]] #1: version '^x' is not a SemVer range", 9},
        {"dependency optional not a bool",
         manifest_text({}, "[[dependencies]]\nid = \"a\"\noptional = \"yes\"\n"),
         "plugin.toml: [[dependencies]] #1: optional must be true or false", 9},
        {"second dependency unknown key",
         manifest_text({},
                       "[[dependencies]]\nid = \"a\"\n[[dependencies]]\nid = \"b\"\n"
                       "optinal = true\n"),
         "plugin.toml: [[dependencies]] #2: unknown key 'optinal' (did you mean 'optional'?)", 11},
        {"conflicts not an array", manifest_text({}, "conflicts = \"x\"\n"),
         "plugin.toml: conflicts must be an array of tables ([[conflicts]])", 7},
        {"conflict has no optional",
         manifest_text({}, "[[conflicts]]\nid = \"a\"\noptional = true\n"),
         "plugin.toml: [[conflicts]] #1: unknown key 'optional'", 9},
        {"conflict with itself", manifest_text({}, "[[conflicts]]\nid = \"my-plugin\"\n"),
         "plugin.toml: [[conflicts]] #1: a plugin cannot conflict with itself", 8},

        {"modules empty", manifest_text({}, "modules = []\n"),
         "plugin.toml: modules must be a non-empty array of tables ([[modules]])", 7},
        {"module without affects_gameplay",
         manifest_text({}, "[[modules]]\nid = \"fast\"\nname = \"Fast\"\n"),
         "plugin.toml: [[modules]] #1: missing 'affects_gameplay'", 7},
        {"module unknown key",
         manifest_text({},
                       "[[modules]]\nid = \"fast\"\nname = \"Fast\"\naffects_gameplay = true\n"
                       "defualt = false\n"),
         "plugin.toml: [[modules]] #1: unknown key 'defualt' (did you mean 'default'?)", 11},
        {"module group not a string",
         manifest_text({},
                       "[[modules]]\nid = \"fast\"\nname = \"Fast\"\naffects_gameplay = true\n"
                       "group = 1\n"),
         "plugin.toml: [[modules]] #1: group must be a string", 11},
        {"module default not a bool",
         manifest_text({},
                       "[[modules]]\nid = \"fast\"\nname = \"Fast\"\naffects_gameplay = true\n"
                       "default = \"no\"\n"),
         "plugin.toml: [[modules]] #1: default must be true or false", 11},
        {"module id rule",
         manifest_text({}, "[[modules]]\nid = \"1a\"\nname = \"Fast\"\naffects_gameplay = true\n"),
         "plugin.toml: [[modules]] #1: id '1a' must match [a-z][a-z0-9_]* (max 32 characters)", 8},
        {"module empty name",
         manifest_text({}, "[[modules]]\nid = \"fast\"\nname = \"\"\naffects_gameplay = true\n"),
         "plugin.toml: [[modules]] #1: name must not be empty", 9},
        {"module declared twice",
         manifest_text({},
                       "[[modules]]\nid = \"fast\"\nname = \"A\"\naffects_gameplay = true\n"
                       "[[modules]]\nid = \"fast\"\nname = \"B\"\naffects_gameplay = true\n"),
         "plugin.toml: [[modules]] #2: module 'fast' is declared twice", 12},
        {"module opts in without gameplay",
         manifest_text({},
                       "[[modules]]\nid = \"fast\"\nname = \"Fast\"\naffects_gameplay = false\n"
                       "allow_multiplayer = \"opt-in\"\n"),
         "plugin.toml: [[modules]] #1: a module with affects_gameplay = false is never suspended; "
         "remove its opt-in",
         11},
        {"module opts in twice without gameplay",
         manifest_text({},
                       "[[modules]]\nid = \"fast\"\nname = \"Fast\"\naffects_gameplay = false\n"
                       "allow_multiplayer = \"opt-in\"\nallow_ironman = \"opt-in\"\n"),
         "plugin.toml: [[modules]] #1: a module with affects_gameplay = false is never suspended; "
         "remove its opt-in",
         12},
    };
    for (const RefusalCase& c : cases) {
        // Names the case in a failure, as all cases share the checks below.
        SCOPED_TRACE(c.what);
        const trevn::ManifestResult result = parse(c.text);
        // A refusal must leave no manifest at all, not a partly filled one.
        EXPECT_FALSE(result.manifest.has_value());
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.line, c.line);
    }
}

// The middle of the message is left open; only the "plugin.toml: " prefix and the line at the end
// are fixed. The line is thus given twice, in `line` and in the text. The broken entry is the
// first line of the tail, hence 7.
TEST(Manifest, SyntaxErrorNamesItsLine) {
    const trevn::ManifestResult result = parse(manifest_text({}, "x = = 1\n"));
    EXPECT_FALSE(result.manifest.has_value());
    EXPECT_EQ(result.line, 7u);
    EXPECT_TRUE(result.error.starts_with("plugin.toml: ")) << result.error;
    EXPECT_TRUE(result.error.ends_with(" (line 7)")) << result.error;
}

// Tests both sides of the module limit: m0 to m31 are accepted, and adding m32 refuses the whole
// manifest rather than dropping the extra module.
TEST(Manifest, AcceptsThirtyTwoModulesNotThirtyThree) {
    const trevn::ManifestResult accepted = parse(manifest_text({}, modules_text(32)));
    // ASSERT, not EXPECT, because the next line reads through the optional, which is undefined
    // when it is empty.
    ASSERT_TRUE(accepted.manifest.has_value()) << accepted.error;
    EXPECT_EQ(accepted.manifest->modules.size(), 32u);

    const trevn::ManifestResult refused = parse(manifest_text({}, modules_text(33)));
    EXPECT_FALSE(refused.manifest.has_value());
    EXPECT_EQ(refused.error, "plugin.toml: more than 32 [[modules]]");
}

// Parses just the six base lines, so each optional field must come back with its default.
TEST(Manifest, SmallestManifestTakesDefaults) {
    // Both start at 9 rather than 0, so the checks for 0 below prove that parse_manifest writes
    // these outputs even when the manifest has neither key.
    std::uint32_t symbols_line = 9;
    std::uint32_t settings_line = 9;
    const trevn::ManifestResult result =
        trevn::parse_manifest(manifest_text(), L"C:\\p", symbols_line, settings_line);
    ASSERT_TRUE(result.manifest.has_value()) << result.error;
    EXPECT_EQ(result.error, "");
    // On success the error is empty and the line is 0.
    EXPECT_EQ(result.line, 0u);
    EXPECT_EQ(symbols_line, 0u);
    EXPECT_EQ(settings_line, 0u);
    const trevn::Manifest& m = *result.manifest;
    EXPECT_EQ(m.id, "my-plugin");
    EXPECT_EQ(m.name, "My Plugin");
    EXPECT_EQ(m.version.to_string(), "1.2.3");
    EXPECT_EQ(m.api, 2);
    EXPECT_EQ(m.entry, "my_plugin.dll");
    // A manifest without a phase key gets the main phase.
    EXPECT_EQ(m.phase, trevn::kPhaseMain);
    // Without a trevn key there is no range at all, unlike a dependency without a version, which
    // gets the range "*".
    EXPECT_FALSE(m.trevn.has_value());
    EXPECT_TRUE(m.symbols.empty());
    EXPECT_TRUE(m.settings.empty());
    // A missing key counts the same as false: 0 means no opt-in, and "opt-in" is stored as 1.
    EXPECT_EQ(m.allow_ironman, 0u);
    EXPECT_EQ(m.allow_multiplayer, 0u);
    EXPECT_TRUE(m.authors.empty());
    EXPECT_TRUE(m.load_after.empty());
    EXPECT_TRUE(m.dependencies.empty());
    EXPECT_TRUE(m.conflicts.empty());
    EXPECT_TRUE(m.modules.empty());
    // The folder does not come from the text: it is the path passed to parse_manifest, handed back
    // in the manifest.
    EXPECT_EQ(m.folder, std::filesystem::path(L"C:\\p"));
}

TEST(Manifest, ReadsEveryField) {
    // The plain keys have to come before the first [[...]] header, because in TOML a key after a
    // header belongs to that table. Inserting a line among the first six of these shifts the lines
    // expected for symbols (11) and settings (12).
    const std::string tail =
        "authors = [\"Ann\", \"Bo\"]\n"        // 7
        "description = \"Does things\"\n"      // 8
        "trevn = \">=1.2, <2\"\n"              // 9
        "phase = \"early\"\n"                  // 10
        "symbols = \"data/symbols.toml\"\n"    // 11
        "settings = \"settings.toml\"\n"       // 12
        "allow_ironman = \"opt-in\"\n"         // 13
        "allow_multiplayer = false\n"          // 14
        "load_after = [\"zed\", \"alpha\"]\n"  // 15
        "issues = \"https://example.org/issues\"\n"
        "repository = \"http://example.org\"\n"
        "[[dependencies]]\n"
        "id = \"trevn-game\"\n"
        "[[dependencies]]\n"
        "id = \"other\"\n"
        "version = \"^2\"\n"
        "optional = true\n"
        "[[conflicts]]\n"
        "id = \"rival\"\n"
        "version = \"<3\"\n"
        "[[modules]]\n"
        "id = \"fast_path\"\n"
        "name = \"Fast path\"\n"
        "description = \"Quicker\"\n"
        "group = \"speed\"\n"
        "affects_gameplay = true\n"
        "allow_multiplayer = \"opt-in\"\n"
        "default = false\n";
    std::uint32_t symbols_line = 0;
    std::uint32_t settings_line = 0;
    const trevn::ManifestResult result = trevn::parse_manifest(
        manifest_text({{"affects_gameplay", "affects_gameplay = true"}}, tail), L"C:\\p",
        symbols_line, settings_line);
    ASSERT_TRUE(result.manifest.has_value()) << result.error;
    const trevn::Manifest& m = *result.manifest;
    // The lines of the symbols and settings keys are handed out separately from the manifest. A
    // caller that finds one of the named files missing can then still point at the key.
    EXPECT_EQ(symbols_line, 11u);
    EXPECT_EQ(settings_line, 12u);
    EXPECT_EQ(m.authors, (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(m.description, "Does things");
    ASSERT_TRUE(m.trevn.has_value());
    // The range keeps its text as written, beside whatever it was parsed into.
    EXPECT_EQ(m.trevn->text, ">=1.2, <2");
    EXPECT_EQ(m.phase, trevn::kPhaseEarly);
    EXPECT_EQ(m.symbols, "data/symbols.toml");
    EXPECT_EQ(m.settings, "settings.toml");
    EXPECT_TRUE(m.affects_gameplay);
    EXPECT_EQ(m.allow_ironman, 1u);
    EXPECT_EQ(m.allow_multiplayer, 0u);
    // The order of the file is kept, not sorted: "zed" stays before "alpha".
    EXPECT_EQ(m.load_after, (std::vector<std::string>{"zed", "alpha"}));
    EXPECT_EQ(m.issues, "https://example.org/issues");
    EXPECT_EQ(m.repository, "http://example.org");

    // ASSERT on the size first, since indexing past the end of the vector would be undefined. The
    // same goes for conflicts and modules below.
    ASSERT_EQ(m.dependencies.size(), 2u);
    EXPECT_EQ(m.dependencies[0].id, "trevn-game");
    // A dependency without a version key gets the range "*".
    EXPECT_EQ(m.dependencies[0].version.text, "*");
    EXPECT_FALSE(m.dependencies[0].optional);
    // A dependency written in the manifest comes back with implied unset.
    EXPECT_FALSE(m.dependencies[0].implied);
    EXPECT_EQ(m.dependencies[1].id, "other");
    EXPECT_EQ(m.dependencies[1].version.text, "^2");
    EXPECT_TRUE(m.dependencies[1].optional);

    ASSERT_EQ(m.conflicts.size(), 1u);
    EXPECT_EQ(m.conflicts[0].id, "rival");
    EXPECT_EQ(m.conflicts[0].version.text, "<3");

    ASSERT_EQ(m.modules.size(), 1u);
    // Refers into `result`, which must outlive it.
    const trevn::ModuleDecl& module = m.modules[0];
    EXPECT_EQ(module.id, "fast_path");
    EXPECT_EQ(module.name, "Fast path");
    EXPECT_EQ(module.description, "Quicker");
    EXPECT_EQ(module.group, "speed");
    EXPECT_TRUE(module.affects_gameplay);
    EXPECT_EQ(module.allow_ironman, 0u);
    EXPECT_EQ(module.allow_multiplayer, 1u);
    // Read from the key `default`; leaving the key out gives true, as the next test checks.
    EXPECT_FALSE(module.default_on);
}

// The module says allow_ironman = false with affects_gameplay = false, and that is accepted. Only
// "opt-in" is refused on a module that does not affect gameplay.
TEST(Manifest, ModuleDefaultsAndGameplayOfModules) {
    const trevn::ManifestResult result =
        parse(manifest_text({},
                            "[[modules]]\nid = \"a\"\nname = \"A\"\naffects_gameplay = false\n"
                            "allow_ironman = false\n"));
    ASSERT_TRUE(result.manifest.has_value()) << result.error;
    EXPECT_TRUE(result.manifest->modules[0].default_on);
    EXPECT_EQ(result.manifest->modules[0].description, "");
    EXPECT_FALSE(result.manifest->any_affects_gameplay());

    // A copy, since `result` is const. Only the module's flag is changed, so the true below can
    // come from nowhere but the module.
    trevn::Manifest gameplay_module = *result.manifest;
    gameplay_module.modules[0].affects_gameplay = true;
    EXPECT_TRUE(gameplay_module.any_affects_gameplay());
}

// One key with one value. Only acceptance is compared; messages are compared in
// RefusesWithMessageAndLine.
struct RuleCase {
    const char* key;
    const char* value;  // as written in TOML
    bool accepted;
};

// The value rules of single keys, each checked through a whole manifest.
TEST(Manifest, ValueRules) {
    // Backslashes pass through two layers of escaping. The C++ text "\"bin\\\\plugin.dll\"" is
    // "bin\\plugin.dll" in TOML, which is the value bin\plugin.dll. Extensions and URL schemes are
    // matched in lower case only, and a bare ".dll" or ".toml" counts as a file name. symbols may
    // name a subfolder with either slash, but empty, "." and ".." parts, a leading slash and a
    // drive letter are refused, while entry allows no folder at all.
    const RuleCase cases[] = {
        {"entry", "\"plugin.dll\"", true},
        {"entry", "\".dll\"", true},
        {"entry", "\"plugin.DLL\"", false},
        {"entry", "\"bin/plugin.dll\"", false},
        {"entry", "\"bin\\\\plugin.dll\"", false},
        {"entry", "\"c:plugin.dll\"", false},
        {"entry", "\"plugin.dll.txt\"", false},
        {"entry", "\"dll\"", false},
        {"symbols", "\"symbols.toml\"", true},
        {"symbols", "\"data/symbols.toml\"", true},
        {"symbols", "\"data\\\\symbols.toml\"", true},
        {"symbols", "\"../symbols.toml\"", false},
        {"symbols", "\"./symbols.toml\"", false},
        {"symbols", "\"/symbols.toml\"", false},
        {"symbols", "\"\\\\symbols.toml\"", false},
        {"symbols", "\"data//symbols.toml\"", false},
        {"symbols", "\"data/\"", false},
        {"symbols", "\"symbols.TOML\"", false},
        {"symbols", "\"c:symbols.toml\"", false},
        {"symbols", "\".toml\"", true},
        {"symbols", "\"\"", false},
        {"issues", "\"https://x\"", true},
        {"issues", "\"http://anything-without-blanks\"", true},
        {"issues", "\"https://\"", false},
        {"issues", "\"https://a b\"", false},
        {"issues", "\"https://a\\tb\"", false},
        {"issues", "\"HTTPS://x\"", false},
        {"issues", "\"ftp://x\"", false},
        {"allow_ironman", "false", true},
        {"allow_ironman", "\"opt-in\"", true},
        {"allow_ironman", "true", false},
        {"allow_ironman", "\"Opt-in\"", false},
        {"phase", "\"main\"", true},
        {"phase", "\"Early\"", false},
        {"authors", "[]", true},
        {"load_after", "[\"not an id at all\"]", true},
        {"dependencies", "[]", true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        const std::string line = std::string(c.key) + " = " + c.value;
        const std::string text = c.key == std::string("entry") ? manifest_text({{"entry", line}})
                                                               : manifest_text({}, line + "\n");
        const trevn::ManifestResult result = parse(text);
        // A case that was expected to pass prints the parser's message, which tells which rule
        // refused it.
        EXPECT_EQ(result.manifest.has_value(), c.accepted) << result.error;
    }
}

// Calls is_plugin_id directly. A device name is refused only when it is the whole id: "com1"
// fails, while "com10", "coma" and "console" pass. The same holds for the reserved "trevn" against
// "trevnx" and "trevn-game". A hyphen may not come first or last, though "a--b" is fine. The
// longest id is 64 characters.
TEST(Manifest, PluginIdRule) {
    const struct {
        std::string id;
        bool accepted;
    } cases[] = {
        {"con", false},       {"prn", false},    {"aux", false},
        {"nul", false},       {"com1", false},   {"lpt9", false},
        {"com0", false},      {"-x", false},     {"x-", false},
        {"", false},          {"A", false},      {"a_b", false},
        {"a.b", false},       {"trevn", false},  {std::string(65, 'a'), false},
        {"com10", true},      {"console", true}, {"a--b", true},
        {"7", true},          {"coma", true},    {std::string(64, 'a'), true},
        {"trevn-game", true}, {"trevnx", true},
    };
    for (const auto& c : cases) {
        // The quotes make the empty id visible in a failure.
        EXPECT_EQ(trevn::is_plugin_id(c.id), c.accepted) << "'" << c.id << "'";
    }
}

// Module ids differ from plugin ids: an underscore is allowed and a hyphen is not, the first
// character must be a letter, and 32 characters is the limit. So "a_1" is a module id but "a_b" is
// no plugin id, and "a-b" is the other way round.
TEST(Manifest, ModuleIdRule) {
    const struct {
        std::string id;
        bool accepted;
    } cases[] = {
        {"a", true},    {"a_1", true}, {std::string(32, 'a'), true},  {"1a", false},
        {"_a", false},  {"A", false},  {std::string(33, 'a'), false}, {"", false},
        {"a-b", false}, {"aB", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trevn::is_module_id(c.id), c.accepted) << "'" << c.id << "'";
    }
}

// The plugin affects no gameplay and has two modules: one without a description that affects
// gameplay and opts in, and one with its own description that does neither. The pair shows which
// fields of the plugin made from a module come from the module and which from its owner.
TEST(Manifest, ModuleKeyAndModuleAsPlugin) {
    const trevn::ManifestResult result = parse(
        manifest_text({{"affects_gameplay", "affects_gameplay = false"}},
                      "description = \"Plugin text\"\n"
                      "[[dependencies]]\nid = \"base\"\n"
                      "[[modules]]\nid = \"fast_path\"\nname = \"Fast\"\naffects_gameplay = true\n"
                      "allow_ironman = \"opt-in\"\n"
                      "[[modules]]\nid = \"quiet\"\nname = \"Quiet\"\ndescription = \"Own text\"\n"
                      "affects_gameplay = false\n"));
    ASSERT_TRUE(result.manifest.has_value()) << result.error;
    const trevn::Manifest& plugin = *result.manifest;
    // The key is the plugin id, a dot and the module id. Neither kind of id may contain a dot, so
    // a key splits in only one way.
    EXPECT_EQ(trevn::module_key(plugin, plugin.modules[0]), "my-plugin.fast_path");

    const trevn::Manifest fast = trevn::module_as_plugin(plugin, plugin.modules[0]);
    // The id is the module key. Its dot means is_plugin_id would refuse it, so it cannot equal the
    // id of a plugin read from a manifest.
    EXPECT_EQ(fast.id, "my-plugin.fast_path");
    EXPECT_EQ(fast.name, "My Plugin: Fast");
    // A module without a description falls back to the plugin's.
    EXPECT_EQ(fast.description, "Plugin text");
    // Taken from the module: the plugin's own flag is false.
    EXPECT_TRUE(fast.affects_gameplay);
    EXPECT_EQ(fast.allow_ironman, 1u);
    // The list of modules is emptied, so the result cannot be split into modules again. Entry,
    // folder and dependencies are kept from the plugin.
    EXPECT_TRUE(fast.modules.empty());
    EXPECT_EQ(fast.entry, plugin.entry);
    EXPECT_EQ(fast.folder, plugin.folder);
    ASSERT_EQ(fast.dependencies.size(), 1u);
    EXPECT_EQ(fast.dependencies[0].id, "base");

    const trevn::Manifest quiet = trevn::module_as_plugin(plugin, plugin.modules[1]);
    // The module's own description wins over the plugin's "Plugin text".
    EXPECT_EQ(quiet.description, "Own text");
    EXPECT_FALSE(quiet.affects_gameplay);
}

}  // namespace
