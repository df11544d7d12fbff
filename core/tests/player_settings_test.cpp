/*
 * Tests how a plugin's settings.toml is read, written and rewritten against the plugin's schema.
 * Reading gives one optional value per declared setting plus notes for the player; writing emits
 * only what differs from the defaults; saving combines the two, carries retired values along and
 * refuses a file it cannot take apart. Values are matched to settings by position, so the tests
 * share one schema and use its positions 0 to 3. The last part runs this test program twice as
 * child processes to show that concurrent saves keep each other's values.
 */
#include "core/formats/player_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "core/tests/child_test.h"
#include "core/tests/temp_folder.h"

namespace {

using trevn::SettingValue;

// Stands at the top of a file that holds at least one current value. A file left with retired
// values only goes without it.
constexpr const char* kHeader =
    "# The player's values of this plugin's settings that differ from the defaults (settings.toml "
    "in\n"
    "# the plugin folder). Trevn rewrites this file when a value changes; edit it while the game "
    "is closed.\n";

// Introduces the retired lines that a save carries over; a blank line comes before it when current
// values precede it.
constexpr const char* kRetiredComment =
    "# Retired settings: the next start moves them into trevn.toml.\n";

// Index 0 panel_key, 1 repeats, 2 scale, 3 name; one retired setting with an off list.
trevn::SettingsSchema test_schema() {
    // The order of the setting tables fixes the positions used throughout, so a new setting
    // belongs after name. The retired setting lists a string and a boolean on each side, which
    // lets the tests match values by type as well as by content.
    trevn::SettingsSchema schema = trevn::parse_settings_schema(R"(
[setting.panel_key]
type = "key"
default = "Ctrl+Shift+F12"
label = "Panel key"

[setting.repeats]
type = "int"
default = 10
min = 1
label = "Repeats"

[setting.scale]
type = "float"
default = 1.5
label = "Scale"

[setting.name]
type = "string"
default = ""
label = "Name"

[retired.old_mode]
module = "m"
off = ["off", false]
on = ["on", true]
)");
    EXPECT_TRUE(schema.ok) << schema.error;
    return schema;
}

// The starting point for the saves: a list in schema order in which nothing differs, so a test
// changes just the entries it wants written.
std::vector<SettingValue> defaults(const trevn::SettingsSchema& schema) {
    std::vector<SettingValue> values;
    for (const trevn::SettingDecl& decl : schema.settings) values.push_back(decl.default_value);
    return values;
}

TEST(PlayerSettings, ABadLineCostsOnlyItsOwnValue) {
    const trevn::SettingsSchema schema = test_schema();
    const trevn::PlayerSettingValues read = trevn::parse_setting_values(schema,
                                                                        "repeats = 3\n"
                                                                        "panel_key = 5\n"
                                                                        "scale = 2\n"
                                                                        "old_mode = \"on\"\n"
                                                                        "name = \"x\"\n"
                                                                        "colour = \"red\"\n");
    ASSERT_EQ(read.values.size(), 4u);
    EXPECT_FALSE(read.values[0].has_value());
    EXPECT_EQ(read.values[1]->integer, 3);
    EXPECT_EQ(read.values[2]->number, 2.0);
    EXPECT_EQ(read.values[3]->text, "x");
    const std::vector<std::string> notes = {
        "line 2: panel_key must be a string; the default \"Ctrl+Shift+F12\" applies",
        "line 6: 'colour' is not a setting of this plugin; ignored",
    };
    EXPECT_EQ(read.notes, notes);
}

TEST(PlayerSettings, AValueThatFailsItsCheckKeepsTheDefault) {
    const trevn::PlayerSettingValues read =
        trevn::parse_setting_values(test_schema(), "# values\nrepeats = 0\nscale = \"big\"\n");
    EXPECT_FALSE(read.values[1].has_value());
    EXPECT_FALSE(read.values[2].has_value());
    const std::vector<std::string> notes = {
        "line 2: repeats: 0 is below the minimum 1; the default 10 applies",
        "line 3: scale must be a number; the default 1.5 applies",
    };
    EXPECT_EQ(read.notes, notes);
}

TEST(PlayerSettings, ASyntaxErrorIgnoresTheWholeFileWithOneNote) {
    const trevn::PlayerSettingValues read =
        trevn::parse_setting_values(test_schema(), "repeats = 3\nscale = = 2\n");
    EXPECT_EQ(read.values.size(), 4u);
    for (const auto& value : read.values) EXPECT_FALSE(value.has_value());
    ASSERT_EQ(read.notes.size(), 1u);
    // Only the line number and the ending are checked; the words between them come from the TOML
    // parser.
    EXPECT_EQ(read.notes[0].rfind("line 2: ", 0), 0u) << read.notes[0];
    const std::string tail = "; the file is ignored and every setting has its default";
    EXPECT_EQ(read.notes[0].substr(read.notes[0].size() - tail.size()), tail);
}

TEST(PlayerSettings, UnreadableFilesGiveDefaultsWithoutNotes) {
    const trevn::test::TempFolder folder;
    const trevn::SettingsSchema schema = test_schema();
    const auto missing = trevn::load_setting_values(schema, folder / L"missing.toml");
    EXPECT_EQ(missing.values.size(), 4u);
    EXPECT_TRUE(missing.notes.empty());

    std::string big = "repeats = 3\n";
    // One byte over 16 MB (16 * 1024 * 1024 = 16,777,216). The filler is one long comment, so the
    // text would be valid TOML and only its size keeps repeats = 3 from being read.
    big.resize(16777217, '#');
    const auto too_large = trevn::load_setting_values(schema, folder.write(L"big.toml", big));
    EXPECT_FALSE(too_large.values[1].has_value());
    EXPECT_TRUE(too_large.notes.empty());

    // The byte order mark is dropped before parsing; otherwise it would stand in front of the
    // first key.
    const auto with_bom =
        trevn::load_setting_values(schema, folder.write(L"bom.toml", "\xEF\xBB\xBFrepeats = 4\n"));
    EXPECT_EQ(with_bom.values[1]->integer, 4);
    EXPECT_TRUE(with_bom.notes.empty());
}

TEST(PlayerSettings, WritesOnlyValuesThatDifferFromTheDefaults) {
    const trevn::SettingsSchema schema = test_schema();
    std::vector<SettingValue> values = defaults(schema);
    // No differences give an empty text without even the header, which a save takes as a reason to
    // remove the file.
    EXPECT_EQ(trevn::write_setting_values(schema, values), "");

    // A key value holds the virtual-key code in its low byte, here 0x09 for Tab, and the modifiers
    // above it. The other two show that a whole float keeps its ".0", so it reads back as a float,
    // and that tabs and quotes are escaped. The unchanged repeats gets no line.
    values[0].integer = 0x509;
    values[2].number = 1.0;
    values[3].text = "tab\there \"q\"";
    const std::string expected = std::string(kHeader) +
                                 "panel_key = \"Shift+Alt+Tab\"\n"
                                 "scale = 1.0\n"
                                 "name = \"tab\\there \\\"q\\\"\"\n";
    EXPECT_EQ(std::string(kHeader).size(), 199u);
    EXPECT_EQ(trevn::write_setting_values(schema, values), expected);

    // A shorter list writes what it has.
    values.resize(1);
    EXPECT_EQ(trevn::write_setting_values(schema, values),
              std::string(kHeader) + "panel_key = \"Shift+Alt+Tab\"\n");
}

TEST(PlayerSettings, SaveWritesAndRemovesTheFile) {
    const trevn::test::TempFolder folder;
    const trevn::SettingsSchema schema = test_schema();
    // The folder data\p does not exist yet, so the first save has to create it.
    const std::filesystem::path path =
        trevn::plugin_data_folder(folder.path(), "p") / L"settings.toml";
    std::vector<SettingValue> values = defaults(schema);
    values[1].integer = 3;
    std::string error;
    ASSERT_TRUE(trevn::save_setting_value(schema, values, path, error)) << error;
    EXPECT_EQ(trevn::test::TempFolder::read(path), std::string(kHeader) + "repeats = 3\n");

    // A float written as an integer by hand is saved back as a float.
    folder.write(path.lexically_relative(folder.path()), "scale = 2\n");
    const trevn::PlayerSettingValues read = trevn::load_setting_values(schema, path);
    // Only values present in the file replace those in the list. The file now holds scale alone,
    // so repeats keeps the 3 set above, and the save writes both: this overload stores the list it
    // is given.
    for (std::size_t i = 0; i < read.values.size(); ++i) {
        if (read.values[i]) values[i] = *read.values[i];
    }
    ASSERT_TRUE(trevn::save_setting_value(schema, values, path, error)) << error;
    EXPECT_EQ(trevn::test::TempFolder::read(path),
              std::string(kHeader) + "repeats = 3\nscale = 2.0\n");

    // With every value back at its default and no retired value to keep, the file goes away
    // instead of staying behind empty.
    ASSERT_TRUE(trevn::save_setting_value(schema, defaults(schema), path, error)) << error;
    EXPECT_FALSE(trevn::test::TempFolder::exists(path));
    // Nothing to remove is fine too.
    ASSERT_TRUE(trevn::save_setting_value(schema, defaults(schema), path, error)) << error;
}

TEST(PlayerSettings, SaveKeepsRetiredValuesThatMeanSomething) {
    const trevn::SettingsSchema schema = test_schema();
    std::vector<SettingValue> changed = defaults(schema);
    changed[1].integer = 3;
    struct Case {
        std::string file;
        std::vector<SettingValue> values;
        std::string saved;  // empty: the file is removed
    };
    // A retired value survives only if it is in the off or on list, since nothing could be done
    // with another one. So "off" and true are kept, while "maybe" and an array are dropped. In the
    // second case repeats = 10 equals the default and goes too, as does the player's own comment,
    // which leaves no current value and so no header.
    const Case cases[] = {
        {"old_mode = \"off\"\n", changed,
         std::string(kHeader) + "repeats = 3\n\n" + kRetiredComment + "old_mode = \"off\"\n"},
        {"# note\nrepeats = 10\nold_mode = true\n", defaults(schema),
         std::string(kRetiredComment) + "old_mode = true\n"},
        {"old_mode = \"maybe\"\n", changed, std::string(kHeader) + "repeats = 3\n"},
        {"old_mode = [\"off\"]\n", defaults(schema), ""},
    };
    for (const Case& c : cases) {
        const trevn::test::TempFolder folder;
        const std::filesystem::path path = folder.write(L"settings.toml", c.file);
        std::string error;
        ASSERT_TRUE(trevn::save_setting_value(schema, c.values, path, error)) << error;
        if (c.saved.empty()) {
            EXPECT_FALSE(trevn::test::TempFolder::exists(path)) << c.file;
        } else {
            EXPECT_EQ(trevn::test::TempFolder::read(path), c.saved) << c.file;
        }
    }
}

// A save must never lose the player's values: a file it cannot take apart is left alone.
TEST(PlayerSettings, SaveRefusesFilesItWouldDamage) {
    const trevn::SettingsSchema schema = test_schema();
    std::vector<SettingValue> values = defaults(schema);
    values[1].integer = 3;
    struct Case {
        std::string file;
        std::string error_tail;
    };
    const Case cases[] = {
        {"repeats = 4\nold_mode = \"off\"\nscale = = 1\n", ""},
        {"repeats = 4\n[old_mode]\nx = 1\n",
         ": line 2: 'old_mode' is a table, not a value; not rewritten, so the values in it are "
         "kept "
         "(fix or delete it while the game is closed)"},
    };
    for (const Case& c : cases) {
        const trevn::test::TempFolder folder;
        const std::filesystem::path path = folder.write(L"sub\\settings.toml", c.file);
        std::string error;
        EXPECT_FALSE(trevn::save_setting_value(schema, values, path, error)) << c.file;
        EXPECT_EQ(trevn::test::TempFolder::read(path), c.file);
        // No half-finished new file may stay beside the old one after a refusal.
        EXPECT_FALSE(trevn::test::TempFolder::exists(path.wstring() + L".trevn-new"));
        const std::string where = trevn::generic_path_text(path);
        // Messages show the path with forward slashes, although it was built with a backslash.
        EXPECT_EQ(where.find('\\'), std::string::npos);
        EXPECT_EQ(error.rfind(where, 0), 0u) << error;
        if (c.error_tail.empty()) {
            // The middle of a syntax message belongs to the TOML parser, so only its start and its
            // tail are compared.
            EXPECT_EQ(error.rfind(where + " line 3: ", 0), 0u) << error;
            const std::string tail =
                "; not rewritten, so the values in it are kept (fix or delete it while the game "
                "is closed)";
            EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
        } else {
            EXPECT_EQ(error, where + c.error_tail);
        }
    }
}

// A values file that is there but cannot be read is not rewritten blind: that would drop the
// values in it, retired ones the next start has yet to move among them.
TEST(PlayerSettings, SaveRefusesAFileItCannotRead) {
    const trevn::SettingsSchema schema = test_schema();
    const std::string file = "repeats = 4\nold_mode = \"off\"\n";
    std::string big = file;
    // One byte over the limit. The retired value at its start shows what a blind rewrite would
    // lose.
    big.resize(16777217, '#');
    struct Case {
        const char* name;
        std::string text;
        bool held;
        std::string problem;
    };
    const Case cases[] = {
        {"held by another program", file, true, " cannot be read (error 32)"},
        {"larger than 16 MB", big, false, " is larger than 16 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const trevn::test::TempFolder folder;
        const std::filesystem::path path = folder.write(L"settings.toml", c.text);
        std::vector<std::string> errors;
        {
            // The inner block closes the handle before the file is read back below; while it is
            // open, that read would fail as well.
            trevn::UniqueHandle holder;
            if (c.held) {
                // A share mode of 0 makes every other attempt to open the file fail with error 32,
                // a sharing violation, until the handle is closed.
                holder.reset(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
                ASSERT_TRUE(holder.valid());
            }
            std::string error;
            // All values are defaults here, so a save that took the unreadable file for a missing
            // one would delete it. Both overloads are tried and must give the same message.
            EXPECT_FALSE(trevn::save_setting_value(schema, defaults(schema), path, error));
            errors.push_back(error);
            SettingValue scale = schema.settings[2].default_value;
            scale.number = 2.5;
            EXPECT_FALSE(trevn::save_setting_value(schema, 2, scale, path, error));
            errors.push_back(error);
        }
        for (const std::string& error : errors) {
            EXPECT_EQ(error, trevn::generic_path_text(path) + c.problem +
                                 "; not rewritten, so the values in it are kept (fix or delete "
                                 "it while the game is closed)");
        }
        EXPECT_EQ(trevn::test::TempFolder::read(path), c.text);
        EXPECT_FALSE(trevn::test::TempFolder::exists(path.wstring() + L".trevn-new"));
    }
}

// Saving one setting keeps the others as the file has them when the lock is taken.
TEST(PlayerSettings, SavingOneSettingKeepsTheOthersAsTheFileHasThem) {
    const trevn::SettingsSchema schema = test_schema();
    const trevn::test::TempFolder folder;
    const std::filesystem::path path =
        folder.write(L"settings.toml", "repeats = 4\nold_mode = \"off\"\n");
    SettingValue scale = schema.settings[2].default_value;
    scale.number = 2.5;
    std::string error;
    // This overload takes a position and one value and gets the rest from the file. The output
    // follows the schema's order, so repeats stands before scale, and the retired value comes last
    // under its own comment.
    ASSERT_TRUE(trevn::save_setting_value(schema, 2, scale, path, error)) << error;
    EXPECT_EQ(trevn::test::TempFolder::read(path), std::string(kHeader) +
                                                       "repeats = 4\nscale = 2.5\n\n" +
                                                       kRetiredComment + "old_mode = \"off\"\n");
    // The four settings have positions 0 to 3, so 4 is the first one out of range; it is refused
    // with a message.
    EXPECT_FALSE(trevn::save_setting_value(schema, 4, scale, path, error));
    EXPECT_EQ(error, "no setting at position 4 of this plugin");
}

// A value outside limits that changed since it was stored reads as refused (the default
// applies), and a save of another setting leaves it in the file as it stands; a file that is
// not TOML says so.
TEST(PlayerSettings, AValueThatFailsItsCheckIsKeptAsStored) {
    const trevn::SettingsSchema schema = test_schema();
    const trevn::PlayerSettingValues read =
        trevn::parse_setting_values(schema, "repeats = 0\nscale = 3\n");
    // The two lists complement each other: a value that parses but fails its check is missing from
    // values and stands in refused, so a save can put it back. The good scale = 3 leaves its place
    // in refused empty.
    EXPECT_FALSE(read.values[1].has_value());
    ASSERT_TRUE(read.refused[1].has_value());
    EXPECT_EQ(read.refused[1]->integer, 0);
    EXPECT_FALSE(read.refused[2].has_value());
    EXPECT_EQ(read.syntax_error, "");
    EXPECT_EQ(trevn::parse_setting_values(schema, "repeats = = 3\n").syntax_error.substr(0, 8),
              "line 1: ");

    const trevn::test::TempFolder folder;
    const std::filesystem::path path = folder.write(L"settings.toml", "repeats = 0\n");
    SettingValue scale = schema.settings[2].default_value;
    scale.number = 2.5;
    std::string error;
    // The stored 0 is below the minimum of 1, yet it is written back unchanged, so it can apply
    // again if the limit is lowered.
    ASSERT_TRUE(trevn::save_setting_value(schema, 2, scale, path, error)) << error;
    EXPECT_EQ(trevn::test::TempFolder::read(path),
              std::string(kHeader) + "repeats = 0\nscale = 2.5\n");
}

// Shared by the child, which counts up to it, and the parent, which works out the expected last
// values from it: 120 and 120.5.
constexpr int kChildSaves = 20;

// Gives an empty string for a variable that is not set and also for one that does not fit: in that
// case Windows returns the size it needs, which is 1024 or more here, and the buffer holds no
// usable value.
std::wstring environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The work of one program in TwoProgramsSavingDifferentSettingsKeepBoth, which runs this
// test in two child processes: it stores values of its own setting (repeats or scale) in
// turn. Run on its own, it does so in a file of its own.
TEST(PlayerSettingsChild, SavesItsOwnSetting) {
    const trevn::test::TempFolder folder;
    const std::wstring file = environment(L"TREVN_TEST_SAVE_FILE");
    const std::wstring setting = environment(L"TREVN_TEST_SAVE_SETTING");
    const std::filesystem::path path =
        file.empty() ? folder / L"settings.toml" : std::filesystem::path(file);
    if (const std::wstring go = environment(L"TREVN_TEST_SAVE_GO"); !go.empty()) {
        // The child reports that it is ready and then waits for the start signal, so that both
        // children begin saving together and not one after the other's start-up. Without a signal
        // name, as in a run on its own, it starts at once.
        const trevn::UniqueHandle ready(
            OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (go + L"-ready").c_str()));
        ASSERT_TRUE(ready.valid());
        ReleaseSemaphore(ready.get(), 1, nullptr);
        // The event may already be set by the time it is opened. It is a manual-reset event that
        // the parent keeps open, so a late child passes straight through.
        const trevn::UniqueHandle event(OpenEventW(SYNCHRONIZE, FALSE, go.c_str()));
        ASSERT_TRUE(event.valid());
        ASSERT_EQ(WaitForSingleObject(event.get(), 60000), WAIT_OBJECT_0);
    }
    const trevn::SettingsSchema schema = test_schema();
    const std::size_t position = setting == L"scale" ? 2 : 1;
    for (int i = 1; i <= kChildSaves; ++i) {
        SettingValue value = schema.settings[position].default_value;
        // Both members are filled, and the setting's type decides which is written: repeats stores
        // 101 to 120, scale 101.5 to 120.5. None of these equals a default, so every save leaves a
        // line in the file.
        value.integer = 100 + i;
        value.number = 100.5 + i;
        std::string error;
        ASSERT_TRUE(trevn::save_setting_value(schema, position, value, path, error)) << error;
    }
    const trevn::PlayerSettingValues read = trevn::load_setting_values(schema, path);
    ASSERT_TRUE(read.values[position].has_value());
}

// The game and the manager store different settings of one plugin at the same moment: each
// save reads the file under its lock, so neither undoes the other.
TEST(PlayerSettings, TwoProgramsSavingDifferentSettingsKeepBoth) {
    const trevn::test::TempFolder folder;
    // The file starts with a retired value, which every save of both children has to carry along
    // as well.
    const std::filesystem::path path = folder.write(L"settings.toml", "old_mode = true\n");
    // The process id in the name keeps test runs that overlap from setting off each other's
    // children.
    const std::wstring go_name =
        L"Local\\trevn-test-save-go-" + std::to_wstring(GetCurrentProcessId());
    // Manual reset, so that one SetEvent releases both children; an auto-reset event would let
    // only one through.
    const trevn::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, go_name.c_str()));
    ASSERT_TRUE(go.valid());
    // Starts at 0 and counts up to 2, one for each child that has reported ready.
    const trevn::UniqueHandle ready(CreateSemaphoreW(nullptr, 0, 2, (go_name + L"-ready").c_str()));
    ASSERT_TRUE(ready.valid());

    SetEnvironmentVariableW(L"TREVN_TEST_SAVE_FILE", path.c_str());
    SetEnvironmentVariableW(L"TREVN_TEST_SAVE_GO", go_name.c_str());
    std::vector<trevn::UniqueHandle> children;
    for (const wchar_t* setting : {L"repeats", L"scale"}) {
        // A child gets its copy of the environment when it is started, so the variable can change
        // for the second child without touching the first.
        SetEnvironmentVariableW(L"TREVN_TEST_SAVE_SETTING", setting);
        trevn::UniqueHandle child =
            trevn::test::start_child_test(L"PlayerSettingsChild.SavesItsOwnSetting");
        if (child.valid()) children.push_back(std::move(child));
    }
    // Cleared before the first assertion that could leave the test early. Otherwise the child
    // test, run later in this same process, would wait for a signal that never comes.
    for (const wchar_t* name :
         {L"TREVN_TEST_SAVE_FILE", L"TREVN_TEST_SAVE_GO", L"TREVN_TEST_SAVE_SETTING"}) {
        SetEnvironmentVariableW(name, nullptr);
    }
    ASSERT_EQ(children.size(), 2u);
    // Each wait takes one count, so the signal goes out only after both children have reported.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(WaitForSingleObject(ready.get(), 60000), WAIT_OBJECT_0);
    SetEvent(go.get());
    for (const trevn::UniqueHandle& child : children) {
        ASSERT_EQ(WaitForSingleObject(child.get(), 60000), WAIT_OBJECT_0);
        // Starts as a failure, so that the check below also fails if the exit code cannot be
        // fetched.
        DWORD code = 1;
        GetExitCodeProcess(child.get(), &code);
        EXPECT_EQ(code, 0u);
    }
    // Each child's last value is there, 120 and 120.5. Had one save worked from an outdated copy
    // of the file, the other child's line could be missing or hold an earlier number.
    EXPECT_EQ(trevn::test::TempFolder::read(path),
              std::string(kHeader) + "repeats = " + std::to_string(100 + kChildSaves) +
                  "\nscale = " + std::to_string(100 + kChildSaves) + ".5\n\n" + kRetiredComment +
                  "old_mode = true\n");
}

// The writer and the reader agree on where a setting's value is: at its declaration's
// position, whatever else the declaration carries.
TEST(PlayerSettings, ValuesGoByTheDeclarationsPosition) {
    trevn::SettingsSchema schema = test_schema();
    // A schema assembled in memory need not number its declarations as it orders them.
    schema.settings[0].index = 3;
    // The first and last declarations now carry each other's index. If the writer or the reader
    // went by it, "mine" would end up at position 0, the key setting.
    schema.settings[3].index = 0;
    std::vector<SettingValue> values = defaults(schema);
    values[3].text = "mine";
    values[1].integer = 7;
    const std::string text = trevn::write_setting_values(schema, values);
    EXPECT_EQ(text, std::string(kHeader) + "repeats = 7\nname = \"mine\"\n");
    const trevn::PlayerSettingValues read = trevn::parse_setting_values(schema, text);
    ASSERT_TRUE(read.values[3].has_value());
    EXPECT_EQ(read.values[3]->text, "mine");
    EXPECT_FALSE(read.values[0].has_value());
}

TEST(PlayerSettings, SplitTakesOutRetiredValues) {
    const trevn::SettingsSchema schema = test_schema();
    std::string error;
    const trevn::RetiredValuesSplit split = trevn::split_retired_values(
        schema, "repeats = 4\nold_mode = [\n  \"off\",\n  true,\n]\nscale = 2.0\n", error);
    ASSERT_TRUE(split.ok) << error;
    ASSERT_EQ(split.lines.size(), 1u);
    const trevn::ValuesFileLine& line = split.lines[0];
    EXPECT_EQ(line.name, "old_mode");
    EXPECT_EQ(line.module, "m");
    EXPECT_EQ(line.value, "[...]");
    EXPECT_EQ(line.line, 2u);
    EXPECT_FALSE(line.in_off || line.in_on || line.in_ironman || line.in_multiplayer);
    EXPECT_EQ(split.rest, "repeats = 4\nscale = 2.0\n");
}

TEST(PlayerSettings, SplitValueTextsAndLists) {
    const trevn::SettingsSchema schema = test_schema();
    struct Case {
        std::string value;
        std::string text;
        bool in_off;
        bool in_on;
    };
    // Matching is exact in type and case: 1 is not true, and "OFF" is not "off". Strings are shown
    // quoted and escaped as they would be in the file, while an inline table and a date are both
    // shortened to "{...}".
    const Case cases[] = {
        {"\"off\"", "\"off\"", true, false},
        {"true", "true", false, true},
        {"1", "1", false, false},
        {"0.5", "0.5", false, false},
        {"\"OFF\"", "\"OFF\"", false, false},
        {"\"a\\tb\"", "\"a\\tb\"", false, false},
        {"{ x = 1 }", "{...}", false, false},
        {"1979-05-27", "{...}", false, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const trevn::RetiredValuesSplit split =
            trevn::split_retired_values(schema, "# header\n\nold_mode = " + c.value + "\n", error);
        ASSERT_TRUE(split.ok) << c.value << ": " << error;
        ASSERT_EQ(split.lines.size(), 1u);
        EXPECT_EQ(split.lines[0].value, c.text);
        EXPECT_EQ(split.lines[0].line, 3u);
        EXPECT_EQ(split.lines[0].in_off, c.in_off) << c.value;
        EXPECT_EQ(split.lines[0].in_on, c.in_on) << c.value;
        // A remainder of nothing but comments and blank lines is returned as empty, so a caller
        // need not keep a file without values.
        EXPECT_EQ(split.rest, "") << c.value;  // only comments remain
    }
}

TEST(PlayerSettings, SplitRefusals) {
    const trevn::SettingsSchema schema = test_schema();
    struct Case {
        std::string text;
        std::string error;  // empty: a syntax error starting with "line 2: "
    };
    // A table under the retired name is refused whether it is written as a header or as a dotted
    // key. In the last two cases, taking out just the [[old_mode]] line would turn x into a
    // top-level key, or give the top level a second repeats, which TOML forbids. The remainder is
    // therefore parsed again and compared before it is accepted.
    const Case cases[] = {
        {"repeats = 1\n\n[old_mode]\nx = 1\n", "line 3: 'old_mode' is a table, not a value"},
        {"old_mode.x = 1\n", "line 1: 'old_mode' is a table, not a value"},
        {"repeats = 1\nold_mode = \n", ""},
        // An array of tables: only its header line goes, so what follows would change meaning.
        {"repeats = 1\n[[old_mode]]\nx = 1\n",
         "the file would not read back as itself without the retired values"},
        {"repeats = 1\n[[old_mode]]\nrepeats = 2\n",
         "the file would not parse without the retired values"},
    };
    for (const Case& c : cases) {
        std::string error;
        const trevn::RetiredValuesSplit split = trevn::split_retired_values(schema, c.text, error);
        EXPECT_FALSE(split.ok) << c.text;
        EXPECT_TRUE(split.lines.empty());
        if (c.error.empty()) {
            EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(PlayerSettings, SplitWithNothingToTake) {
    std::string error;
    const trevn::SettingsSchema schema = test_schema();
    trevn::RetiredValuesSplit split = trevn::split_retired_values(schema, "repeats = 2\n", error);
    EXPECT_TRUE(split.ok);
    EXPECT_TRUE(split.lines.empty());
    // When nothing was taken out, rest is empty even though the file has content. A caller has to
    // look at lines first and must not write rest back in that case.
    EXPECT_EQ(split.rest, "");

    trevn::SettingsSchema no_retired = schema;
    no_retired.retired.clear();
    // Without retired declarations there is nothing to look for, so even a text that is not TOML
    // is accepted.
    split = trevn::split_retired_values(no_retired, "not = = toml", error);
    EXPECT_TRUE(split.ok);
    EXPECT_TRUE(split.lines.empty());
}

TEST(PlayerSettings, DataFolder) {
    EXPECT_EQ(trevn::plugin_data_folder(L"C:\\Game\\trevn", "trevn-overlay"),
              std::filesystem::path(L"C:\\Game\\trevn\\data\\trevn-overlay"));
    // The id is UTF-8, and its bytes C3 A9 have to become the single character U+00E9. Read in the
    // system's code page they would name another folder.
    EXPECT_EQ(trevn::plugin_data_folder(L"C:\\t", "caf\xC3\xA9"),
              std::filesystem::path(L"C:\\t\\data\\caf\u00e9"));
}

}  // namespace
