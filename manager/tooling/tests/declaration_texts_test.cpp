#include "manager/tooling/declaration_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "manager/tooling/tests/parsed_inputs.h"

namespace trevn::cli {
namespace {

using test::schema_of;
using test::symbols_of;

TEST(CommentText, CannotEndOrContinueItsComment) {
    struct Case {
        std::string text;
        CommentStyle style;
        bool trigraph_safe;
        std::string expected;
    };
    const Case cases[] = {
        {"a */ b", CommentStyle::block, false, "a * / b"},
        {"a */ b", CommentStyle::line, false, "a */ b"},
        {"**//", CommentStyle::block, false, "** //"},
        {"*/*/", CommentStyle::block, false, "* /* /"},
        {"ends\\", CommentStyle::line, false, "ends\\."},
        {"ends\\", CommentStyle::block, false, "ends\\"},
        {"a\nb\tc\r\x01\x1F", CommentStyle::line, false, "a b c   "},
        {"\x7F \xC3\xA9", CommentStyle::block, false, "\x7F \xC3\xA9"},
        {"?\?=", CommentStyle::block, false, "?\?="},
        {"?\?=", CommentStyle::block, true, "? ?="},
        {"?\??", CommentStyle::line, true, "? ? ?"},
        {"a?\?\??b", CommentStyle::line, true, "a? ? ? ?b"},
        {"?\?\\", CommentStyle::line, true, "? ?\\."},
        {"?*/?", CommentStyle::block, true, "?* /?"},
        {"", CommentStyle::line, true, ""},
    };
    for (const Case& c : cases) {
        const std::string out = c.trigraph_safe ? trigraph_safe_comment(c.text, c.style)
                                                : comment_text(c.text, c.style);
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(CStringLiteral, EscapesWhatCOrCppWouldReadOtherwise) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"\t", R"("\011")"},
        {"\xC3\xA9", R"("\303\251")"},
        {"?", R"("\?")"},
        {"?\?=", R"("\?\?=")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        // The escape keeps three digits, so the digit after it stays a character.
        {"\n1", R"("\0121")"},
        {std::string("\0"
                     "7",
                     2),
         R"("\0007")"},
        {"\x7F~ ", R"("\177~ ")"},
    };
    for (const Case& c : cases) EXPECT_EQ(c_string_literal(c.bytes), c.expected) << c.expected;
}

TEST(DoubleLiteral, ShortestTextThatReadsBackAsADouble) {
    struct Case {
        double value;
        std::string expected;
    };
    const Case cases[] = {
        {1, "1.0"},     {0.1, "0.1"}, {1e21, "1e+21"}, {-3, "-3.0"},
        {0.25, "0.25"}, {2.5, "2.5"}, {1e-7, "1e-07"}, {123456789012.0, "123456789012.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(double_literal(c.value), c.expected) << c.expected;
}

TEST(HexLiteral, CapitalDigitsWithoutLeadingZeros) {
    EXPECT_EQ(hex_literal(0), "0x0");
    EXPECT_EQ(hex_literal(0x37B), "0x37B");
    EXPECT_EQ(hex_literal(0xFFFFFFFFFFFFFFFFull), "0xFFFFFFFFFFFFFFFF");
}

TEST(CamelCase, DropsUnderscoresAndCapitalisesWhatFollows) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"key_speed", "KeySpeed"}, {"map_2d", "Map2d"}, {"_x", "X"},    {"a__b", "AB"},
        {"foo_", "Foo"},           {"a1b", "A1b"},      {"abc", "Abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(camel_case(c.name), c.expected) << c.name;
}

TEST(SplitSignature, FindsTheParameterListThatClosesTheText) {
    struct Case {
        std::string signature;
        std::string result;
        std::string parameters;
    };
    const Case cases[] = {
        {"int(void* self, int n)", "int", "void* self, int n"},
        {"  int (  a  )  ", "int", "a"},
        {"void ()", "void", ""},
        {"void (*)(int) (int (*cb)(int), char x[2])", "void (*)(int)", "int (*cb)(int), char x[2]"},
        {"int", "int", ""},
    };
    for (const Case& c : cases) {
        const auto [result, parameters] = split_signature(c.signature);
        EXPECT_EQ(result, c.result) << c.signature;
        EXPECT_EQ(parameters, c.parameters) << c.signature;
    }
}

SettingDecl setting(SettingType type, std::string name = "s") {
    SettingDecl decl;
    decl.type = type;
    decl.name = std::move(name);
    return decl;
}

SettingValue integer(std::int64_t value) {
    SettingValue v;
    v.integer = value;
    return v;
}

TEST(CppSettingLiteral, WritesAConstantOfTheSettingsType) {
    SettingDecl language = setting(SettingType::Enum, "language");
    language.values = {{"game", "Like the game"}, {"en", "English"}};
    SettingValue text;
    text.text = "say \"hi\"?";
    SettingValue number;
    number.number = 0.75;
    struct Case {
        SettingDecl decl;
        SettingValue value;
        std::string literal;
        std::string type;
    };
    const Case cases[] = {
        {setting(SettingType::Bool), integer(1), "true", "bool"},
        {setting(SettingType::Int), integer(std::numeric_limits<std::int64_t>::min()),
         "(-9223372036854775807 - 1)", "::std::int64_t"},
        {setting(SettingType::Int), integer(-9223372036854775807), "-9223372036854775807",
         "::std::int64_t"},
        {setting(SettingType::Float), number, "0.75", "double"},
        {language, integer(1), "language_value::en", "language_value"},
        {setting(SettingType::String), text, R"("say \"hi\"\?")", "::std::string"},
        {setting(SettingType::Key), integer(0x37B), "::trevn::Key{0x37B}", "::trevn::Key"},
        {setting(static_cast<SettingType>(9)), integer(1), "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cpp_setting_literal(c.decl, c.value), c.literal) << c.literal;
        EXPECT_EQ(cpp_setting_type(c.decl), c.type) << c.literal;
    }
}

TEST(SettingSummary, TypeDefaultLimitsWhenItAppliesAndLabel) {
    const SettingsSchema schema = schema_of(R"(
[setting.repeats]
type = "int"
default = 10
min = 1
max = 1000000
label = "Lines kept per message"
restart = false
[setting.at_most]
type = "int"
default = 0
max = 5
label = "L"
[setting.at_least]
type = "float"
default = 1
min = 0
label = "L"
[setting.language]
type = "enum"
default = "en"
values = [{ name = "game" }, { name = "en", label = "English" }]
label = "Language"
[setting.panel_key]
type = "key"
default = "Ctrl+Shift+F12"
label = "Panel key"
[setting.title]
type = "string"
default = "a\"b"
label = "Title"
)");
    const std::string expected[] = {
        "int, default 10, 1..1000000, applies at once: Lines kept per message",
        "int, default 0, ..5, applies at the next start: L",
        "float, default 1.0, 0.0.., applies at the next start: L",
        "enum, default \"en\", applies at the next start: Language",
        "key, default \"Ctrl+Shift+F12\", applies at the next start: Panel key",
        "string, default \"a\\\"b\", applies at the next start: Title",
    };
    ASSERT_EQ(schema.settings.size(), std::size(expected));
    for (std::size_t i = 0; i < schema.settings.size(); ++i) {
        EXPECT_EQ(setting_summary(schema.settings[i]), expected[i]);
    }
}

TEST(SymbolSummary, KindWhereAndTheBuildsWithoutIt) {
    struct Case {
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        {"build = \"x\"\n[symbol.f]\nrva = 0x1A2B\nmemory = \"code\"\nbytes = \"90\"\n"
         "signature = \"void ()\"\n",
         "function, rva 0x1A2B"},
        {"build = \"x\"\n[symbol.d]\nrva = 0x100\nmemory = \"write\"\ntype = \"int\"\n",
         "data, rva 0x100"},
        {"build = \"x\"\n[symbol.e]\nexport = \"Foo\"\n", "site, export Foo"},
        {"builds = [\"a\", \"b\", \"c\"]\n[symbol.s]\nmemory = \"code\"\nbytes = \"90\"\n"
         "absent = [\"b\"]\n[symbol.s.build.a]\nrva = 0x10\n[symbol.s.build.c]\nrva = 0x20\n",
         "site, rva 0x10 in a, 0x20 in c; absent in b: check that it is present before using it"},
        {"builds = [\"a\", \"b\", \"c\"]\n[symbol.s]\nmemory = \"code\"\nbytes = \"90\"\n"
         "[symbol.s.build.a]\nrva = 0x10\n[symbol.s.build.b]\nrva = 0xABC\n"
         "[symbol.s.build.c]\nrva = 0x20\n",
         "site, rva 0x10 in a, 0xABC in b, 0x20 in c"},
        {"builds = [\"a\", \"b\", \"c\"]\n[symbol.e]\nexport = \"Foo\"\nabsent = [\"a\", \"c\"]\n",
         "site, export Foo; absent in a, c: check that it is present before using it"},
    };
    for (const Case& c : cases) {
        const SymbolsFile file = symbols_of(c.file);
        ASSERT_EQ(file.symbols.size(), 1u) << c.file;
        EXPECT_EQ(symbol_summary(file.symbols[0]), c.expected);
    }
}

SymbolBuild entry(std::optional<std::uint32_t> rva, std::vector<std::uint8_t> bytes,
                  std::string sha256 = {}) {
    SymbolBuild b;
    b.rva = rva;
    b.bytes = std::move(bytes);
    b.sha256 = std::move(sha256);
    return b;
}

SymbolBuild absent_entry() {
    SymbolBuild b;
    b.absent = true;
    return b;
}

SymbolValue sized(std::uint32_t at, std::uint32_t size, std::optional<std::uint64_t> is = {}) {
    SymbolValue v;
    v.name = "v";
    v.at = at;
    v.size = size;
    v.is = is;
    return v;
}

SymbolValue rip(std::uint32_t at, std::uint32_t end) {
    SymbolValue v;
    v.name = "v";
    v.at = at;
    v.rip_relative = end;
    return v;
}

const std::string kDigest(64, 'A');

TEST(ValueInBuild, ReadsLittleEndianOrTakesIsForADigest) {
    const std::vector<std::uint8_t> counting = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::uint8_t> ones(8, 0xFF);
    // mov eax, [rip + disp32] at rva 0x1000: the displacement is bytes 2..5, the instruction
    // ends at 6.
    const std::vector<std::uint8_t> forward = {0x8B, 0x05, 0x10, 0x00, 0x00, 0x00};
    const std::vector<std::uint8_t> backward = {0x8B, 0x05, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* what;
        SymbolBuild build;
        SymbolValue value;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"two bytes", entry(0x1000, counting), sized(1, 2), 0x0302},
        {"last byte", entry(0x1000, counting), sized(7, 1), 0x08},
        {"eight bytes", entry(0x1000, ones), sized(0, 8), 0xFFFFFFFFFFFFFFFFull},
        {"four bytes zero-extended", entry(0x1000, ones), sized(4, 4), 0xFFFFFFFFull},
        {"digest with is", entry(0x1000, counting, kDigest), sized(0, 4, 42), 42},
        {"digest without is", entry(0x1000, counting, kDigest), sized(0, 4), std::nullopt},
        {"rip forward", entry(0x1000, forward), rip(2, 6), 0x1016},
        {"rip backward", entry(0x1000, backward), rip(2, 6), 0x1005},
        {"rip without rva", entry(std::nullopt, forward), rip(2, 6), std::nullopt},
        {"outside the bytes", entry(0x1000, counting), sized(6, 4), std::nullopt},
    };
    SymbolDecl symbol;
    symbol.name = "s";
    for (const Case& c : cases) {
        EXPECT_EQ(value_in_build(symbol, c.build, c.value), c.expected) << c.what;
    }
}

TEST(ValueInEveryBuild, OnlyAValueEveryPresentBuildAgreesOn) {
    const std::vector<std::uint8_t> one = {1, 0};
    const std::vector<std::uint8_t> two = {2, 0};
    struct Case {
        const char* what;
        std::vector<SymbolBuild> builds;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"agreeing builds", {entry(0x10, one), entry(0x20, one)}, 1},
        {"disagreeing builds", {entry(0x10, one), entry(0x20, two)}, std::nullopt},
        {"absent builds do not count", {entry(0x10, two), absent_entry()}, 2},
        {"absent everywhere", {absent_entry(), absent_entry()}, std::nullopt},
        {"one build cannot say", {entry(0x10, one, kDigest), entry(0x20, one)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SymbolDecl symbol;
        symbol.name = "s";
        symbol.builds = c.builds;
        EXPECT_EQ(value_in_every_build(symbol, sized(0, 2)), c.expected) << c.what;
    }

    // Without build entries the symbol's own fields stand for its one build.
    SymbolDecl own;
    own.rva = 0x10;
    own.bytes = two;
    EXPECT_EQ(value_in_every_build(own, sized(0, 2)), 2u);
    own.absent = true;
    EXPECT_EQ(value_in_every_build(own, sized(0, 2)), std::nullopt);
}

TEST(UnresolvedValueReason, ExportThenDigestThenBuilds) {
    struct Case {
        const char* what;
        std::string export_name;
        std::vector<SymbolBuild> builds;
        SymbolValue value;
        std::string expected;
    };
    const std::string exported = "an rva resolved when the game loads (export)";
    const std::string digest =
        "the digest does not hold it: give `is`, or read it when the game loads (symbol_value)";
    const std::string differs =
        "differs between the game builds: read it when the game loads (symbol_value)";
    const Case cases[] = {
        {"rip value of an export with a digest",
         "Foo",
         {entry(std::nullopt, {}, kDigest)},
         rip(0, 4),
         exported},
        {"sized value of an export with a digest",
         "Foo",
         {entry(std::nullopt, {}, kDigest)},
         sized(0, 4),
         digest},
        {"one build by digest",
         "",
         {entry(0x10, {}), absent_entry(), entry(0x20, {}, kDigest)},
         rip(0, 4),
         digest},
        {"digest, but is given", "", {entry(0x10, {}, kDigest)}, sized(0, 4, 7), differs},
        {"bytes everywhere", "", {entry(0x10, {}), entry(0x20, {})}, sized(0, 4), differs},
    };
    for (const Case& c : cases) {
        SymbolDecl symbol;
        symbol.export_name = c.export_name;
        symbol.builds = c.builds;
        EXPECT_EQ(unresolved_value_reason(symbol, c.value), c.expected) << c.what;
    }
}

TEST(Banners, NameTheVersionTheSourceAndTheBuilds) {
    const SymbolsFile two =
        symbols_of("builds = [\"eu4-1.37.5-steam-win64\", \"eu4-1.37.5.2-gog-win64\"]\n");
    EXPECT_EQ(symbols_banner(two, "symbols.toml"),
              "Generated by trevn gen 1.27.0 from symbols.toml (builds eu4-1.37.5-steam-win64, "
              "eu4-1.37.5.2-gog-win64). Do not edit.");
    const SymbolsFile one = symbols_of("build = \"eu4-1.37.5-steam-win64\"\n");
    EXPECT_EQ(symbols_banner(one, "src/*/symbols.toml"),
              "Generated by trevn gen 1.27.0 from src/* /symbols.toml (build "
              "eu4-1.37.5-steam-win64). Do not edit.");
    EXPECT_EQ(settings_banner("settings.toml"),
              "Generated by trevn gen 1.27.0 from settings.toml. Do not edit.");
    EXPECT_EQ(settings_banner("a?\?/b*/settings.toml"),
              "Generated by trevn gen 1.27.0 from a? ?/b* /settings.toml. Do not edit.");
}

TEST(CoreLookups, SettingTypeNamesBuildsTextAndFind) {
    const char* names[] = {"bool", "int", "float", "enum", "string", "key", "?"};
    for (std::uint32_t i = 0; i < std::size(names); ++i) {
        EXPECT_STREQ(setting_type_name(static_cast<SettingType>(i)), names[i]);
    }
    EXPECT_STREQ(setting_type_name(static_cast<SettingType>(0xFFFFFFFF)), "?");

    SymbolsFile file;
    EXPECT_EQ(file.builds_text(), "build ");
    file.builds = {"a"};
    EXPECT_EQ(file.builds_text(), "build a");
    file.builds = {"a", "b", "c"};
    EXPECT_EQ(file.builds_text(), "builds a, b, c");

    file.symbols.resize(3);
    file.symbols[0].name = "f";
    file.symbols[1].name = "g";
    file.symbols[2].name = "g";
    EXPECT_EQ(file.find("g"), &file.symbols[1]);
    EXPECT_EQ(file.find("f"), &file.symbols[0]);
    EXPECT_EQ(file.find("G"), nullptr);
    EXPECT_EQ(file.find(""), nullptr);
}

}  // namespace
}  // namespace trevn::cli
