/*
 * Checks where a plugin's settings get their values and how changes reach memory, the values file
 * and subscribers. Each setting has a saved value and a value in effect, and the two can differ:
 * set_up chooses among environment, file and default, while a later store changes the saved value
 * and, if no restart is needed, also the one in effect. A store then writes the file and calls the
 * subscribers, so its result reports applied, written and called separately. Tests with a held
 * file and extra threads check that waiting for the disk blocks no reader.
 */
#include "loader/plugin_settings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/formats/files.h"
#include "loader/tests/held_replace.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

// One setting of every type, in this order; only `level` and `name` apply at once.
constexpr const char* kSchema = R"(
[setting.enabled]
type = "bool"
default = true
label = "Enabled"

[setting.level]
type = "int"
default = 3
min = 0
max = 10
label = "Level"
restart = false

[setting.scale]
type = "float"
default = 1.5
label = "Scale"

[setting.mode]
type = "enum"
default = "fast"
values = [{ name = "slow", label = "Slow" }, { name = "fast", label = "Fast" }]
label = "Mode"

[setting.name]
type = "string"
default = "first"
label = "Name"
restart = false

[setting.hotkey]
type = "key"
default = "Ctrl+F5"
label = "Hotkey"

[retired.old_switch]
module = "extra"
on = [true]
)";

// A setting's id is its position in the schema, so this order must follow kSchema. The tests use
// 6, the first number past the end, as an id that is not declared; a new setting would make it
// valid.
enum : TrevnSetting { kEnabled, kLevel, kScale, kMode, kName, kHotkey };

SettingsSchema schema() {
    SettingsSchema parsed = parse_settings_schema(kSchema);
    // An EXPECT, because googletest's ASSERT macros return without a value and so cannot stand in
    // a function that returns one.
    EXPECT_TRUE(parsed.ok) << parsed.error;
    return parsed;
}

// An environment of the test's own, so that the process's is not changed.
EnvironmentLookup environment(std::map<std::string, std::string> variables) {
    // The map is captured by copy, so the lookup stays valid after the argument is gone. A
    // variable set to an empty text is found and differs from one that is missing.
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

std::vector<std::string> texts(const std::vector<SettingsLogLine>& lines) {
    std::vector<std::string> out;
    for (const SettingsLogLine& line : lines) {
        // The level becomes part of the text, so one comparison covers both.
        out.push_back((line.level == TREVN_LOG_WARNING ? "WARN " : "info ") + line.text);
    }
    return out;
}

// The settings are declared after the folder and so are destroyed before it.
struct Settings {
    test::TempFolder folder;
    std::filesystem::path file = folder.path / L"data" / L"demo" / L"settings.toml";
    PluginSettings settings;

    std::vector<std::string> set_up(const std::string& values_file,
                                    std::map<std::string, std::string> variables = {},
                                    const SharedSettingVariables& shared = {}) {
        // An empty text creates no file at all, which is how a test starts from the defaults
        // alone.
        if (!values_file.empty()) test::write_file(file, values_file);
        return texts(
            settings.set_up(schema(), file, "demo", environment(std::move(variables)), shared));
    }
};

TEST(PluginSettings, TheEnvironmentWinsOverTheFileAndTheFileOverTheDefault) {
    Settings s;
    // The level is in all three places and takes 7 from the environment, the scale takes 2.5 from
    // the file over its default 1.5, and the name has only its default.
    const std::vector<std::string> lines =
        s.set_up("level = 5\nscale = 2.5\n", {{"TREVN_DEMO_LEVEL", "7"}});
    EXPECT_EQ(lines, std::vector<std::string>{
                         "info setting level = 7 from TREVN_DEMO_LEVEL (environment)"});
    EXPECT_EQ(s.settings.slot_int(kLevel), 7);
    // The variable changes the value in effect but not the saved one, which stays the file's 5.
    EXPECT_EQ(s.settings.saved_value(kLevel)->integer, 5);
    EXPECT_EQ(s.settings.slot_float(kScale), 2.5);
    EXPECT_EQ(s.settings.slot_string(kName), std::string("first"));
    EXPECT_TRUE(s.settings.notes().empty());
    EXPECT_FALSE(s.settings.value_in_effect(6).has_value());
}

TEST(PluginSettings, ProblemsOfTheFileAndTheEnvironmentBecomeNotes) {
    Settings s;
    SharedSettingVariables shared = shared_setting_variables({});
    // Three problems at once: 50 is above the maximum of 10, an empty text is no bool, and the
    // last variable names a retired setting. Each costs only its own value, and the settings in
    // question fall back to their defaults.
    const std::vector<std::string> lines =
        s.set_up("level = 50\n", {{"TREVN_DEMO_ENABLED", ""}, {"TREVN_DEMO_OLD_SWITCH", "1"}});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("WARN data/demo/settings.toml, line 1: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("WARN TREVN_DEMO_ENABLED: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 9), "; ignored");
    EXPECT_EQ(lines[2],
              "WARN TREVN_DEMO_OLD_SWITCH: old_switch is a retired setting, replaced by the switch "
              "of module demo.extra (enabled_modules or disabled_modules in trevn.toml); ignored");
    // Warnings are kept as notes too, unlike the info line of the test before.
    EXPECT_EQ(s.settings.notes().size(), 3u);
    EXPECT_TRUE(s.settings.slot_bool(kEnabled));
    EXPECT_EQ(s.settings.slot_int(kLevel), 3);
}

// Ids with "-" and "_" map to one variable: it cannot say which setting it means.
TEST(PluginSettings, AVariableThatTwoSettingsShareIsIgnoredForBoth) {
    const SettingsSchema first =
        parse_settings_schema("[setting.c]\ntype = \"int\"\ndefault = 1\nlabel = \"C\"\n");
    const SettingsSchema second =
        parse_settings_schema("[setting.b_c]\ntype = \"int\"\ndefault = 2\nlabel = \"B C\"\n");
    // Plugin a-b with setting c and plugin a with setting b_c both lead to TREVN_A_B_C. The plugin
    // called other uses the first schema too, but its own id keeps its variable apart.
    const SharedSettingVariables shared =
        shared_setting_variables({{"a-b", &first}, {"a", &second}, {"other", &first}});
    ASSERT_EQ(shared, (SharedSettingVariables{{"TREVN_A_B_C", "a-b.c and a.b_c"}}));

    const std::string note =
        "TREVN_A_B_C is the variable of a-b.c and a.b_c, so it cannot say which one it sets; "
        "ignored";
    const struct {
        const char* id;
        const SettingsSchema* schema;
        int64_t value;
    } cases[] = {{"a-b", &first, 1}, {"a", &second, 2}};
    for (const auto& c : cases) {
        PluginSettings settings;
        const std::vector<SettingsLogLine> lines =
            settings.set_up(*c.schema, "", c.id, environment({{"TREVN_A_B_C", "9"}}), shared);
        EXPECT_EQ(texts(lines), std::vector<std::string>{"WARN " + note}) << c.id;
        EXPECT_EQ(settings.notes(), std::vector<std::string>{note}) << c.id;
        // Had either plugin taken the variable, its value would be 9 instead of its default.
        EXPECT_EQ(settings.slot_int(0), c.value) << c.id;
    }
    // The same plugin id listed twice names the same setting, so it is not a clash.
    EXPECT_EQ(shared_setting_variables({{"x", &first}, {"x", &first}}), SharedSettingVariables{});
}

TEST(PluginSettings, SlotsAnswerOnlyForTheirTypes) {
    Settings s;
    s.set_up("");
    struct Case {
        TrevnSetting id;
        bool as_bool;
        int64_t as_int;
        double as_float;
        std::string as_string;
    };
    // Some types can be read as another: a bool as the integer 1, an int as a float, an enum as
    // its position (slow is 0, fast is 1) and a key as a number. Where no reading fits, the answer
    // is false, zero or an empty text, also for the undeclared id 6.
    const Case cases[] = {
        {kEnabled, true, 1, 0.0, ""},
        {kLevel, false, 3, 3.0, ""},
        {kScale, false, 0, 1.5, ""},
        {kMode, false, 1, 0.0, "fast"},
        {kName, false, 0, 0.0, "first"},
        {kHotkey, false, s.settings.slot_int(kHotkey), 0.0, "Ctrl+F5"},
        {6, false, 0, 0.0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.settings.slot_bool(c.id), c.as_bool) << c.id;
        EXPECT_EQ(s.settings.slot_int(c.id), c.as_int) << c.id;
        EXPECT_EQ(s.settings.slot_float(c.id), c.as_float) << c.id;
        EXPECT_EQ(s.settings.slot_string(c.id), c.as_string) << c.id;
    }
    // The table takes the key's number from the slot itself, so this is where it is checked: a
    // valid key is not zero.
    EXPECT_NE(s.settings.slot_int(kHotkey), 0);
}

struct Counter {
    int calls = 0;
    // Needed only by a subscriber that calls back into the settings; plain counting leaves it
    // null.
    PluginSettings* settings = nullptr;
};

void count_call(TrevnSetting, void* context) {
    ++static_cast<Counter*>(context)->calls;
}

TEST(PluginSettings, AChangeIsSavedAndAppliedAtOnceUnlessItNeedsARestart) {
    Settings s;
    s.set_up("");
    Counter counter;
    for (int i = 0; i < 3; ++i) {
        // The same function and context may subscribe more than once, and each subscription is
        // called: one change gives three calls.
        ASSERT_EQ(s.settings.subscribe(kLevel, count_call, &counter), TREVN_OK);
    }
    // A setting that needs a restart never changes while the plugin runs, so subscribing to it is
    // refused as the wrong kind.
    EXPECT_EQ(s.settings.subscribe(kScale, count_call, &counter), TREVN_ERROR_WRONG_KIND);
    EXPECT_EQ(s.settings.subscribe(6, count_call, &counter), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(s.settings.subscribe(kLevel, nullptr, &counter), TREVN_ERROR_INVALID_ARGUMENT);

    SettingStoreResult result = s.settings.set_text(kLevel, "8");
    EXPECT_EQ(result.status, TREVN_OK);
    EXPECT_TRUE(result.applied);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.subscribers_called, 3u);
    EXPECT_EQ(counter.calls, 3);
    EXPECT_EQ(s.settings.slot_int(kLevel), 8);
    // The line breaks in the searched text make it match a whole line only.
    EXPECT_NE(test::read_file(s.file).find("\nlevel = 8\n"), std::string::npos)
        << test::read_file(s.file);

    // Saved for the next start, not applied, nobody told.
    SettingValue scale;
    // A float setting takes its value from the number field, so only that one is filled.
    scale.number = 2.0;
    result = s.settings.store(kScale, scale);
    EXPECT_EQ(result.status, TREVN_OK);
    EXPECT_FALSE(result.applied);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(s.settings.slot_float(kScale), 1.5);
    EXPECT_EQ(s.settings.saved_value(kScale)->number, 2.0);

    // A reset is a change like any other: the level returns to its default 3 and the subscribers
    // are called again.
    result = s.settings.reset(kLevel);
    EXPECT_EQ(result.subscribers_called, 3u);
    EXPECT_EQ(s.settings.slot_int(kLevel), 3);

    const struct {
        SettingStoreResult result;
        TrevnResult status;
        std::string text;
    } refusals[] = {
        {s.settings.set_text(kLevel, "11"), TREVN_ERROR_INVALID_ARGUMENT, "level: "},
        {s.settings.set_text(6, "1"), TREVN_ERROR_NOT_DECLARED, "setting 6 is not declared"},
        {s.settings.reset(6), TREVN_ERROR_NOT_DECLARED, "setting 6 is not declared"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(r.result.status, r.status) << r.text;
        EXPECT_EQ(r.result.text.rfind(r.text, 0), 0u) << r.result.text;
        EXPECT_FALSE(r.result.written);
    }
    EXPECT_EQ(s.settings.slot_int(kLevel), 3);
    // Three calls from the store of 8 and three from the reset; the scale and the refused calls
    // added none.
    EXPECT_EQ(counter.calls, 6);
    s.settings.drop_subscriptions();
    EXPECT_EQ(s.settings.set_text(kLevel, "4").subscribers_called, 0u);
}

TEST(PluginSettings, APluginThatDoesNotRunOnlySaves) {
    Settings s;
    s.set_up("");
    // The level normally applies at once, so only this mark can keep the slot at 3 while 9 is
    // saved.
    s.settings.mark_not_running();
    const SettingStoreResult result = s.settings.set_text(kLevel, "9");
    EXPECT_FALSE(result.applied);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(s.settings.slot_int(kLevel), 3);
    EXPECT_EQ(s.settings.saved_value(kLevel)->integer, 9);
}

// The overlay says "The settings were not saved" from exactly this answer.
TEST(PluginSettings, AValuesFileThatCannotBeWrittenKeepsTheChangeAndSaysWhy) {
    // The two cases fail at different points: the folder appears only after a normal set_up, while
    // the broken text is already there when set_up reads it.
    for (const char* what : {"a folder in its place", "not TOML"}) {
        Settings s;
        if (std::string(what) == "not TOML") {
            s.set_up("level = = 2\n");
        } else {
            s.set_up("");
            std::filesystem::create_directories(s.file);
        }
        const SettingStoreResult result = s.settings.set_text(kLevel, "6");
        // The status speaks about the value, which was accepted; whether it reached the disk is
        // told by written, and the reason by text.
        EXPECT_EQ(result.status, TREVN_OK) << what;
        EXPECT_FALSE(result.written) << what;
        EXPECT_TRUE(result.applied) << what;
        EXPECT_FALSE(result.text.empty()) << what;
        EXPECT_EQ(s.settings.saved_value(kLevel)->integer, 6) << what;
        EXPECT_EQ(s.settings.slot_int(kLevel), 6) << what;
    }
}

// No pause at all between the tries of a replace: a held file fails at once. One at a time.
class NoPauses {
public:
    // The pause function is shared state outside this object. The constructor keeps the one it
    // replaces, and the destructor puts it back.
    NoPauses() : previous_(set_replace_pause(&none)) {}
    ~NoPauses() { set_replace_pause(previous_); }
    // A copy would put the earlier function back a second time, perhaps while the first object
    // still needs its own.
    NoPauses(const NoPauses&) = delete;
    NoPauses& operator=(const NoPauses&) = delete;

private:
    static void none(std::uint32_t) {}
    ReplacePause previous_;
};

// A store waits for a values file that another program holds, but not under the lock that
// every read of a value takes: the overlay's frame reads values while its saves wait. A
// second store meanwhile is kept, and the file ends with the later value.
TEST(PluginSettings, AStoreThatWaitsForAHeldFileKeepsNoReaderWaiting) {
    Settings s;
    s.set_up("level = 2\n");
    // The threads fill these results, so they are declared outside the block and read only after
    // the joins.
    SettingStoreResult first;
    SettingStoreResult second;
    std::optional<SettingValue> read;
    bool read_at_once = false;
    {
        test::HeldReplace held(s.file);
        std::thread saver([&] { first = s.settings.set_text(kLevel, "7"); });
        // The read below proves something only once the store is really waiting, so this has to
        // come first.
        EXPECT_TRUE(held.replace_waits()) << "the store never waited for the held file";
        std::thread later;
        read_at_once = test::ends_at_once(
            [&] { read = s.settings.saved_value(kLevel); },
            [&](bool ended) {
                // The second store starts only if the read ended at once. If it did not, readers
                // are being blocked, and another store would only add to the wait.
                if (ended) {
                    later = std::thread([&] { second = s.settings.set_text(kLevel, "8"); });
                    // The later store is in memory while the first one still waits.
                    EXPECT_TRUE(test::wait_until(
                        [&] { return s.settings.value_in_effect(kLevel)->integer == 8; }));
                }
                // Needed in both cases: the first store, and a read stuck behind it, can end only
                // when the file is free.
                held.let_go();
            });
        saver.join();
        if (later.joinable()) later.join();
        EXPECT_TRUE(read_at_once) << "a read of a value waited for the save of another";
    }
    ASSERT_TRUE(read.has_value());
    // The read already sees 7, although the file had not been written when it ran.
    EXPECT_EQ(read->integer, 7);
    EXPECT_TRUE(first.written) << first.text;
    EXPECT_TRUE(second.written) << second.text;
    // Without the second store, the first one's 7 is the last value, so the expected text depends
    // on whether the read ended at once.
    EXPECT_NE(test::read_file(s.file).find(read_at_once ? "level = 8\n" : "level = 7\n"),
              std::string::npos)
        << test::read_file(s.file);
}

// What a store could not write (the file held past the wait) is written by the exit work's
// save once the file is free; a file that holds every value is not written again.
TEST(PluginSettings, AValueNotYetWrittenIsSavedLater) {
    Settings s;
    s.set_up("level = 2\n");
    std::string error;
    {
        const test::HeldOpen held(s.file);
        const NoPauses pauses;
        const SettingStoreResult result = s.settings.set_text(kLevel, "7");
        EXPECT_FALSE(result.written);
        EXPECT_NE(result.text.find("cannot replace"), std::string::npos) << result.text;
        // While the file is held, the later save fails too, and the value must stay marked as
        // unsaved for the next try.
        EXPECT_FALSE(s.settings.save_unsaved(error));
    }
    EXPECT_EQ(test::read_file(s.file), "level = 2\n");
    EXPECT_TRUE(s.settings.save_unsaved(error)) << error;
    EXPECT_NE(test::read_file(s.file).find("level = 7\n"), std::string::npos);
    // Removing the file makes a needless write visible: nothing is unsaved any more, so the save
    // must succeed without creating it again.
    std::filesystem::remove(s.file);
    EXPECT_TRUE(s.settings.save_unsaved(error)) << error;
    EXPECT_FALSE(std::filesystem::exists(s.file));
}

TEST(PluginSettings, ATextAPluginKeptStaysValidThroughLaterChanges) {
    Settings s;
    s.set_up("");
    // A plugin may keep this pointer, so a replaced text has to stay in memory, unchanged, after
    // each of the three stores below.
    const char* kept = s.settings.slot_string(kName);
    for (const char* name : {"second", "third", "fourth"}) {
        SettingValue value;
        value.text = name;
        ASSERT_EQ(s.settings.store(kName, value).status, TREVN_OK);
    }
    EXPECT_STREQ(kept, "first");
    EXPECT_STREQ(s.settings.slot_string(kName), "fourth");
}

// Subscribers run after the lock: one may read, store and subscribe again.
void store_again(TrevnSetting id, void* context) {
    auto* counter = static_cast<Counter*>(context);
    // Ends the recursion: the store of 6 below calls this function again, and the second call
    // returns here.
    if (++counter->calls > 1) return;
    EXPECT_EQ(counter->settings->slot_int(id), 5);
    EXPECT_EQ(counter->settings->subscribe(id, count_call, counter), TREVN_OK);
    EXPECT_EQ(counter->settings->set_text(id, "6").subscribers_called, 2u);
}

TEST(PluginSettings, ASubscriberThatStoresAgainDoesNotDeadlock) {
    Settings s;
    s.set_up("");
    Counter counter;
    counter.settings = &s.settings;
    ASSERT_EQ(s.settings.subscribe(kLevel, store_again, &counter), TREVN_OK);
    // The store of 5 calls one subscriber, which adds count_call and stores 6; that store calls
    // both. This gives 1 + 2 = 3 calls, while the outer store still reports 1, because the
    // subscription made during its calls is not part of it.
    EXPECT_EQ(s.settings.set_text(kLevel, "5").subscribers_called, 1u);
    EXPECT_EQ(counter.calls, 3);
    EXPECT_EQ(s.settings.slot_int(kLevel), 6);
}

TEST(EnvironmentText, TellsAnEmptyValueFromNone) {
    SetEnvironmentVariableW(L"TREVN_TEST_EMPTY", L"");
    SetEnvironmentVariableW(L"TREVN_TEST_TEXT", L"caf\u00e9");
    // A null value deletes the variable, so one inherited from outside cannot disturb the test; an
    // empty text, by contrast, leaves a variable that exists.
    SetEnvironmentVariableW(L"TREVN_TEST_NONE", nullptr);
    EXPECT_EQ(environment_text("TREVN_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(environment_text("TREVN_TEST_TEXT"), std::optional<std::string>("caf\xC3\xA9"));
    EXPECT_EQ(environment_text("TREVN_TEST_NONE"), std::nullopt);
    // The environment belongs to the whole process, so the variables are removed again for the
    // tests that follow.
    SetEnvironmentVariableW(L"TREVN_TEST_EMPTY", nullptr);
    SetEnvironmentVariableW(L"TREVN_TEST_TEXT", nullptr);
}

}  // namespace
}  // namespace trevn
