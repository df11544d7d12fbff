/*
 * Feeds small TOML texts to parse_settings_schema and compares the declarations that come back, or
 * the error and its line. One text holds a setting of each type, another a retired setting, and a
 * table of refused texts pins the exact messages. retired_value_text is tested on values built by
 * hand, while check_settings_for_manifest gets schemas that have already parsed, paired with small
 * manifests. Line numbers are part of the expected results, so adding or removing a line inside a
 * text shifts them.
 */
#include "core/formats/settings_schema.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/formats/manifest.h"

namespace {

using trevn::SettingType;

// Seven settings in an order that is not the byte order of their names, so file order shows.
constexpr const char* kOverlayLike = R"(# settings of an overlay
[setting.panel_key]
type = "key"
default = "Ctrl+Shift+F12"
label = "Panel key"
restart = false

[setting.scale]
type = "float"
default = 1
min = 0.5
max = 3
step = 0.25
label = "Scale"
group = "Look"

[setting.font_size]
type = "int"
default = 14
min = 8
max = 32
label = "Font size"
advanced = true

[setting.language]
type = "enum"
default = "b"
values = [{ name = "a" }, { name = "b", label = "B" }]
label = "Language"

[setting.notices]
type = "bool"
default = true
label = "Notices"
affects_gameplay = false
description = ""

[setting.title]
type = "string"
default = "Trevn \u00e9"
label = "Title"
module = "panel"

[setting.release_check]
type = "bool"
default = false
label = "Check for releases"
)";

// Goes through the settings of kOverlayLike and checks in each what its type or its optional keys
// make special. The count is asserted first because the loop and the checks after it index the
// list directly.
TEST(SettingsSchema, ReadsSettingsInFileOrder) {
    const trevn::SettingsSchema schema = trevn::parse_settings_schema(kOverlayLike);
    ASSERT_TRUE(schema.ok) << schema.error;
    const char* names[] = {"panel_key", "scale", "font_size",    "language",
                           "notices",   "title", "release_check"};
    ASSERT_EQ(schema.settings.size(), 7u);
    for (std::uint32_t i = 0; i < 7; ++i) {
        // The index a setting carries equals its position in the file, so a sorted list would fail
        // here: font_size would come first instead of panel_key.
        EXPECT_EQ(schema.settings[i].index, i);
        EXPECT_EQ(schema.settings[i].name, names[i]);
    }
    const trevn::SettingDecl& key = schema.settings[0];
    EXPECT_EQ(key.line, 2u);
    EXPECT_EQ(key.type, SettingType::Key);
    // A key binding is stored as one number in integer, so the modifiers and F12 are compared in a
    // single value and not as text.
    EXPECT_EQ(key.default_value.integer, 0x37B);
    EXPECT_FALSE(key.restart);

    const trevn::SettingDecl& scale = schema.settings[1];
    // The text says default = 1, which TOML reads as an integer. A float setting accepts it and
    // stores 1.0 in number, and max = 3 becomes 3.0 in the same way.
    EXPECT_EQ(scale.default_value.number, 1.0);
    EXPECT_EQ(scale.min->number, 0.5);
    EXPECT_EQ(scale.max->number, 3.0);
    EXPECT_EQ(scale.step->number, 0.25);
    EXPECT_EQ(scale.group, "Look");
    // The scale table sets none of restart, advanced and affects_gameplay. A missing restart means
    // true, a missing advanced means false, and a missing affects_gameplay stays without a value
    // so that unset can be told from false.
    EXPECT_TRUE(scale.restart);
    EXPECT_FALSE(scale.advanced);
    EXPECT_FALSE(scale.affects_gameplay.has_value());

    EXPECT_TRUE(schema.settings[2].advanced);
    EXPECT_EQ(schema.settings[2].default_value.integer, 14);

    const trevn::SettingDecl& language = schema.settings[3];
    ASSERT_EQ(language.values.size(), 2u);
    EXPECT_EQ(language.values[0].name, "a");
    // Option a has no label, so its name stands in. Option b has one, and keeps name and label
    // apart.
    EXPECT_EQ(language.values[0].label, "a");
    EXPECT_EQ(language.values[1].label, "B");
    // An enum default is stored as the position of the option in values: "b" is the second of two,
    // hence 1.
    EXPECT_EQ(language.default_value.integer, 1);

    // An explicit false gives an optional that holds false, unlike the empty optional of scale.
    // The same table has an empty description, which is accepted although an empty label or module
    // is refused.
    EXPECT_EQ(schema.settings[4].affects_gameplay, std::optional<bool>(false));
    EXPECT_EQ(schema.settings[5].default_value.text, "Trevn \xC3\xA9");
    EXPECT_EQ(schema.settings[5].module, "panel");
    // The module key has a line of its own, apart from the line of the header, so that a wrong
    // module name can be reported where it is written.
    EXPECT_EQ(schema.settings[5].module_line, 42u);
    EXPECT_TRUE(schema.retired.empty());
}

// A retired setting lists the old values by what they meant. The text mixes value types on
// purpose, because each value must keep the type it was written with.
TEST(SettingsSchema, ReadsRetiredSettings) {
    const trevn::SettingsSchema schema = trevn::parse_settings_schema(R"(
[retired.old_mode]
module = "m"
off = [false, 0]
on = [true, "0", 2.5]
ironman = ["strict"]

[setting.kept]
type = "bool"
default = true
label = "Kept"
)");
    ASSERT_TRUE(schema.ok) << schema.error;
    ASSERT_EQ(schema.retired.size(), 1u);
    const trevn::RetiredSetting& retired = schema.retired[0];
    EXPECT_EQ(retired.name, "old_mode");
    EXPECT_EQ(retired.module, "m");
    EXPECT_EQ(retired.line, 2u);
    EXPECT_EQ(retired.module_line, 3u);
    ASSERT_EQ(retired.off.size(), 2u);
    // The kind separates values that look alike: the 0 in off is an Integer, while the "0" in on
    // is a String.
    EXPECT_EQ(retired.off[1].kind, trevn::RetiredValue::Integer);
    ASSERT_EQ(retired.on.size(), 3u);
    EXPECT_EQ(retired.on[1].kind, trevn::RetiredValue::String);
    EXPECT_EQ(retired.on[2].number, 2.5);
    ASSERT_EQ(retired.ironman.size(), 1u);
    EXPECT_EQ(retired.ironman[0].text, "strict");
    // A list that the table leaves out is empty after parsing. Writing an empty list in the file
    // is an error, as the on = [] row below shows.
    EXPECT_TRUE(retired.multiplayer.empty());
}

TEST(SettingsSchema, FilesWithoutDeclarations) {
    // An empty text and one with just comments both parse: a plugin that declares nothing is not a
    // failure, and both lists come back empty.
    for (const char* text : {"", "# only a comment\n\n# and another\n"}) {
        const trevn::SettingsSchema schema = trevn::parse_settings_schema(text);
        EXPECT_TRUE(schema.ok) << schema.error;
        EXPECT_TRUE(schema.settings.empty());
        EXPECT_TRUE(schema.retired.empty());
    }
}

// Builds a setting table: header on line 1, then the body's lines.
std::string setting(const std::string& body) {
    return "[setting.s]\n" + body;
}

TEST(SettingsSchema, RefusesBadFilesWithMessageAndLine) {
    // One refused text with the message and line it must give. An empty error marks the syntax
    // error row, whose wording comes from the TOML library and is not compared in full.
    struct Case {
        std::string text;
        std::string error;  // after "settings.toml: "
        std::uint32_t line;
    };
    // The two names sit on either side of the length limit: 65 letters are refused in the table,
    // and 64 are accepted in the check after the loop.
    const std::string name64(64, 'a');
    const std::string name65(65, 'a');
    const std::string ok_bool = "type = \"bool\"\ndefault = true\nlabel = \"L\"\n";
    const Case cases[] = {
        // top level
        {"other = 1\n", "unknown key 'other'", 1},
        {"setting = 5\n", "setting must be a table of [setting.<name>] tables", 1},
        {"\nretired = \"x\"\n", "retired must be a table of [retired.<name>] tables", 2},
        // names
        {"[setting.Window]\n" + ok_bool,
         "setting Window: the name must match [a-z][a-z0-9_]* (max 64 characters)", 1},
        {"[setting." + name65 + "]\n" + ok_bool,
         "setting " + name65 + ": the name must match [a-z][a-z0-9_]* (max 64 characters)", 1},
        {"[setting.\"1x\"]\n" + ok_bool,
         "setting 1x: the name must match [a-z][a-z0-9_]* (max 64 characters)", 1},
        {"[setting]\ns = 3\n", "setting s: must be a table", 2},
        // keys and type
        {setting("label = \"L\"\ncolour = 1\n"), "setting s: unknown key 'colour'", 3},
        {setting("label = \"L\"\n"),
         "setting s: missing 'type' (bool, int, float, enum, string or key)", 1},
        {setting("type = 5\n"), "setting s: type must be a string", 2},
        {setting("type = \"\"\n"), "setting s: type must not be empty", 2},
        {setting("type = \"Bool\"\n"),
         "setting s: type must be bool, int, float, enum, string or key, not \"Bool\"", 2},
        {setting("type = \"int\"\nlabel = \"L\"\n"), "setting s: missing 'default'", 1},
        {setting("type = \"int\"\ndefault = 1\n"), "setting s: missing 'label'", 1},
        {setting("type = \"int\"\ndefault = 1\nlabel = \"\"\n"),
         "setting s: label must not be empty", 4},
        {setting("type = \"int\"\ndefault = 1.0\nlabel = \"L\"\n"),
         "setting s: default must be an integer", 3},
        {setting("type = \"float\"\ndefault = nan\nlabel = \"L\"\n"),
         "setting s: default must be a finite number", 3},
        {setting("type = \"key\"\ndefault = \"Ctrl\"\nlabel = \"L\"\n"),
         "setting s: default: \"Ctrl\" is not a key binding such as \"Ctrl+Shift+F12\"", 3},
        // limits
        {setting("type = \"int\"\nlabel = \"L\"\nmin = 1\nmax = 10\ndefault = 0\n"),
         "setting s: default: 0 is below the minimum 1", 6},
        {setting("type = \"int\"\nlabel = \"L\"\ndefault = 7\nmin = 10\nmax = 5\n"),
         "setting s: max 5 is below min 10", 6},
        {setting("type = \"float\"\nlabel = \"L\"\ndefault = 2.0\nmax = 1\n"),
         "setting s: default: 2.0 is above the maximum 1.0", 4},
        {setting("type = \"int\"\nlabel = \"L\"\ndefault = 1\nstep = 0\n"),
         "setting s: step must be greater than 0", 5},
        {setting("type = \"float\"\nlabel = \"L\"\ndefault = 1\nstep = -0.5\n"),
         "setting s: step must be greater than 0", 5},
        {setting(ok_bool + "min = false\n"),
         "setting s: min applies only to int and float settings", 5},
        {setting("type = \"int\"\nlabel = \"L\"\ndefault = 1\nmax = \"9\"\n"),
         "setting s: max must be an integer", 5},
        // other keys
        {setting(ok_bool + "description = 1\n"), "setting s: description must be a string", 5},
        {setting(ok_bool + "restart = \"no\"\n"), "setting s: restart must be true or false", 5},
        {setting(ok_bool + "affects_gameplay = 1\n"),
         "setting s: affects_gameplay must be true or false", 5},
        {setting(ok_bool + "module = \"\"\n"), "setting s: module must not be empty", 5},
        // enum options
        {setting(ok_bool + "values = [{ name = \"a\" }]\n"),
         "setting s: values apply only to enum settings", 5},
        {setting("type = \"enum\"\ndefault = \"a\"\nlabel = \"L\"\n"),
         "setting s: an enum setting needs 'values'", 1},
        {setting("type = \"enum\"\ndefault = \"a\"\nlabel = \"L\"\nvalues = []\n"),
         "setting s: values must be a non-empty array such as [{ name = \"off\", label = \"Off\" "
         "}]",
         5},
        {setting(
             "type = \"enum\"\ndefault = \"a\"\nlabel = \"L\"\nvalues = [\n  { name = \"a\" },\n  "
             "\"b\",\n]\n"),
         "setting s: each of values must be a table such as { name = \"off\", label = \"Off\" }",
         7},
        {setting(
             "type = \"enum\"\ndefault = \"a\"\nlabel = \"L\"\nvalues = [\n  { name = \"a\" },\n  "
             "{ name = \"a\", label = \"A\" },\n]\n"),
         "setting s: values: 'a' is declared twice", 7},
        {setting("type = \"enum\"\ndefault = \"a\"\nlabel = \"L\"\nvalues = [\n  { label = \"A\" "
                 "},\n]\n"),
         "setting s: values: an option without 'name'", 6},
        {setting("type = \"enum\"\ndefault = \"a\"\nlabel = \"L\"\nvalues = [\n  { name = \"A\" "
                 "},\n]\n"),
         "setting s: values: name 'A' must match [a-z][a-z0-9_]* (max 64 characters)", 6},
        {setting("type = \"enum\"\ndefault = \"a\"\nlabel = \"L\"\nvalues = [{ name = 1 }]\n"),
         "setting s: values.name must be a string", 5},
        {setting("type = \"enum\"\ndefault = \"a\"\nlabel = \"L\"\nvalues = [{ name = \"a\", label "
                 "= \"\" "
                 "}]\n"),
         "setting s: values.label must not be empty", 5},
        {setting("type = \"enum\"\ndefault = \"a\"\nlabel = \"L\"\nvalues = [{ name = \"a\", x = 1 "
                 "}]\n"),
         "setting s: values: unknown key 'x'", 5},
        {setting("type = \"enum\"\nlabel = \"L\"\nvalues = [{ name = \"a\" }, { name = \"b\" }]\n"
                 "default = \"c\"\n"),
         "setting s: default: \"c\" is not one of a, b", 5},
        // retired settings
        {"[retired.Old]\nmodule = \"m\"\n",
         "retired Old: the name must match [a-z][a-z0-9_]* (max 64 characters)", 1},
        {"[retired.s]\nmodule = \"m\"\n\n" + setting(ok_bool),
         "retired s: a setting of this name is declared; a retired setting is one the plugin no "
         "longer has",
         1},
        {"[retired]\nold = 1\n", "retired old: must be a table", 2},
        {"[retired.old]\nmodule = \"m\"\nwhen = 1\n", "retired old: unknown key 'when'", 3},
        {"[retired.old]\noff = [false]\n",
         "retired old: missing 'module' (the [[modules]] id whose switch replaces the setting)", 1},
        {"[retired.old]\nmodule = 3\n", "retired old: module must be a string", 2},
        {"[retired.old]\nmodule = \"m\"\non = []\n",
         "retired old: on must be a non-empty array of the values that meant it, such as [\"on\", "
         "true]",
         3},
        {"[retired.old]\nmodule = \"m\"\noff = 0\n",
         "retired old: off must be a non-empty array of the values that meant it, such as "
         "[\"off\", "
         "false]",
         3},
        {"[retired.old]\nmodule = \"m\"\nmultiplayer = [\n  true,\n  [1],\n]\n",
         "retired old: each of multiplayer must be a bool, an integer, a number or a string", 5},
        {"[retired.old]\nmodule = \"m\"\noff = [false, 0]\non = [true, 1.0, 0.0]\n",
         "retired old: a value cannot be in both off and on: 0", 1},
        // syntax
        {"\n\n\n\n\n\nkey = = 1\n", "", 7},
    };
    // The checks in this loop are EXPECTs that print the text, so a row that fails does not hide
    // the results of the rows after it.
    for (const Case& c : cases) {
        const trevn::SettingsSchema schema = trevn::parse_settings_schema(c.text);
        EXPECT_FALSE(schema.ok) << c.text;
        // A refused file leaves both lists empty, even where a good declaration stands beside the
        // bad one, as with the retired s that is also a declared setting. Callers get no half-read
        // schema.
        EXPECT_TRUE(schema.settings.empty());
        EXPECT_TRUE(schema.retired.empty());
        EXPECT_EQ(schema.error_line, c.line) << c.text;
        if (c.error.empty()) {
            // A syntax error: the library's description with the line appended.
            EXPECT_EQ(schema.error.rfind("settings.toml: ", 0), 0u) << schema.error;
            EXPECT_NE(schema.error.find(" (line 7)"), std::string::npos) << schema.error;
        } else {
            EXPECT_EQ(schema.error, "settings.toml: " + c.error) << c.text;
        }
    }
    // 64 bytes is the longest name.
    EXPECT_TRUE(trevn::parse_settings_schema("[setting." + name64 + "]\n" + ok_bool).ok);
}

// The unknown key is reported on its own line before a missing type is noticed.
TEST(SettingsSchema, UnknownKeyComesBeforeMissingType) {
    const trevn::SettingsSchema schema =
        trevn::parse_settings_schema("[setting.s]\nlabel = \"L\"\n\nbogus = 1\n");
    EXPECT_EQ(schema.error, "settings.toml: setting s: unknown key 'bogus'");
    EXPECT_EQ(schema.error_line, 4u);
}

// Each list holds near matches of the other: false against 0, 0 against "0", and "x" against "X".
// None counts as the same value, so the file is accepted. Numbers do compare across types, which
// is why 0 in off and 0.0 in on are refused in the table above.
TEST(SettingsSchema, RetiredValuesEqualAcrossNumbersOnly) {
    const trevn::SettingsSchema schema = trevn::parse_settings_schema(
        "[retired.old]\nmodule = \"m\"\noff = [false, 0, \"x\"]\non = [true, \"0\", 1, \"X\"]\n");
    EXPECT_TRUE(schema.ok) << schema.error;
}

TEST(SettingsSchema, RetiredValueText) {
    using trevn::RetiredValue;
    struct Case {
        // The rows fill kind, integer, number and text in that order. A boolean uses integer as 1
        // or 0, and a float leaves integer at 0.
        RetiredValue value;
        const char* text;
    };
    const Case cases[] = {
        {{RetiredValue::Boolean, 1, 0.0, ""}, "true"},
        {{RetiredValue::Boolean, 0, 0.0, ""}, "false"},
        {{RetiredValue::Integer, -12, 0.0, ""}, "-12"},
        {{RetiredValue::Float, 0, 0.0, ""}, "0"},
        {{RetiredValue::Float, 0, 0.5, ""}, "0.5"},
        {{RetiredValue::Float, 0, 1e20, ""}, "1e+20"},
        {{RetiredValue::Float, 0, 0.0001, ""}, "0.0001"},
        {{RetiredValue::Float, 0, 0.00001, ""}, "1e-05"},
        {{RetiredValue::Float, 0, 123456789.0, ""}, "1.23457e+08"},
        {{RetiredValue::String, 0, 0.0, "a\"b"}, "\"a\"b\""},
    };
    for (const Case& c : cases) EXPECT_EQ(trevn::retired_value_text(c.value), c.text);
}

// Takes the modules by value and moves them in, so a row can build the list in place. An empty
// list stands for a plugin.toml without [[modules]].
trevn::Manifest manifest_with(std::vector<trevn::ModuleDecl> modules) {
    trevn::Manifest manifest;
    manifest.id = "p";
    manifest.modules = std::move(modules);
    return manifest;
}

// In these rows 0 means the module does not offer the mode, and 1 is enough to satisfy the check
// for "opt-in".
trevn::ModuleDecl module(const char* id, std::uint32_t ironman, std::uint32_t multiplayer) {
    trevn::ModuleDecl decl;
    decl.id = id;
    decl.allow_ironman = ironman;
    decl.allow_multiplayer = multiplayer;
    return decl;
}

// Parsing cannot know which modules exist, so that is a second step, run here on schemas that
// parsed. It covers settings and retired settings, and returns an empty text when there is no
// problem.
TEST(SettingsSchema, ChecksModulesAgainstTheManifest) {
    const std::string window =
        "[setting.window]\ntype = \"bool\"\ndefault = true\nlabel = \"W\"\nmodule = \"panel\"\n";
    const std::string retired_ironman = "[retired.old]\nmodule = \"panel\"\nironman = [true]\n";
    const std::string retired_mp = "[retired.old]\nmodule = \"panel\"\nmultiplayer = [1]\n";
    struct Case {
        std::string text;
        trevn::Manifest manifest;
        std::string problem;
        std::uint32_t line;
    };
    const Case cases[] = {
        {window, manifest_with({}),
         "settings.toml: setting window: module 'panel' is not declared in plugin.toml, which has "
         "no [[modules]]",
         5},
        {window, manifest_with({module("other", 0, 0)}),
         "settings.toml: setting window: module 'panel' is not declared in plugin.toml "
         "[[modules]]",
         5},
        {window, manifest_with({module("Panel", 0, 0)}),
         "settings.toml: setting window: module 'panel' is not declared in plugin.toml "
         "[[modules]]",
         5},
        {window, manifest_with({module("panel", 0, 0)}), "", 0},
        {"\n" + retired_ironman, manifest_with({}),
         "settings.toml: retired old: module 'panel' is not declared in plugin.toml, which has no "
         "[[modules]]",
         3},
        {"\n" + retired_ironman, manifest_with({module("panel", 0, 1)}),
         "settings.toml: retired old: ironman needs module 'panel' to offer allow_ironman = "
         "\"opt-in\" in plugin.toml",
         2},
        {retired_ironman, manifest_with({module("panel", 1, 0)}), "", 0},
        {retired_mp, manifest_with({module("panel", 1, 0)}),
         "settings.toml: retired old: multiplayer needs module 'panel' to offer allow_multiplayer "
         "= \"opt-in\" in plugin.toml",
         1},
        {retired_mp, manifest_with({module("panel", 0, 1)}), "", 0},
    };
    for (const Case& c : cases) {
        const trevn::SettingsSchema schema = trevn::parse_settings_schema(c.text);
        ASSERT_TRUE(schema.ok) << schema.error;
        // No row expects 99, so the comparison below proves that the call writes line, also when
        // it finds no problem and must set it to 0.
        std::uint32_t line = 99;
        EXPECT_EQ(trevn::check_settings_for_manifest(schema, c.manifest, line), c.problem);
        EXPECT_EQ(line, c.line) << c.problem;
    }
}

}  // namespace
