/*
 * Feeds TOML text to parse_symbols_toml and read_symbols_toml and pins down what they accept, the
 * text and line of refusals, and the SymbolsFile they produce. Many inputs are assembled by
 * two_builds or one_build around a body, often starting with kSite, so the expected line numbers
 * depend on how many lines those helpers emit. A refused text yields no file, only an error and a
 * line. An accepted one holds its symbols with an entry per build and the first listed build
 * already selected, and select_build then switches the current fields between those entries.
 */
#include "core/image/symbols_toml.h"

#include <gtest/gtest.h>

#include "core/base/text.h"
#include "core/tests/temp_folder.h"

namespace trevn {
namespace {

// Written to the TOML in lower case and expected back in upper case. A run of one letter will do
// because the parser checks only the form of a digest; comparing it with real bytes is the work of
// verify_symbols.
const std::string kDigest(64, 'a');
const std::string kDigestUpper(64, 'A');

// A file for builds a and b whose line 2 opens [symbol.f]; the body starts on line 3.
std::string two_builds(const std::string& body) {
    // The list form of the top key matters: it permits absent and build."<id>" tables, and it
    // makes errors about a symbol's entry say which build they concern, as in "symbol f: in build
    // a: ...".
    return "builds = [\"a\", \"b\"]\n[symbol.f]\n" + body;
}
std::string one_build(const std::string& body) {
    // Same line layout, but with the single build key: here such errors leave out "in build a: ",
    // and absent or per-build tables are refused.
    return "build = \"a\"\n[symbol.f]\n" + body;
}

const std::string kSite = "rva = 0x10\nmemory = \"code\"\nbytes = \"90 90 90 90\"\n";

struct Refusal {
    std::string text;
    std::string error;  // without the "symbols.toml: " in front
    // Counted from 1; 0 means that no line can be named, as for an empty text that lacks a build
    // key.
    std::uint32_t line;
};

// Cases that break two rules fix the order of the checks: memory = "exec" also lacks an address,
// yet the bad word is reported, and build.b.rva = 0 beside kSite is refused as already given, not
// as zero. Shared values are checked against the bytes of each build, so an entry that fits a's 4
// bytes is still refused for b, which declares 1. resume is resolved against the whole file: g is
// found even though its table follows f's.
TEST(ParseSymbolsToml, RefusesWithOneMessageAndItsLine) {
    const Refusal cases[] = {
        // The top level.
        {"foo = 1\nbuild = \"a\"", "unknown key 'foo'", 1},
        {"build = \"a\"\nbuilds = [\"a\"]", "give either 'build' or 'builds', not both", 2},
        {"", "missing 'build' (or 'builds')", 0},
        {"build = 1", "build must be a string", 1},
        {"build = \"\"", "build must not be empty", 1},
        {"\nbuilds = []", "builds must be a list of build ids such as [\"eu4-\xE2\x80\xA6\"]", 2},
        {"builds = \"a\"", "builds must be a list of build ids such as [\"eu4-\xE2\x80\xA6\"]", 1},
        {"builds = [\"a\", 1]", "builds[] must be a string", 1},
        {"builds = [\"a\", \"\"]", "builds[] must not be empty", 1},
        {"builds = [\"a\", \"b\", \"a\"]", "builds lists a twice", 1},
        {"build = \"a\"\nsymbol = 1", "symbol must be a table of [symbol.<name>] tables", 2},
        {"build = \"a\"\n[symbol.Foo]\n",
         "symbol Foo: the name must match [a-z][a-z0-9_]* (max 64 characters)", 2},
        {"build = \"a\"\n[symbol.9a]\n",
         "symbol 9a: the name must match [a-z][a-z0-9_]* (max 64 characters)", 2},
        {"build = \"a\"\n[symbol." + std::string(65, 'a') + "]\n",
         "symbol " + std::string(65, 'a') +
             ": the name must match [a-z][a-z0-9_]* (max 64 characters)",
         2},
        {"build = \"a\"\n[symbol]\nfoo = 1", "symbol foo: must be a table", 3},
        // A symbol's keys.
        {two_builds("rva = 0x10\nwhat = 2"), "symbol f: unknown key 'what'", 4},
        {two_builds("memory = \"exec\""),
         "symbol f: memory must be \"code\", \"read\" or \"write\", not \"exec\"", 3},
        {two_builds("memory = 1"), "symbol f: memory must be a string", 3},
        {two_builds("export = \"\""), "symbol f: export must not be empty", 3},
        {two_builds("type = \"\""), "symbol f: type must not be empty", 3},
        {two_builds("resume = 2"), "symbol f: resume must be a string", 3},
        {two_builds("note = 1"), "symbol f: note must be a string", 3},
        {two_builds("bytes = 1"), "symbol f: bytes must be a string", 3},
        {two_builds("sha256 = \"\""), "symbol f: sha256 must not be empty", 3},
        {two_builds("signature = \"int\""),
         "symbol f: signature \"int\" must look like \"<return type> (<parameters>)\"", 3},
        {two_builds("values = 1"), "symbol f: values must be a table", 3},
        {two_builds("build = 1"), "symbol f: build must be a table of build.\"<id>\" tables", 3},
        {two_builds("absent = []"),
         "symbol f: absent must be a list of build ids such as [\"eu4-\xE2\x80\xA6\"]", 3},
        {two_builds("absent = [\"a\", 1]"), "symbol f: absent[] must be a string", 3},
        {two_builds("absent = [\"\"]"), "symbol f: absent[] must not be empty", 3},
        {two_builds("absent = [\"a\", \"a\"]"), "symbol f: absent lists a twice", 3},
        {two_builds("rva = -1"), "symbol f: rva must be an integer from 0 to 0xFFFFFFFF", 3},
        {two_builds("rva = 0x100000000"), "symbol f: rva must be an integer from 0 to 0xFFFFFFFF",
         3},
        {two_builds("rva = \"16\""), "symbol f: rva must be an integer from 0 to 0xFFFFFFFF", 3},
        {two_builds("rva = 0"), "symbol f: rva must not be 0", 3},
        {two_builds("points_to = 1.5"),
         "symbol f: points_to must be an integer from 0 to 0xFFFFFFFF", 3},
        {two_builds("size = -1"), "symbol f: size must be an integer from 0 to 0xFFFFFFFF", 3},
        {two_builds("any = 1"), "symbol f: any must be a list of offsets", 3},
        // Byte patterns.
        {two_builds("bytes = \"\""), "symbol f: bytes must not be empty", 3},
        {two_builds("bytes = \" \\t \""), "symbol f: bytes must be pairs of hex digits or \"??\"",
         3},
        {two_builds("bytes = \"4 8 8\""), "symbol f: bytes must be pairs of hex digits or \"??\"",
         3},
        {two_builds("bytes = \"48 8?\""), "symbol f: bytes: '8?' is not a hex byte or \"??\"", 3},
        {two_builds("bytes = \"48 zz\""), "symbol f: bytes: 'zz' is not a hex byte or \"??\"", 3},
        {two_builds("bytes = \"?? ??\""),
         "symbol f: bytes must contain at least one byte that is not \"??\"", 3},
        {two_builds("bytes = \"" + std::string(65537 * 2, 'A') + "\""),
         "symbol f: bytes longer than 65536 bytes", 3},
        // absent and per-build tables.
        {one_build("absent = [\"a\"]"),
         "symbol f: absent needs the list of builds at the top: builds = [...]", 3},
        {two_builds("absent = [\"c\"]"), "symbol f: absent: builds does not list c", 3},
        {two_builds("absent = [\"b\", \"a\"]"),
         "symbol f: absent lists every build; remove the symbol instead", 3},
        {one_build(kSite + "build.a.rva = 5"),
         "symbol f: build.\"<id>\" tables need the list of builds at the top: builds = [...]", 6},
        {two_builds(kSite + "build.c.rva = 5"), "symbol f: build.\"c\": builds does not list c", 6},
        {two_builds("absent = [\"b\"]\n" + kSite + "build.b.rva = 5"),
         "symbol f: build.\"b\": absent lists b", 7},
        // One build's entry.
        {two_builds("memory = \"code\"\nbytes = \"90\"\nbuild.a = 5\nbuild.b.rva = 6"),
         "symbol f: in build a: build.\"a\" must be a table", 5},
        {two_builds("memory = \"code\"\nbytes = \"90\"\nbuild.a.rva = 5\nbuild.a.memory = "
                    "\"read\""),
         "symbol f: in build a: build.\"a\": unknown key 'memory' (a build gives rva, bytes, "
         "sha256, size, any or points_to)",
         6},
        {two_builds(kSite + "build.b.rva = 6"),
         "symbol f: in build b: build.\"b\": rva is already given for every build", 6},
        {two_builds(kSite + "build.b.rva = 0"),
         "symbol f: in build b: build.\"b\": rva is already given for every build", 6},
        {two_builds("memory = \"code\"\nbytes = \"90\"\nbuild.a.rva = 0\nbuild.b.rva = 6"),
         "symbol f: in build a: rva must not be 0", 5},
        {two_builds(kSite + "size = 4"), "symbol f: in build a: size and any go with sha256", 6},
        {two_builds(kSite + "any = [1]"), "symbol f: in build a: size and any go with sha256", 6},
        {two_builds(kSite + "sha256 = \"" + kDigest + "\"\nsize = 4"),
         "symbol f: in build a: bytes and sha256 exclude each other", 6},
        {two_builds("rva = 5\nmemory = \"code\"\nsha256 = \"" + kDigest + "\""),
         "symbol f: in build a: sha256 needs 'size': how many bytes it covers", 5},
        {two_builds("rva = 5\nmemory = \"code\"\nsha256 = \"" + kDigest + "\"\nsize = 0"),
         "symbol f: in build a: size must be 1 to 65536", 6},
        {two_builds("rva = 5\nmemory = \"code\"\nsha256 = \"" + kDigest + "\"\nsize = 65537"),
         "symbol f: in build a: size must be 1 to 65536", 6},
        {two_builds("rva = 5\nmemory = \"code\"\nsha256 = \"abc\"\nsize = 4"),
         "symbol f: in build a: sha256 must be 64 hex digits", 5},
        {two_builds("rva = 5\nmemory = \"code\"\nsha256 = \"" + std::string(63, 'a') +
                    "g\"\nsize = 4"),
         "symbol f: in build a: sha256 must be 64 hex digits", 5},
        {two_builds("rva = 5\nmemory = \"code\"\nsha256 = \"" + kDigest +
                    "\"\nsize = 16\nany = [3, 16]"),
         "symbol f: in build a: any: offsets must lie inside the 16 bytes", 7},
        {two_builds("rva = 5\nmemory = \"code\"\nsha256 = \"" + kDigest +
                    "\"\nsize = 16\nany = [\"x\"]"),
         "symbol f: in build a: any: offsets must lie inside the 16 bytes", 7},
        {two_builds("rva = 5\nmemory = \"code\"\nsha256 = \"" + kDigest +
                    "\"\nsize = 1\nany = [0]"),
         "symbol f: in build a: sha256 must cover at least one byte that any does not skip", 7},
        {two_builds("memory = \"code\"\nbytes = \"90\""),
         "symbol f: in build a: needs exactly one of 'rva' and 'export'", 2},
        {two_builds("rva = 5\nexport = \"X\"\nbytes = \"90\""),
         "symbol f: in build a: needs exactly one of 'rva' and 'export'", 2},
        {two_builds(kSite + "signature = \"int ()\"\ntype = \"int\""),
         "symbol f: in build a: declares more than one of 'signature' (function), 'points_to' "
         "(slot) and 'type' (data)",
         2},
        {two_builds("export = \"X\"\ntype = \"int\"\nbuild.b.points_to = 8"),
         "symbol f: in build b: declares more than one of 'signature' (function), 'points_to' "
         "(slot) and 'type' (data)",
         5},
        {two_builds(kSite + "build.a.points_to = 8"),
         "symbol f: in build b: is a site here and a slot in a; give points_to for every build "
         "or for none",
         2},
        {two_builds("memory = \"read\"\nbuild.a.rva = 5\nbuild.a.points_to = 8\nbuild.b.rva = "
                    "6\nbuild.b.bytes = \"90\""),
         "symbol f: in build b: is a site here and a slot in a; give points_to for every build "
         "or for none",
         6},
        {two_builds("rva = 5\nbytes = \"90\""),
         "symbol f: in build a: a symbol at an rva needs 'memory' (code, read or write)", 2},
        {one_build("rva = 5\nbytes = \"90\""),
         "symbol f: a symbol at an rva needs 'memory' (code, read or write)", 2},
        {two_builds("rva = 5\nmemory = \"code\""),
         "symbol f: in build a: a symbol at an rva needs 'bytes', 'sha256' or 'points_to' to be "
         "verified",
         2},
        {two_builds("export = \"X\"\nresume = \"g\""),
         "symbol f: in build a: resume needs 'bytes': the block it ends", 2},
        // Values.
        {two_builds(kSite + "values.Bad = { at = 0, size = 1 }"),
         "symbol f: in build a: value name 'Bad' must match [a-z][a-z0-9_]* (max 64 characters)",
         6},
        {two_builds(kSite + "values.v = 5"),
         "symbol f: in build a: values.v must be a table such as { at = 3, size = 4 }", 6},
        {two_builds(kSite + "[symbol.f.values.v]\nat = 0\nsize = 1\nwhat = 1"),
         "symbol f: in build a: values.v: unknown key 'what'", 9},
        {two_builds(kSite + "[symbol.f.values.v]\nsize = 1"),
         "symbol f: in build a: values.v: missing 'at'", 6},
        // Inside a value's own table only an unknown key names its line; the rest name the
        // value's.
        {two_builds(kSite + "[symbol.f.values.v]\nat = -1\nsize = 1"),
         "symbol f: in build a: values.v.at must be an integer from 0 to 0xFFFFFFFF", 6},
        {two_builds(kSite + "[symbol.f.values.v]\nat = 0\nsize = 3"),
         "symbol f: in build a: values.v.size must be 1, 2, 4 or 8", 6},
        {two_builds(kSite + "[symbol.f.values.v]\nat = 0\nsize = 1\nis = -1"),
         "symbol f: in build a: values.v.is must be a non-negative integer, or a string \"0x...\" "
         "for 2^63 or more",
         6},
        {two_builds(kSite + "[symbol.f.values.v]\nat = 8\nsize = 1"),
         "symbol f: in build a: values.v: bytes +0x8..0x9 lie outside the declared 4 bytes", 6},
        {two_builds(kSite + "values.v = { at = -1, size = 1 }"),
         "symbol f: in build a: values.v.at must be an integer from 0 to 0xFFFFFFFF", 6},
        {two_builds(kSite + "values.v = { at = 0, size = 3 }"),
         "symbol f: in build a: values.v.size must be 1, 2, 4 or 8", 6},
        {two_builds(kSite + "values.v = { at = 0, rip_relative = 0x100000000 }"),
         "symbol f: in build a: values.v.rip_relative must be an integer from 0 to 0xFFFFFFFF", 6},
        {two_builds(kSite + "values.v = { at = 0, size = 1, type = \"\" }"),
         "symbol f: in build a: values.v.type must not be empty", 6},
        {two_builds(kSite + "values.v = { at = 0, size = 1, is = -1 }"),
         "symbol f: in build a: values.v.is must be a non-negative integer, or a string \"0x...\" "
         "for 2^63 or more",
         6},
        {two_builds(kSite + "values.v = { at = 0, size = 1, is = \"0x\" }"),
         "symbol f: in build a: values.v.is must be a non-negative integer, or a string \"0x...\" "
         "of up to 16 hex digits",
         6},
        {two_builds(kSite + "values.v = { at = 0, size = 1, is = \"0x" + std::string(17, 'F') +
                    "\" }"),
         "symbol f: in build a: values.v.is must be a non-negative integer, or a string \"0x...\" "
         "of up to 16 hex digits",
         6},
        {two_builds(kSite + "values.v = { at = 0, size = 1, is = \"12\" }"),
         "symbol f: in build a: values.v.is must be a non-negative integer, or a string \"0x...\" "
         "of up to 16 hex digits",
         6},
        {two_builds(kSite + "values.v = { at = 0, size = 1, is = 1.5 }"),
         "symbol f: in build a: values.v.is must be a non-negative integer, or a string \"0x...\" "
         "of up to 16 hex digits",
         6},
        {two_builds(kSite + "values.v = { at = 0, size = 1, rip_relative = 4 }"),
         "symbol f: in build a: values.v: needs exactly one of 'size' and 'rip_relative'", 6},
        {two_builds(kSite + "values.v = { at = 0, rip_relative = 0 }"),
         "symbol f: in build a: values.v: needs exactly one of 'size' and 'rip_relative'", 6},
        {two_builds("export = \"X\"\nvalues.v = { at = 0, size = 1 }"),
         "symbol f: in build a: values.v: values are read from 'bytes', which the symbol does not "
         "declare",
         4},
        {two_builds(kSite + "values.v = { at = 2, size = 4 }"),
         "symbol f: in build a: values.v: bytes +0x2..0x6 lie outside the declared 4 bytes", 6},
        {two_builds("rva = 5\nmemory = \"code\"\nbytes = \"90 ?? 90 90\"\nvalues.v = { at = 0, "
                    "size = 2 }"),
         "symbol f: in build a: values.v: byte +0x1 is \"??\"; values must lie on fixed bytes", 6},
        {two_builds("rva = 5\nmemory = \"code\"\nsha256 = \"" + kDigest +
                    "\"\nsize = 8\nany = [2]\nvalues.v = { at = 0, size = 4 }"),
         "symbol f: in build a: values.v: byte +0x2 is \"??\"; values must lie on fixed bytes", 8},
        {two_builds("rva = 5\nmemory = \"code\"\nbytes = \"48 8B 05 11 22 33 44\"\nvalues.v = { "
                    "at = 3, rip_relative = 6 }"),
         "symbol f: in build a: values.v: rip_relative (the end of the instruction) must be at "
         "least at + 4",
         6},
        // A value that fits the first build's bytes but not the second's.
        {two_builds("memory = \"code\"\nbuild.a = { rva = 5, bytes = \"90 90 90 90\" }\nbuild.b "
                    "= { rva = 6, bytes = \"90\" }\nvalues.v = { at = 0, size = 4 }"),
         "symbol f: in build b: values.v: bytes +0x0..0x4 lie outside the declared 1 bytes", 6},
        // resume.
        {two_builds(kSite + "resume = \"f\""), "symbol f: resume names the symbol itself", 2},
        {two_builds(kSite + "resume = \"g\""), "symbol f: resume names 'g', which is not declared",
         2},
        {two_builds(kSite + "resume = \"g\"\n[symbol.g]\n" + kSite + "absent = [\"b\"]"),
         "symbol f: resume names 'g', which is absent in build b", 2},
    };
    // These expectations do not stop the test and print the input, so one failing row does not
    // hide the others.
    for (const Refusal& c : cases) {
        const SymbolsResult result = parse_symbols_toml(c.text);
        EXPECT_FALSE(result.file) << c.text;
        EXPECT_EQ(result.error, "symbols.toml: " + c.error) << c.text;
        EXPECT_EQ(result.line, c.line) << c.text;
    }
}

TEST(ParseSymbolsToml, FramesSyntaxErrorsWithTheirLine) {
    const SymbolsResult result = parse_symbols_toml("build = \"a\"\n\nbuilds = [\n");
    EXPECT_FALSE(result.file);
    EXPECT_EQ(result.line, 3u);
    EXPECT_EQ(result.error.rfind("symbols.toml: ", 0), 0u) << result.error;
    const std::string tail = " (line 3)";
    // With a shorter error the unsigned subtraction below would wrap and substr would throw, so
    // the test has to stop here.
    ASSERT_GT(result.error.size(), tail.size());
    EXPECT_EQ(result.error.substr(result.error.size() - tail.size()), tail) << result.error;
}

TEST(ParseSymbolsToml, AcceptsSignatureShapes) {
    struct Case {
        const char* signature;
        bool ok;
    };
    // Accepted is a return type followed by a parameter list whose closing parenthesis ends the
    // text, with blanks around the whole ignored. The return type may itself hold parentheses, as
    // in void (*)(int). Blanks alone are no return type, nothing may follow the list, and the
    // non-ASCII row is refused. Counting parentheses is not enough: "int (a))(" has two of each,
    // but its second closing one comes before the matching opening one.
    const Case cases[] = {
        {"bool (void* trigger, void* scope)", true},
        {"const char* ()", true},
        {"int(int)", true},
        {"  void (*)(int) (void (*cb)(int))  ", true},
        {"(int)", false},
        {"  (int)", false},
        {"int", false},
        {"int (a))(", false},
        {"int ((a)", false},
        {"int (a)) (", false},
        {"int (\xC3\xA9)", false},
        {"int (a) x", false},
    };
    for (const Case& c : cases) {
        const SymbolsResult result = parse_symbols_toml(
            one_build(kSite + "signature = \"" + std::string(c.signature) + "\""));
        EXPECT_EQ(result.file.has_value(), c.ok) << c.signature << ": " << result.error;
    }
}

TEST(ParseSymbolsToml, ReadsBytePatterns) {
    struct Case {
        std::string pattern;
        std::vector<std::uint8_t> bytes, mask;
    };
    // Blanks are dropped before digits are paired, so "4 8 8 b" is 48 8B, and "?\n?ff" is a
    // wildcard followed by FF. A wildcard is stored as byte 0 with mask 0, and the mask is what
    // sets it apart from a real 00. The doubled backslashes leave \t, \r and \n for TOML to turn
    // into characters.
    const Case cases[] = {
        {"48 8B 05 ?? ?? ?? ??", {0x48, 0x8B, 0x05, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"4 8 8 b", {0x48, 0x8B}, {0xFF, 0xFF}},
        {"\\t48\\r\\n8b??", {0x48, 0x8B, 0}, {0xFF, 0xFF, 0}},
        {"?\\n?ff", {0, 0xFF}, {0, 0xFF}},
    };
    for (const Case& c : cases) {
        const SymbolsResult result = parse_symbols_toml(
            one_build("rva = 5\nmemory = \"code\"\nbytes = \"" + c.pattern + "\""));
        ASSERT_TRUE(result.file) << c.pattern << ": " << result.error;
        EXPECT_EQ(result.file->symbols[0].bytes, c.bytes) << c.pattern;
        EXPECT_EQ(result.file->symbols[0].mask, c.mask) << c.pattern;
    }
    // Two digits per byte: 131072 characters give exactly 65536 bytes, the longest pattern
    // accepted. The refusal table holds the one that is a byte longer.
    const SymbolsResult longest = parse_symbols_toml(
        one_build("rva = 5\nmemory = \"code\"\nbytes = \"" + std::string(65536 * 2, 'a') + "\""));
    ASSERT_TRUE(longest.file) << longest.error;
    EXPECT_EQ(longest.file->symbols[0].bytes.size(), 65536u);
}

TEST(ParseSymbolsToml, ReadsSha256WithSkippedOffsets) {
    const SymbolsResult result = parse_symbols_toml(one_build(
        "rva = 5\nmemory = \"code\"\nsha256 = \"" + kDigest + "\"\nsize = 16\nany = [3, 4]"));
    ASSERT_TRUE(result.file) << result.error;
    const SymbolDecl& s = result.file->symbols[0];
    EXPECT_EQ(s.sha256, kDigestUpper);
    // A digest does not reveal the bytes it covers, so they stand as 16 zeros, while the mask has
    // 0 at the offsets in any and 0xFF elsewhere. Bytes and mask thus have the declared size here
    // too, and the real bytes arrive only through take_resolved_values after verification.
    EXPECT_EQ(s.bytes, std::vector<std::uint8_t>(16, 0));
    std::vector<std::uint8_t> mask(16, 0xFF);
    mask[3] = mask[4] = 0;
    EXPECT_EQ(s.mask, mask);
}

TEST(ParseSymbolsToml, ReadsValues) {
    // The values sit on the limits: target starts at 3 and its 4-byte displacement ends at 7, the
    // least rip_relative allowed, and big covers bytes 4 to 11, ending exactly with the 12
    // declared bytes.
    const SymbolsResult result = parse_symbols_toml(
        one_build("rva = 5\nmemory = \"code\"\nbytes = \"48 8B 05 11 22 33 44 55 66 77 88 99\"\n"
                  "values.target = { at = 3, rip_relative = 7, type = \"int*\" }\n"
                  "values.big = { at = 4, size = 8, is = \"0xffffffffffffffff\" }\n"
                  "values.small = { at = 0, size = 1, is = 72 }\n"));
    ASSERT_TRUE(result.file) << result.error;
    const std::vector<SymbolValue>& v = result.file->symbols[0].values;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].name, "target");
    EXPECT_EQ(v[0].at, 3u);
    // A size of 0 marks a rip_relative value; the TOML may give only one of the two.
    EXPECT_EQ(v[0].size, 0u);
    EXPECT_EQ(v[0].rip_relative, 7u);
    EXPECT_EQ(v[0].type, "int*");
    EXPECT_FALSE(v[0].is);
    EXPECT_EQ(v[1].name, "big");
    EXPECT_EQ(v[1].size, 8u);
    // Given as a string because a TOML integer is signed 64-bit and cannot hold 2^63 or more. The
    // declared bytes there are 22 33 44 and so on, so parsing does not compare them with is;
    // verify_symbols makes that comparison against the image.
    EXPECT_EQ(v[1].is, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(v[2].is, 72u);
}

TEST(ParseSymbolsToml, ReadsFilesWithoutSymbols) {
    // A file without symbols is valid with or without a [symbol] header. listed records which key
    // was used, not how many builds there are: the second text lists a single build and still gets
    // true, while a plain build key gets false although it too ends up as a one-element builds
    // list.
    for (const char* text : {"builds = [\"a\", \"b\"]", "builds = [\"a\"]\n[symbol]\n"}) {
        const SymbolsResult result = parse_symbols_toml(text);
        ASSERT_TRUE(result.file) << result.error;
        EXPECT_TRUE(result.file->symbols.empty());
        EXPECT_TRUE(result.file->listed);
        EXPECT_EQ(result.file->build, "a");
        EXPECT_EQ(result.file->builds_line, 1u);
    }
    const SymbolsResult single = parse_symbols_toml("\nbuild = \"eu4-x\"");
    ASSERT_TRUE(single.file);
    EXPECT_EQ(single.file->builds, std::vector<std::string>{"eu4-x"});
    EXPECT_FALSE(single.file->listed);
    EXPECT_EQ(single.file->builds_line, 2u);
}

TEST(ParseSymbolsToml, NumbersSymbolsInFileOrderAndDecidesTheirKind) {
    // The names are not in alphabetical order, so ids taken from a sorted table would fail here.
    // The kind follows from what is declared: signature makes a function, points_to a slot, type a
    // datum, and none of them a site, which is why the bare export counts as one. An empty note is
    // accepted, unlike an empty type or export.
    const SymbolsResult result = parse_symbols_toml(
        "build = \"a\"\n"
        "[symbol.zeta]\nrva = 1\nmemory = \"code\"\nbytes = \"90\"\nsignature = \"int ()\"\n"
        "[symbol.alpha]\nrva = 2\nmemory = \"read\"\npoints_to = 0x40\n"
        "[symbol.mid]\nrva = 3\nmemory = \"write\"\ntype = \"int\"\nnote = \"\"\n"
        "[symbol.exp]\nexport = \"Run\"\n");
    ASSERT_TRUE(result.file) << result.error;
    const auto& s = result.file->symbols;
    ASSERT_EQ(s.size(), 4u);
    const char* names[] = {"zeta", "alpha", "mid", "exp"};
    const SymbolKind kinds[] = {SymbolKind::function, SymbolKind::slot, SymbolKind::data,
                                SymbolKind::site};
    const std::uint32_t lines[] = {2, 7, 11, 16};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s[i].id, i);
        EXPECT_EQ(s[i].name, names[i]);
        EXPECT_EQ(s[i].kind, kinds[i]) << names[i];
        EXPECT_EQ(s[i].line, lines[i]) << names[i];
    }
    EXPECT_EQ(s[1].points_to, 0x40u);
    EXPECT_EQ(s[1].memory, MemoryKind::read);
    EXPECT_TRUE(s[2].bytes.empty());  // data at an rva needs no bytes
    EXPECT_EQ(s[3].export_name, "Run");
    // Parsing leaves an export without an address; verify_symbols finds it in the image's export
    // table.
    EXPECT_FALSE(s[3].rva);
}

TEST(ParseSymbolsToml, KeepsEveryBuildsEntryAndSelectsOne) {
    // memory stands once for all builds, while a and c bring their own address and their own
    // proof, bytes for a and a digest for c. The inline table and the [symbol.f.build.c] header
    // are two spellings of the same kind of entry.
    const SymbolsResult result = parse_symbols_toml(
        "builds = [\"a\", \"b\", \"c\"]\n"
        "[symbol.f]\n"
        "memory = \"code\"\n"
        "absent = [\"b\"]\n"
        "build.a = { rva = 0x10, bytes = \"90 91\" }\n"
        "[symbol.f.build.c]\n"
        "rva = 0x20\n"
        "sha256 = \"" +
        kDigest +
        "\"\n"
        "size = 2\n");
    ASSERT_TRUE(result.file) << result.error;
    // A copy, because select_build changes the file it is called on. f refers into file.symbols,
    // so the reads after each selection rely on select_build rewriting the declaration in place.
    SymbolsFile file = *result.file;
    SymbolDecl& f = file.symbols[0];
    // One entry per listed build, in list order; b gets its entry through absent alone.
    ASSERT_EQ(f.builds.size(), 3u);
    EXPECT_EQ(f.builds[0].build, "a");
    EXPECT_EQ(f.builds[0].line, 5u);
    EXPECT_EQ(f.builds[1].build, "b");
    EXPECT_TRUE(f.builds[1].absent);
    EXPECT_FALSE(f.builds[1].rva);
    EXPECT_EQ(f.builds[2].line, 6u);
    EXPECT_EQ(f.builds[2].sha256, kDigestUpper);

    // The first build is current after parsing.
    EXPECT_EQ(file.build, "a");
    EXPECT_EQ(f.rva, 0x10u);
    EXPECT_EQ(f.bytes, (std::vector<std::uint8_t>{0x90, 0x91}));
    EXPECT_EQ(f.build_line, 5u);
    EXPECT_FALSE(f.absent);

    // Build ids are case-sensitive, and a failed selection leaves the current build in place.
    EXPECT_FALSE(file.select_build("C"));
    EXPECT_EQ(file.build, "a");
    ASSERT_TRUE(file.select_build("c"));
    EXPECT_EQ(file.build, "c");
    EXPECT_EQ(f.rva, 0x20u);
    EXPECT_EQ(f.sha256, kDigestUpper);
    EXPECT_EQ(f.bytes, std::vector<std::uint8_t>(2, 0));
    EXPECT_EQ(f.build_line, 6u);
    // Going from c to b has to clear what c had filled in, otherwise its address and zero bytes
    // would linger on a symbol that is absent.
    ASSERT_TRUE(file.select_build("b"));
    EXPECT_TRUE(f.absent);
    EXPECT_FALSE(f.rva);
    EXPECT_TRUE(f.bytes.empty());
}

TEST(SymbolKindName, NamesEachKind) {
    EXPECT_STREQ(symbol_kind_name(SymbolKind::function), "function");
    EXPECT_STREQ(symbol_kind_name(SymbolKind::slot), "slot");
    EXPECT_STREQ(symbol_kind_name(SymbolKind::data), "data");
    EXPECT_STREQ(symbol_kind_name(SymbolKind::site), "site");
    // A value that names none of the kinds above falls back to "?", so there is still text to
    // print.
    EXPECT_STREQ(symbol_kind_name(static_cast<SymbolKind>(9)), "?");
}

TEST(ReadSymbolsToml, ReadsFilesUpTo16MiB) {
    test::TempFolder folder;
    // The content starts with the UTF-8 byte order mark, which is skipped. The literal is split
    // after it because a hex escape takes all hex digits that follow: in "\xBFbuild" the b would
    // become part of the escape.
    const auto good = folder.write(L"symbols.toml",
                                   "\xEF\xBB\xBF"
                                   "build = \"a\"\n");
    const SymbolsResult read = read_symbols_toml(good);
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_EQ(read.file->build, "a");

    const auto missing = folder / L"missing.toml";
    const SymbolsResult none = read_symbols_toml(missing);
    EXPECT_FALSE(none.file);
    EXPECT_EQ(none.error, "cannot read " + utf8_from_wide(missing.native()));
    EXPECT_EQ(none.line, 0u);

    // A comment fills the file to one byte past the limit.
    std::string big = "build = \"a\"\n#";
    // 16 * 1024 * 1024 + 1 bytes. The added characters extend the comment opened by #, so the
    // content stays valid TOML and only the size can cause the refusal.
    big.resize(16777217, 'x');
    const auto large = folder.write(L"large.toml", big);
    const SymbolsResult refused = read_symbols_toml(large);
    EXPECT_FALSE(refused.file);
    EXPECT_EQ(refused.error, utf8_from_wide(large.native()) + " is larger than 16 MB");
    EXPECT_EQ(refused.line, 0u);

    // Cutting one byte gives 16777216, which is still read; together with the refusal above this
    // fixes the limit as inclusive.
    big.resize(16777216);
    const SymbolsResult at_limit = read_symbols_toml(folder.write(L"limit.toml", big));
    EXPECT_TRUE(at_limit.file) << at_limit.error;
}

}  // namespace
}  // namespace trevn
