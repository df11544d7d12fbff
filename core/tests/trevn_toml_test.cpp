/*
 * Checks how the settings in trevn.toml are read: most tests write a text into a temporary folder,
 * pass its path to read_trevn_toml and compare the returned TrevnToml. Three outcomes are kept
 * apart. A missing file gives defaults and an empty error, a tolerated odd value falls back
 * quietly, and a real problem fills error and leaves the settings at their defaults. error_line
 * holds the line of a problem in the text and 0 when the file as a whole could not be read. The
 * last test needs no file: it fills the lists by hand and asks module_on for the outcome.
 */
#include "core/formats/trevn_toml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/tests/temp_folder.h"

namespace {

using trevn::LogLevelSetting;
using trevn::TrevnToml;
using Texts = std::vector<std::string>;

// The result is built before folder goes out of scope, so the file still exists while it is read.
TrevnToml read_text(const std::string& text) {
    trevn::test::TempFolder folder;
    return trevn::read_trevn_toml(folder.write("trevn.toml", text));
}

// Leaves error and error_line to the caller, because the same defaults are expected after a
// missing file and after a failed read.
void expect_defaults(const TrevnToml& toml) {
    EXPECT_TRUE(toml.enabled);
    EXPECT_TRUE(toml.disabled_plugins.empty());
    EXPECT_EQ(toml.log_level, LogLevelSetting::info);
    EXPECT_FALSE(toml.profile);
    EXPECT_TRUE(toml.allow_ironman.empty());
    EXPECT_TRUE(toml.allow_multiplayer.empty());
    EXPECT_TRUE(toml.enabled_modules.empty());
    EXPECT_TRUE(toml.disabled_modules.empty());
}

TEST(TrevnToml, MissingFileGivesDefaultsWithoutError) {
    trevn::test::TempFolder folder;
    const TrevnToml toml = trevn::read_trevn_toml(folder / "trevn.toml");
    expect_defaults(toml);
    EXPECT_EQ(toml.error, "");
    EXPECT_EQ(toml.error_line, 0u);
}

TEST(TrevnToml, ReadsEveryKey) {
    // The text opens with a UTF-8 byte order mark, which has to be skipped for the parse to
    // succeed. Keys match by exact spelling, so Enabled and disabled-plugins are ignored whatever
    // their type. The last disabled_plugins belongs to the table [other], so its 5 neither
    // replaces the list nor counts as an error.
    const TrevnToml toml = read_text(
        "\xEF\xBB\xBF# the player's choices\n"
        "enabled = false\n"
        "disabled_plugins = [\"trevn-map\", 'trevn-map', \"\"]\n"
        "log_level = \"warning\"\n"
        "profile = true\n"
        "allow_ironman = [\"a\", \"b.c\"]\n"
        "allow_multiplayer = [\"d\"]\n"
        "enabled_modules = [\"p.on\"]\n"
        "disabled_modules = [\"p.off\"]\n"
        "Enabled = \"ignored\"\n"
        "disabled-plugins = 3\n"
        "[other]\n"
        "disabled_plugins = 5\n");
    EXPECT_EQ(toml.error, "");
    EXPECT_FALSE(toml.enabled);
    // Lists are kept as written: the duplicate and the empty string both stay, in file order.
    EXPECT_EQ(toml.disabled_plugins, (Texts{"trevn-map", "trevn-map", ""}));
    EXPECT_EQ(toml.log_level, LogLevelSetting::warning);
    EXPECT_TRUE(toml.profile);
    EXPECT_EQ(toml.allow_ironman, (Texts{"a", "b.c"}));
    EXPECT_EQ(toml.allow_multiplayer, (Texts{"d"}));
    EXPECT_EQ(toml.enabled_modules, (Texts{"p.on"}));
    EXPECT_EQ(toml.disabled_modules, (Texts{"p.off"}));
}

// Unlike enabled and the lists, log_level and profile cannot fail by their value: one that does
// not fit gives the default and no error.
TEST(TrevnToml, LenientValues) {
    struct Case {
        const char* text;
        LogLevelSetting level;
        bool profile;
    };
    // Level names match in exact case, so "WARNING" ends as info. For profile a non-zero integer
    // counts as true, even -7, while 0.5 and the string "true" are not converted and leave it
    // false.
    const Case cases[] = {
        {"", LogLevelSetting::info, false},
        {"log_level = \"debug\"", LogLevelSetting::debug, false},
        {"log_level = \"error\"", LogLevelSetting::error, false},
        {"log_level = \"info\"", LogLevelSetting::info, false},
        {"log_level = \"WARNING\"", LogLevelSetting::info, false},
        {"log_level = \"verbose\"", LogLevelSetting::info, false},
        {"log_level = 2", LogLevelSetting::info, false},
        {"profile = 1", LogLevelSetting::info, true},
        {"profile = -7", LogLevelSetting::info, true},
        {"profile = 0", LogLevelSetting::info, false},
        {"profile = 0.5", LogLevelSetting::info, false},
        {"profile = \"true\"", LogLevelSetting::info, false},
        {"profile = false", LogLevelSetting::info, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TrevnToml toml = read_text(c.text);
        EXPECT_EQ(toml.error, "");
        EXPECT_EQ(toml.log_level, c.level);
        EXPECT_EQ(toml.profile, c.profile);
    }
}

// The first problem wins, with its line, and everything read before it is dropped.
TEST(TrevnToml, FirstProblemWithItsLine) {
    struct Case {
        const char* text;
        const char* error;  // empty: only the line is checked (the parser's wording)
        uint32_t line;
    };
    const Case cases[] = {
        {"log_level = \"debug\"\nenabled = \"no\"\n", "enabled is not true or false", 2},
        {"enabled = 1\ndisabled_plugins = \"x\"\n", "enabled is not true or false", 1},
        {"disabled_plugins = \"trevn-map\"\n", "disabled_plugins is not a list of strings", 1},
        {"enabled = false\nallow_ironman = [\n  \"a\",\n  5,\n]\n",
         "allow_ironman has a value that is not a string", 4},
        {"allow_multiplayer = {a = 1}\n", "allow_multiplayer is not a list of strings", 1},
        {"enabled_modules = [[\"p.m\"]]\n", "enabled_modules has a value that is not a string", 1},
        {"\n\ndisabled_modules = 3\n", "disabled_modules is not a list of strings", 3},
        // The lists are read in a fixed order, not in file order.
        {"disabled_modules = 1\ndisabled_plugins = 2\n",
         "disabled_plugins is not a list of strings", 2},
        {"profile = true\nenabled = false\nenabled = true\n", "", 3},
        {"enabled = true\nnot toml\n", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TrevnToml toml = read_text(c.text);
        if (*c.error != '\0') {
            EXPECT_EQ(toml.error, c.error);
        } else {
            EXPECT_NE(toml.error, "");
        }
        EXPECT_EQ(toml.error_line, c.line);
        expect_defaults(toml);
    }
}

TEST(TrevnToml, FileThatCannotBeOpenedIsAnError) {
    trevn::test::TempFolder folder;
    // A folder with the file's name exists but cannot be opened as a file, which Windows reports
    // as error 5, access denied.
    std::filesystem::create_directories(folder / "trevn.toml");
    const TrevnToml toml = trevn::read_trevn_toml(folder / "trevn.toml");
    EXPECT_EQ(toml.error, "File could not be opened for reading (error 5)");
    EXPECT_EQ(toml.error_line, 0u);
}

// Only "not found" is a missing file: a trevn.toml that is there but cannot be read, or whose
// existence cannot be told, loads nothing, where the defaults would load every plugin the
// player turned off.
TEST(TrevnToml, AFileThatIsThereButUnreadableIsNotMissing) {
    trevn::test::TempFolder folder;
    const auto held = folder.write("trevn.toml", "disabled_plugins = [\"trevn-map\"]\n");
    // Share mode 0 makes every other attempt to open the file fail with error 32, a sharing
    // violation, until this handle is closed.
    const HANDLE exclusive = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    // Declared after folder and so destroyed before it: the file is released before the folder's
    // own destructor runs. The assertion above keeps an invalid handle from getting here.
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{exclusive};
    // Windows allows no '<' in a name, so the second path fails with error 123 instead of "not
    // found".
    const struct {
        std::filesystem::path path;
        std::string error;
    } cases[] = {
        {held, "File could not be opened for reading (error 32)"},
        {folder / "a<b" / "trevn.toml", "File could not be opened for reading (error 123)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const TrevnToml toml = trevn::read_trevn_toml(c.path);
        EXPECT_EQ(toml.error, c.error);
        EXPECT_EQ(toml.error_line, 0u);
    }
    // A missing parent folder still counts as a missing file, not as an error.
    EXPECT_EQ(trevn::read_trevn_toml(folder / "none" / "trevn.toml").error, "");
}

TEST(TrevnToml, SizeLimit) {
    trevn::test::TempFolder folder;
    // Ends in '#' so that the padding is one long comment and the text stays valid TOML at any
    // length.
    const std::string key = "enabled = false\n#";
    // 16777216 is 16 * 1024 * 1024 bytes; the 17 bytes of key leave 16777199 blanks, which lands
    // exactly on the limit.
    std::string text = key + std::string(16777216 - key.size(), ' ');
    const auto path = folder.write("trevn.toml", text);
    const TrevnToml at_limit = trevn::read_trevn_toml(path);
    EXPECT_EQ(at_limit.error, "");
    EXPECT_FALSE(at_limit.enabled);

    text += ' ';
    folder.write("trevn.toml", text);
    const TrevnToml over = trevn::read_trevn_toml(path);
    EXPECT_EQ(over.error, trevn::utf8_from_wide(path.wstring()) + " is larger than 16 MB");
    EXPECT_EQ(over.error_line, 0u);
    // The default, although the text says false: nothing is taken from a file that is too large.
    EXPECT_TRUE(over.enabled);
}

TEST(TrevnToml, ModuleOn) {
    TrevnToml toml;
    toml.enabled_modules = {"p.both", "p.on"};
    toml.disabled_modules = {"p.off", "p.both"};
    struct Case {
        const char* key;
        bool default_on;
        bool on;
    };
    // The disabled list wins over the enabled one, and both win over the default: p.both is off
    // although its default is on. A key in neither list keeps its default, and so does P.on, since
    // keys match by exact case.
    const Case cases[] = {
        {"p.both", true, false}, {"p.on", false, true},     {"p.off", true, false},
        {"p.other", true, true}, {"p.other", false, false}, {"P.on", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(toml.module_on(c.key, c.default_on), c.on);
    }
}

}  // namespace
