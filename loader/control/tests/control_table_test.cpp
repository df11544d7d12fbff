// The control service's table and state in this process: fixture plugins loaded by a plugin
// manager over the synthetic game, and the slots called as a plugin calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/deadline.h"
#include "core/base/text.h"
#include "core/formats/settings_schema.h"
#include "core/image/image_hash.h"
#include "core/tests/replace_pauses.h"
#include "loader/control/control_api.h"
#include "loader/control/control_start.h"
#include "loader/control/control_state.h"
#include "loader/control/gameplay_fingerprint.h"
#include "loader/control/setting_display.h"
#include "loader/exit_work.h"
#include "loader/tests/bad_memory.h"
#include "loader/tests/held_replace.h"
#include "loader/tests/plugins/plugin_world.h"

namespace trevn {
namespace {

using test::PluginWorld;

// The slots and schema.settings take a setting's position, not its name, so this order has to
// match the order in the fixture's settings.toml. LEVEL is 1, and setting_at with 1 answers
// "level".
enum { ENABLED, LEVEL, SCALE, MODE, NAME, HOTKEY };

// A control state over the given plugin manager, with an empty loader folder of its own.
struct ControlWorld {
    // Members are destroyed in reverse order, and the order here relies on that: the state goes
    // first, then the manager, then the folder and the world. The state is given raw pointers to
    // the manager and to world.gate, so both have to outlive it.
    PluginWorld world;
    test::TempFolder trevn;
    std::unique_ptr<PluginManager> manager;
    std::unique_ptr<ControlState> state;
    // The table is reached without naming a state. Its slots answer from whichever ControlState
    // exists in the process, and with fallback answers when there is none, so this pointer can be
    // taken before start() runs.
    const TrevnControlApi* api = control_api_table();

    // Builds the manager and then the state over it, but loads nothing: after this call the
    // plugins still show "pending". The session gate is the one of the world, so a test that calls
    // world.gate.on_session changes what the state reports.
    void start(std::vector<PluginLoadEntry> load) {
        manager = world.manager(std::move(load));
        PreparedControlState prepared;
        prepared.loader_folder = trevn.path.wstring();
        prepared.loader_version = "1.27.0";
        prepared.plugin_manager = manager.get();
        prepared.session_gate = &world.gate;
        state = std::make_unique<ControlState>(std::move(prepared));
    }

    // Has to run after start(). The early phase goes before the main one, and note_plugins_loaded
    // comes last because the state's counts stay 0 until it has been told that loading is over.
    void load_all() {
        manager->load_phase(kPhaseEarly);
        manager->load_phase(kPhaseMain);
        state->note_plugins_loaded();
    }

    // The schema is parsed from the settings.toml of the built fixture, the same file the value
    // text test reads, so the setting indexes above hold for both. The caller may still change the
    // entry, such as its data folder, before handing it to start().
    PluginLoadEntry with_settings(const std::string& id) {
        PluginLoadEntry entry = world.entry(id);
        entry.settings =
            parse_settings_schema(test::read_file(test::built_fixture(id) / L"settings.toml"));
        return entry;
    }
};

// The pattern covers the whole record whatever size is declared, so that a byte the slot left
// alone can be told from one it wrote. The size goes in last because the memset covers that field
// too.
template <class Record>
void fill(Record& record, unsigned char byte, uint32_t size) {
    std::memset(&record, byte, sizeof record);
    record.size = size;
}

// The bytes of the record from `from` on all equal `byte`.
template <class Record>
bool rest_is(const Record& record, size_t from, unsigned char byte) {
    // Raw bytes are compared, padding included, so a record expected to be zero must be cleared as
    // a whole and not field by field. Callers pass 4 or more for `from`, since the first four
    // bytes hold the size. For a 120-byte status and `from` 4, that checks 116 bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = from; i < sizeof record; ++i) {
        if (bytes[i] != byte) return false;
    }
    return true;
}

// The call count tells a callback that never ran from one that ran with an empty text; the text
// alone would be "" both times.
struct Captured {
    std::string text;
    int calls = 0;
};

// The text is copied during the call by its given length, so nothing depends on a terminator or on
// the pointer staying valid afterwards. A later call replaces the earlier text.
void capture(void* user, const char* text, size_t size) {
    auto* captured = static_cast<Captured*>(user);
    captured->text.assign(text, size);
    captured->calls += 1;
}

TEST(ControlTable, ThirtyThreeSlotsAndTheAnswersBeforeTheStateExists) {
    const TrevnControlApi* api = control_api_table();
    // The fallback answers exist only while no state does, so a ControlState kept alive by another
    // test in this process would make the rest meaningless. That is why this one stops the test at
    // once.
    ASSERT_EQ(control_state(), nullptr);
    // 272 is 8 bytes up to the first slot plus 33 pointers of 8 bytes, so this holds for a 64-bit
    // build. A new slot changes this number, the array below and the name of the test together.
    EXPECT_EQ(api->size, 272u);
    void* slots[33];
    std::memcpy(slots, reinterpret_cast<const char*>(api) + 8, sizeof slots);
    for (void* slot : slots) EXPECT_NE(slot, nullptr);

    TrevnControlStatus status;
    // A declared size of 0 asks for the whole record, so the slot writes 120 back and clears the
    // rest even though there is no state to describe. The pattern makes sure that the zeros come
    // from the slot.
    fill(status, 0xAB, 0);
    api->status(&status);
    EXPECT_EQ(status.size, 120u);
    EXPECT_TRUE(rest_is(status, 4, 0));
    api->status(nullptr);

    EXPECT_STREQ(api->language(), "en");
    const char* english = "Close";
    // EXPECT_EQ on two char pointers compares the addresses, not the letters. Without a
    // translation the slot has to return the caller's own pointer, null included, and not a copy
    // of the text.
    EXPECT_EQ(api->translate("trevn-overlay", english), english);
    EXPECT_EQ(api->translate("trevn-overlay", nullptr), nullptr);
    EXPECT_EQ(api->translate_mod_plugin(0, english), english);

    TrevnControlAnswer answer;
    // Declaring 8 bytes keeps the size at 8, while declaring 0 below yields the full 272 with
    // everything after the size cleared. The refusal code is the same for both, so the room for an
    // answer does not affect the result.
    fill(answer, 0xAB, 8);
    EXPECT_EQ(api->approve(0, "hash", &answer), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(answer.size, 8u);
    fill(answer, 0xAB, 0);
    EXPECT_EQ(api->approve(0, nullptr, &answer), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(answer.size, 272u);
    EXPECT_TRUE(rest_is(answer, 4, 0));
    EXPECT_EQ(api->revoke(0, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api->disable_plugin("trevn-game", nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api->set_switch("trevn-game", 0, 0, nullptr, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    // The three members are the integer, the number and the text. The arguments are all usable
    // this time, so the call gets as far as looking for the plugin: the answer is "not found" with
    // a message, not "invalid argument".
    TrevnControlValue value{1, 0.0, nullptr};
    EXPECT_EQ(api->set_setting("trevn-map", 0, &value, &answer), TREVN_ERROR_NOT_FOUND);
    EXPECT_STREQ(answer.message, "no such plugin");

    TrevnControlPlugin plugin;
    // The record declares its full size, so the slots have room to write. That they leave the
    // pattern in place shows that a 0 result means an untouched record, unlike status, which
    // clears it.
    fill(plugin, 0xCD, sizeof plugin);
    EXPECT_EQ(api->plugin_at(0, &plugin), 0);
    EXPECT_EQ(api->plugin_of(nullptr, &plugin), 0);
    EXPECT_TRUE(rest_is(plugin, 4, 0xCD));
    Captured captured;
    EXPECT_EQ(api->log_tail(5, capture, &captured), 0u);
    EXPECT_EQ(api->log_problem(0, capture, &captured), 0);
    EXPECT_EQ(api->last_start_text(capture, &captured), 0);
    // One Captured is shared by the three calls above, so a single count of 0 shows that none of
    // them ran the callback, not even with an empty text.
    EXPECT_EQ(captured.calls, 0);
    EXPECT_EQ(api->mod_plugin_count(), 0u);
    EXPECT_EQ(api->setting_count("fixture-settings"), 0u);
    TrevnControlCrash crash;
    fill(crash, 0, 0);
    EXPECT_EQ(api->newest_crash(&crash), 0);
    EXPECT_EQ(api->set_crash_note(nullptr, nullptr, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
}

TEST(ControlTable, RecordsKeepToTheRoomTheCallerDeclared) {
    ControlWorld control;
    control.start({control.with_settings("fixture-settings")});
    control.load_all();
    const TrevnControlApi* api = control.api;

    // status: 0 is the whole record, 40 only its first 40 bytes.
    TrevnControlStatus status;
    fill(status, 0xAB, 0);
    api->status(&status);
    EXPECT_EQ(status.size, 120u);
    EXPECT_EQ(status.plugin_count, 1u);
    EXPECT_EQ(status.loaded_count, 1u);
    // The slot writes the smaller of the declared size and its own, and stores that number in
    // size. With 40 declared, plugin_count still fits in and is filled, while bytes 40 to 119 keep
    // the pattern.
    fill(status, 0xAB, 40);
    api->status(&status);
    EXPECT_EQ(status.size, 40u);
    EXPECT_EQ(status.plugin_count, 1u);
    EXPECT_TRUE(rest_is(status, 40, 0xAB));

    // plugin_at: below 4 nothing at all; above the record's size the record.
    TrevnControlPlugin plugin;
    fill(plugin, 0xCD, 3);
    EXPECT_EQ(api->plugin_at(0, &plugin), 0);
    EXPECT_EQ(plugin.size, 3u);
    EXPECT_TRUE(rest_is(plugin, 4, 0xCD));
    // Stands for a caller whose record is longer than the table's: 112 bytes plus 88 more make the
    // declared 200. The slot must write back 112, so the caller can see how much was filled, and
    // leave the 88 bytes as they were.
    struct Larger {
        TrevnControlPlugin plugin;
        unsigned char more[88];
    } larger;
    std::memset(&larger, 0xCD, sizeof larger);
    larger.plugin.size = 200;
    EXPECT_EQ(api->plugin_at(0, &larger.plugin), 1);
    EXPECT_EQ(larger.plugin.size, 112u);
    EXPECT_STREQ(larger.plugin.id, "fixture-settings");
    EXPECT_STREQ(larger.plugin.state, "loaded");
    EXPECT_EQ(larger.plugin.setting_count, 6u);
    EXPECT_TRUE(rest_is(larger, 112, 0xCD));
    // One plugin was given to start(), so index 1 is the first one past the end and answers 0. A
    // caller can therefore walk the list until the first 0.
    EXPECT_EQ(api->plugin_at(1, &larger.plugin), 0);

    // setting_at: the size word is set first, then a size below 4 fails.
    TrevnControlSetting setting;
    fill(setting, 0xEE, 2);
    EXPECT_EQ(api->setting_at("fixture-settings", LEVEL, &setting), 0);
    EXPECT_EQ(setting.size, 2u);
    // The same call as above with a size of 0 instead of 2: this time the whole record is meant,
    // and 112 is written back. Together the two show that 0 is not treated as a size too small to
    // use.
    fill(setting, 0xEE, 0);
    EXPECT_EQ(api->setting_at("fixture-settings", LEVEL, &setting), 1);
    EXPECT_EQ(setting.size, 112u);
    EXPECT_STREQ(setting.name, "level");
    EXPECT_EQ(setting.has_max, 1u);
    EXPECT_EQ(setting.max, 10.0);
    EXPECT_EQ(setting.restart, 0u);
    EXPECT_EQ(setting.module, -1);

    // The answer record: 16 gets 16 bytes, 1 to 3 nothing, 0 the whole record.
    TrevnControlAnswer answer;
    // Sixteen bytes have room for the size and ok but not for the message. The lookup fails with
    // the same result code whatever the record's size is; only how much of the explanation reaches
    // the caller changes.
    fill(answer, 0xAB, 16);
    EXPECT_EQ(api->approve(0, "hash", &answer), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(answer.size, 16u);
    EXPECT_EQ(answer.ok, 0u);
    EXPECT_TRUE(rest_is(answer, 16, 0xAB));
    fill(answer, 0xAB, 2);
    EXPECT_EQ(api->approve(0, "hash", &answer), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(answer.size, 2u);
    EXPECT_TRUE(rest_is(answer, 4, 0xAB));
    fill(answer, 0xAB, 0);
    EXPECT_EQ(api->approve(0, "hash", &answer), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(answer.size, 272u);
    EXPECT_STREQ(answer.message, "no such plugin from a mod");
}

// An early plugin's state is final once the early phase loaded it; a main-phase plugin waits
// for the end of the main phase, and the counts stay 0 until then.
TEST(ControlTable, EarlyPluginsShowTheirStateOnceTheEarlyPhaseLoadedThem) {
    ControlWorld control;
    control.start({control.world.entry("fixture-gameplay"),
                   control.world.entry("fixture-sdk-throw"),
                   control.with_settings("fixture-settings")});
    const TrevnControlApi* api = control.api;
    // Starts from a zeroed record with its size set on each call, because a slot writes the size
    // back and a refused call leaves old contents standing. "(none)" keeps a refused call apart
    // from a state whose text is empty.
    const auto state_at = [&](uint32_t index) {
        TrevnControlPlugin plugin{};
        plugin.size = sizeof plugin;
        return api->plugin_at(index, &plugin) != 0 ? std::string(plugin.state) : "(none)";
    };
    // The plugins are listed in the order given to start(): 0 and 1 are early plugins and 2 waits
    // for the main phase. The existence of a row does not depend on loading.
    EXPECT_EQ(state_at(0), "pending");
    EXPECT_EQ(state_at(1), "pending");

    control.manager->load_phase(kPhaseEarly);
    EXPECT_EQ(state_at(0), "loaded");
    EXPECT_EQ(state_at(2), "pending");
    TrevnControlPlugin failed{};
    failed.size = sizeof failed;
    // A failed plugin keeps its row and its index. Its reason is there as soon as the early phase
    // ends.
    ASSERT_EQ(api->plugin_at(1, &failed), 1);
    EXPECT_STREQ(failed.state, "failed");
    EXPECT_STRNE(failed.reason, "");
    EXPECT_STREQ(failed.reason_message, "");  // translated once the main phase ended
    TrevnControlPlugin own{};
    own.size = sizeof own;
    // plugin_of finds the row from the plugin's own handle instead of an index. The handle is
    // taken from the manager's first record, which belongs to fixture-gameplay.
    ASSERT_EQ(api->plugin_of(control.manager->records()[0]->handle.get(), &own), 1);
    EXPECT_STREQ(own.state, "loaded");
    EXPECT_EQ(own.affects_gameplay, 1u);
    TrevnControlStatus status{};
    api->status(&status);
    // Row 1 already says "failed" and row 0 "loaded", yet both counts are 0. The counts are not a
    // live sum of the rows, so code that needs a plugin's state during loading has to read its
    // row.
    EXPECT_EQ(status.plugins_loaded, 0u);
    EXPECT_EQ(status.loaded_count, 0u);
    EXPECT_EQ(status.failed_count, 0u);

    control.manager->load_phase(kPhaseMain);
    control.state->note_plugins_loaded();
    EXPECT_EQ(state_at(2), "loaded");
    ASSERT_EQ(api->plugin_at(1, &failed), 1);
    EXPECT_STRNE(failed.reason_message, "");
}

TEST(ControlTable, SettingsChangeThroughThePluginsSettingsObject) {
    ControlWorld control;
    control.start({control.with_settings("fixture-settings")});
    control.load_all();
    const TrevnControlApi* api = control.api;
    // The capture begins after loading, so the lines it holds come from the edits below.
    test::LogCapture log;

    TrevnControlAnswer answer{};
    // The setting's type decides which member of the value is read: level takes the integer, so
    // the 0.0 and the null text play no part. A text setting such as name takes the third member
    // instead.
    TrevnControlValue seven{7, 0.0, nullptr};
    EXPECT_EQ(api->set_setting("fixture-settings", LEVEL, &seven, &answer), TREVN_OK);
    // applied says that the value took effect, ok that it was saved as well. Here both are 1; with
    // a values file that cannot be written, applied stays 1 and ok becomes 0.
    EXPECT_EQ(answer.applied, 1u);
    EXPECT_EQ(answer.ok, 1u);
    EXPECT_EQ(answer.notified, 1u);  // the fixture subscribed to level
    Captured text;
    EXPECT_EQ(api->setting_text("fixture-settings", LEVEL, TREVN_VALUE_IN_EFFECT, capture, &text),
              1);
    EXPECT_EQ(text.text, "7");
    EXPECT_EQ(api->setting_text("fixture-settings", LEVEL, TREVN_VALUE_DEFAULT, capture, &text), 1);
    EXPECT_EQ(text.text, "5");
    // IN_EFFECT, DEFAULT and SAVED are the kinds of value asked for in this test. A kind the slot
    // does not know answers 0 and is not treated as one of them.
    EXPECT_EQ(api->setting_text("fixture-settings", LEVEL, 3, capture, &text), 0);
    // This test program calls the slots itself: no plugin's code is the caller.
    EXPECT_TRUE(log.has("info  [trevn] setting level of fixture-settings set to 7 by ?"));

    // A missing value and a value out of range share the same result code. The message is what
    // sets them apart: it is empty for the missing one and begins with the setting's name for the
    // other.
    EXPECT_EQ(api->set_setting("fixture-settings", LEVEL, nullptr, &answer),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_STREQ(answer.message, "");
    // The schema's maximum for level is 10, so 42 is refused and not cut down to 10.
    TrevnControlValue too_big{42, 0.0, nullptr};
    EXPECT_EQ(api->set_setting("fixture-settings", LEVEL, &too_big, &answer),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_NE(std::string(answer.message).find("level: "), std::string::npos) << answer.message;
    // An option setting is set by the option's name. The fixture has two options, "slow" at 0 and
    // "fast" at 1, and "fast" is the default that reset_setting returns to below.
    EXPECT_EQ(api->set_setting_text("fixture-settings", MODE, "slow", &answer), TREVN_OK);
    EXPECT_EQ(api->setting_text("fixture-settings", MODE, TREVN_VALUE_SAVED, capture, &text), 1);
    EXPECT_EQ(text.text, "slow");
    EXPECT_EQ(api->reset_setting("fixture-settings", MODE, &answer), TREVN_OK);
    EXPECT_EQ(api->setting_text("fixture-settings", MODE, TREVN_VALUE_SAVED, capture, &text), 1);
    EXPECT_EQ(text.text, "fast");
    const char* name = nullptr;
    const char* label = nullptr;
    EXPECT_EQ(api->setting_option("fixture-settings", MODE, 0, &name, &label), 1);
    EXPECT_STREQ(name, "slow");
    EXPECT_STREQ(label, "Slow");
    // Index 2 is the first past the two options. The slot answers 0, so a caller can list the
    // options without knowing how many there are.
    EXPECT_EQ(api->setting_option("fixture-settings", MODE, 2, &name, &label), 0);
}

// The overlay relies on it: a value that takes effect but cannot be saved says so.
TEST(ControlTable, ASettingWhoseValuesFileCannotBeWrittenAnswersOkZeroWithTheError) {
    ControlWorld control;
    PluginLoadEntry entry = control.with_settings("fixture-settings");
    // A file where the plugin's data folder should be.
    test::write_file(entry.data_folder, "not a folder");
    control.start({std::move(entry)});
    control.load_all();
    test::LogCapture log;

    TrevnControlAnswer answer{};
    TrevnControlValue seven{7, 0.0, nullptr};
    // The result code is still OK, because the value did take effect. A caller that looks at the
    // code alone would miss that the value is gone at the next start; it has to read ok and
    // message as well.
    EXPECT_EQ(control.api->set_setting("fixture-settings", LEVEL, &seven, &answer), TREVN_OK);
    EXPECT_EQ(answer.applied, 1u);
    EXPECT_EQ(answer.ok, 0u);
    EXPECT_STRNE(answer.message, "");
    const std::vector<std::string> warnings = log.entries_of({"trevn"});
    ASSERT_FALSE(warnings.empty());
    // rfind with position 0 looks for a match at the start alone, so a result of 0 means "begins
    // with". The rest of the line is the reason the write failed and is left out of the
    // comparison.
    EXPECT_EQ(warnings.back().rfind("WARN  [trevn] setting level of fixture-settings set to 7 by "
                                    "?; settings.toml not written: ",
                                    0),
              0u)
        << warnings.back();
}

// Every text, record and out-cell a caller passes is its own memory, read and written under
// the guard. With a bad pointer in any one argument (a freed page, a page without access, a
// text that runs into one, a read-only record or cell) a slot answers as for a missing one,
// writes nothing else and changes nothing; the same calls with good memory then answer as
// usual from another thread, so no lock was left held.
TEST(ControlTable, BadPointersInEverySlotAreRefusedWithoutAFault) {
    ControlWorld control;
    control.start({control.with_settings("fixture-settings"),
                   control.world.entry("fixture-modules"), control.world.entry("fixture-early"),
                   control.world.entry("fixture-main")});
    control.load_all();
    const TrevnControlApi* api = control.api;
    TrevnPlugin* self = test::record_of(*control.manager, "fixture-settings").handle.get();
    test::BadMemory bad;
    const char* freed = bad.freed_text();
    const char* endless = bad.endless;
    const char* short_run = bad.runs_out_after(10);

    // Good memory for every argument; each case swaps one argument for a bad pointer.
    TrevnControlStatus status{};
    TrevnControlPlugin plugin{};
    TrevnControlSetting setting{};
    TrevnControlModule module{};
    TrevnControlSwitch state{};
    TrevnControlDependency dependency{};
    TrevnControlNextStart next{};
    TrevnControlCrash crash{};
    TrevnControlModPlugin mod_plugin{};
    TrevnControlAnswer answer{};
    const char* name = nullptr;
    const char* label = nullptr;
    Captured text;
    TrevnControlValue seven{7, 0.0, nullptr};
    TrevnControlValue words{0, 0.0, "words"};
    TrevnControlValue freed_text{0, 0.0, freed};
    const char* english = "Close";
    // A slot writes the size back, and one case's call may leave a smaller number than the next
    // needs, so the size is set anew right before each call that passes a record.
    const auto sized = [](auto& record) {
        record.size = sizeof record;
        return &record;
    };
    // The bad pointer, or the good one given.
    const auto as = [](const void* bad_pointer, auto* good) {
        return bad_pointer != nullptr
                   ? reinterpret_cast<decltype(good)>(const_cast<void*>(bad_pointer))
                   : good;
    };
    const auto note = [](void*, const TrevnCrashContext*, char*, size_t) -> size_t { return 0; };

    // Both expected results are 64-bit integers so that counts, found flags, sizes and result
    // codes fit the same table. `refused` is compared for each bad pointer of the case, `answered`
    // for the one call with good memory.
    struct Case {
        std::string what;
        // The call with the bad pointer given, or with good memory for null.
        std::function<int64_t(const void* bad)> call;
        int64_t refused;
        int64_t answered;
    };
    const int64_t invalid = TREVN_ERROR_INVALID_ARGUMENT;
    const int64_t not_found = TREVN_ERROR_NOT_FOUND;
    // The order matters for the second pass, which runs the good calls one after another on one
    // state. The cases that set mode to "slow" come before those that reset it, so mode ends at
    // "fast" as checked below. Cases that can give the same answer twice, such as 0 and 0, still
    // test that a bad pointer causes no fault.
    const std::vector<std::pair<Case, std::vector<const void*>>> cases = {
        {{"status, record",
          [&](const void* b) {
              // status returns nothing, so the size it wrote serves as the result. The record is
              // cleared first: a refused call leaves 0 and a good one leaves the full size.
              status = TrevnControlStatus{};
              api->status(as(b, &status));
              return int64_t{status.size};
          },
          0, sizeof status},
         {bad.freed, bad.no_access, bad.read_only}},
        {{"plugin_at, record",
          [&](const void* b) { return api->plugin_at(0, as(b, sized(plugin))); }, 0, 1},
         {bad.freed, bad.read_only}},
        {{"setting_count, id",
          [&](const void* b) { return api->setting_count(as(b, "fixture-settings")); }, 0, 6},
         {freed, endless}},
        {{"setting_at, id",
          [&](const void* b) {
              return api->setting_at(as(b, "fixture-settings"), LEVEL, sized(setting));
          },
          0, 1},
         {freed, short_run}},
        {{"setting_at, record",
          [&](const void* b) {
              return api->setting_at("fixture-settings", LEVEL, as(b, sized(setting)));
          },
          0, 1},
         {bad.freed, bad.read_only}},
        {{"setting_option, id",
          [&](const void* b) {
              return api->setting_option(as(b, "fixture-settings"), MODE, 0, &name, &label);
          },
          0, 1},
         {freed}},
        {{"setting_option, name cell",
          [&](const void* b) {
              return api->setting_option("fixture-settings", MODE, 0, as(b, &name), &label);
          },
          0, 1},
         {bad.freed, bad.read_only}},
        {{"setting_option, label cell",
          [&](const void* b) {
              return api->setting_option("fixture-settings", MODE, 0, &name, as(b, &label));
          },
          0, 1},
         {bad.no_access, bad.read_only}},
        {{"setting_text, id",
          [&](const void* b) {
              return api->setting_text(as(b, "fixture-settings"), LEVEL, TREVN_VALUE_SAVED, capture,
                                       &text);
          },
          0, 1},
         {freed}},
        {{"set_setting, id",
          [&](const void* b) {
              return api->set_setting(as(b, "fixture-settings"), LEVEL, &seven, &answer);
          },
          not_found, TREVN_OK},
         {freed, short_run}},
        {{"set_setting, value",
          [&](const void* b) {
              return api->set_setting("fixture-settings", LEVEL, as(b, &seven), &answer);
          },
          invalid, TREVN_OK},
         {bad.freed, bad.no_access}},
        {{"set_setting, value's text",
          [&](const void* b) {
              // The bad pointer sits one level down: the value record itself is readable and its
              // text is not. So `b` only picks between two prepared values, and name is used
              // because its type reads the text.
              return api->set_setting("fixture-settings", NAME, b != nullptr ? &freed_text : &words,
                                      &answer);
          },
          invalid, TREVN_OK},
         {freed}},
        {{"set_setting, answer",
          [&](const void* b) {
              return api->set_setting("fixture-settings", LEVEL, &seven, as(b, sized(answer)));
          },
          invalid, TREVN_OK},
         {bad.freed, bad.read_only}},
        {{"set_setting_text, id",
          [&](const void* b) {
              return api->set_setting_text(as(b, "fixture-settings"), MODE, "slow", &answer);
          },
          not_found, TREVN_OK},
         {endless}},
        {{"set_setting_text, text",
          [&](const void* b) {
              return api->set_setting_text("fixture-settings", MODE, as(b, "slow"), &answer);
          },
          invalid, TREVN_OK},
         {freed, short_run}},
        {{"set_setting_text, answer",
          [&](const void* b) {
              return api->set_setting_text("fixture-settings", MODE, "slow", as(b, sized(answer)));
          },
          invalid, TREVN_OK},
         {bad.read_only}},
        {{"reset_setting, id",
          [&](const void* b) {
              return api->reset_setting(as(b, "fixture-settings"), MODE, &answer);
          },
          not_found, TREVN_OK},
         {freed}},
        {{"reset_setting, answer",
          [&](const void* b) {
              return api->reset_setting("fixture-settings", MODE, as(b, sized(answer)));
          },
          invalid, TREVN_OK},
         {bad.freed}},
        {{"settings_note, id",
          [&](const void* b) {
              return api->settings_note(as(b, "fixture-settings"), 0, capture, &text);
          },
          0, 0},
         {freed}},
        {{"newest_crash, record",
          [&](const void* b) { return api->newest_crash(as(b, sized(crash))); }, 0, 0},
         {bad.freed}},
        {{"disable_plugin, id",
          [&](const void* b) { return api->disable_plugin(as(b, "fixture-main"), &answer); },
          invalid, TREVN_OK},
         {freed, short_run}},
        {{"disable_plugin, answer",
          [&](const void* b) { return api->disable_plugin("fixture-main", as(b, sized(answer))); },
          invalid, TREVN_OK},
         {bad.freed, bad.read_only}},
        {{"mod_plugin_at, record",
          [&](const void* b) { return api->mod_plugin_at(0, as(b, sized(mod_plugin))); }, 0, 0},
         {bad.freed}},
        {{"approve, hash", [&](const void* b) { return api->approve(0, as(b, "hash"), &answer); },
          invalid, not_found},
         {freed}},
        {{"approve, answer",
          [&](const void* b) { return api->approve(0, "hash", as(b, sized(answer))); }, invalid,
          not_found},
         {bad.read_only}},
        {{"revoke, answer", [&](const void* b) { return api->revoke(0, as(b, sized(answer))); },
          invalid, not_found},
         {bad.freed}},
        {{"plugin_of, handle",
          [&](const void* b) { return api->plugin_of(as(b, self), sized(plugin)); }, 0, 1},
         {bad.freed}},
        {{"plugin_of, record",
          [&](const void* b) { return api->plugin_of(self, as(b, sized(plugin))); }, 0, 1},
         {bad.freed, bad.read_only}},
        {{"translate, id",
          [&](const void* b) {
              // No translation is loaded, so both a readable and an unreadable id end with the
              // English pointer coming back, and the comparison gives 1 in both passes.
              return int64_t{api->translate(as(b, "fixture-settings"), english) == english};
          },
          1, 1},
         {freed}},
        {{"translate, English text",
          [&](const void* b) {
              // The result is compared with whatever pointer went in, the bad one included. A text
              // that cannot be read comes back as the same address, so the caller sees what it
              // passed in and not null.
              const char* given = as(b, english);
              return int64_t{api->translate("fixture-settings", given) == given};
          },
          1, 1},
         {freed, short_run}},
        {{"translate_mod_plugin, English text",
          [&](const void* b) {
              const char* given = as(b, english);
              return int64_t{api->translate_mod_plugin(0, given) == given};
          },
          1, 1},
         {freed}},
        {{"module_count, id",
          [&](const void* b) { return api->module_count(as(b, "fixture-modules")); }, 0, 2},
         {freed}},
        {{"module_at, id",
          [&](const void* b) { return api->module_at(as(b, "fixture-modules"), 1, sized(module)); },
          0, 1},
         {freed}},
        {{"module_at, record",
          [&](const void* b) { return api->module_at("fixture-modules", 1, as(b, sized(module))); },
          0, 1},
         {bad.freed, bad.read_only}},
        {{"mod_plugin_module_at, record",
          [&](const void* b) { return api->mod_plugin_module_at(0, 0, as(b, sized(module))); }, 0,
          0},
         {bad.freed}},
        {{"switch_state, target",
          [&](const void* b) {
              return api->switch_state(as(b, "fixture-modules.beta"), TREVN_SWITCH_ON_OFF,
                                       sized(state));
          },
          0, 1},
         {freed}},
        {{"switch_state, record",
          [&](const void* b) {
              return api->switch_state("fixture-modules.beta", TREVN_SWITCH_ON_OFF,
                                       as(b, sized(state)));
          },
          0, 1},
         {bad.freed, bad.read_only}},
        {{"set_switch, target",
          [&](const void* b) {
              // This case sends the switch to 1, the on position, so the call is a real edit of
              // trevn.toml in the good pass. Being refused for a bad target must therefore leave
              // no file behind.
              return api->set_switch(as(b, "fixture-modules.beta"), TREVN_SWITCH_ON_OFF, 1,
                                     sized(state), &answer);
          },
          invalid, TREVN_OK},
         {freed, short_run}},
        {{"set_switch, state record",
          [&](const void* b) {
              return api->set_switch("fixture-modules.beta", TREVN_SWITCH_ON_OFF, 1,
                                     as(b, sized(state)), &answer);
          },
          invalid, TREVN_OK},
         {bad.freed, bad.read_only}},
        {{"set_switch, answer",
          [&](const void* b) {
              return api->set_switch("fixture-modules.beta", TREVN_SWITCH_ON_OFF, 1, sized(state),
                                     as(b, sized(answer)));
          },
          invalid, TREVN_OK},
         {bad.read_only}},
        {{"dependency_at, id",
          [&](const void* b) {
              return api->dependency_at(as(b, "fixture-main"), 0, sized(dependency));
          },
          0, 1},
         {freed}},
        {{"dependency_at, record",
          [&](const void* b) {
              return api->dependency_at("fixture-main", 0, as(b, sized(dependency)));
          },
          0, 1},
         {bad.freed, bad.read_only}},
        {{"next_start_of, id",
          [&](const void* b) { return api->next_start_of(as(b, "fixture-main"), sized(next)); }, 0,
          0},
         {freed}},
        {{"next_start_of, record",
          [&](const void* b) { return api->next_start_of("fixture-main", as(b, sized(next))); }, 0,
          0},
         {bad.freed}},
        {{"next_start_at, record",
          [&](const void* b) { return api->next_start_at(0, as(b, sized(next))); }, 0, 0},
         {bad.freed}},
        {{"set_crash_note, handle",
          [&](const void* b) {
              // The first call's result is what the case compares. The second call goes through
              // the good handle with a null callback after either outcome, and its result is not
              // looked at.
              const int64_t result = api->set_crash_note(as(b, self), note, nullptr);
              api->set_crash_note(self, nullptr, nullptr);
              return result;
          },
          invalid, TREVN_OK},
         {bad.freed}},
    };
    // Created after loading, so that lines from the load do not break the check for an empty log
    // below.
    test::LogCapture log;
    // All bad calls come before any good one. Were they mixed, a good call would create
    // trevn.toml, fill the name and label cells and write to the log, and the checks that nothing
    // changed would prove nothing.
    for (const auto& [c, pointers] : cases) {
        for (const void* pointer : pointers) EXPECT_EQ(c.call(pointer), c.refused) << c.what;
    }
    // Nothing changed, nothing was written where a good cell was given, nothing was logged.
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(label, nullptr);
    EXPECT_EQ(text.calls, 0);
    EXPECT_FALSE(std::filesystem::exists(control.trevn.path / L"trevn.toml"));
    EXPECT_TRUE(log.entries().empty());
    // The good calls run on a different thread because a lock that its holder may take again would
    // not show up on this one. A lock left held makes the join hang instead of failing an
    // expectation.
    std::thread([&] {
        for (const auto& [c, pointers] : cases) EXPECT_EQ(c.call(nullptr), c.answered) << c.what;
    }).join();
    EXPECT_EQ(api->setting_text("fixture-settings", MODE, TREVN_VALUE_SAVED, capture, &text), 1);
    EXPECT_EQ(text.text, "fast");
    // The good calls that disable a plugin and turn a switch do write the file. That gives the
    // earlier check its meaning: the file was absent because the bad calls were refused, not
    // because nothing here ever writes it.
    EXPECT_TRUE(std::filesystem::exists(control.trevn.path / L"trevn.toml"));
}

// Works out the expected value on its own from the exact bytes: the first 16 hex digits of the
// SHA-256, in four groups of four. For the bytes "abc", whose digest begins ba7816bf8f01cfea, it
// gives "ba78-16bf-8f01-cfea".
std::string fingerprint_of(const std::string& bytes) {
    const std::string digest = sha256_hex(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return digest.substr(0, 4) + "-" + digest.substr(4, 4) + "-" + digest.substr(8, 4) + "-" +
           digest.substr(12, 4);
}

TEST(ControlFingerprint, SortedLinesWhateverTheOrderTheyCameIn) {
    // The hashed text has the lines sorted and a newline after each one, the last included. Two
    // players with the same plugins in a different load order therefore get the same fingerprint.
    const std::string expected = fingerprint_of("a-first 1.0.0\nb-second 2.0.0 speed=3\n");
    EXPECT_EQ(list_fingerprint({"b-second 2.0.0 speed=3", "a-first 1.0.0"}), expected);
    EXPECT_EQ(list_fingerprint({"a-first 1.0.0", "b-second 2.0.0 speed=3"}), expected);
    // An empty list gives an empty text, not the digest of zero bytes, so "no gameplay plugins"
    // can be told from a real fingerprint.
    EXPECT_EQ(list_fingerprint({}), "");
}

TEST(ControlFingerprint, APluginTheGateTookOutOfAnIronmanGameLeavesTheList) {
    ControlWorld control;
    control.start({control.world.entry("fixture-gameplay")});
    control.load_all();
    TrevnControlStatus status{};
    control.api->status(&status);
    EXPECT_EQ(status.gameplay_count, 1u);
    // The hashed line is the plugin's id and version with a space between and, unlike "b-second
    // 2.0.0 speed=3" above, nothing after the version.
    EXPECT_STREQ(status.gameplay_fingerprint, fingerprint_of("fixture-gameplay 1.0.0\n").c_str());
    // It offers no opt-in: it would not stay in a multiplayer game either.
    EXPECT_STREQ(status.multiplayer_fingerprint, "");

    const uint32_t ironman[6] = {24, 1, 1, 0, 1, 0};
    // Reaches the state through the gate whose address start() handed over; the state itself is
    // not called. After this, status reports a session and ironman, and the plugin drops out of
    // the gameplay count.
    control.world.gate.on_session(ironman);
    // Clearing the record sets its size back to 0, which asks for the whole record again, and
    // keeps values from the first call from passing for new ones.
    status = TrevnControlStatus{};
    control.api->status(&status);
    EXPECT_EQ(status.in_session, 1u);
    EXPECT_EQ(status.ironman, 1u);
    EXPECT_EQ(status.gameplay_count, 0u);
    EXPECT_STREQ(status.gameplay_fingerprint, "");
}

// Written dependencies of the overlay, optional ones too, make a plugin needed; the one the
// start plan adds to gameplay plugins does not.
TEST(ControlState, TheOverlayNeedsWhatItsManifestDependsOn) {
    ControlWorld control;
    PluginLoadEntry overlay = control.world.entry("trevn-overlay");
    // The manifest's own dependencies are dropped so that the two built below are the only ones.
    // One is optional but written, the other is marked implied; the test turns on that difference.
    overlay.manifest.dependencies.clear();
    Dependency optional;
    optional.id = "fixture-gameplay";
    optional.optional = true;
    Dependency implicit;
    implicit.id = "fixture-settings";
    implicit.implied = true;
    overlay.manifest.dependencies = {optional, implicit};
    // Nothing is loaded in this test. What the overlay needs and what the next start will do are
    // answered from the manifests and trevn.toml, so load_all() is not called.
    control.start({std::move(overlay), control.world.entry("fixture-gameplay"),
                   control.with_settings("fixture-settings")});
    const TrevnControlApi* api = control.api;

    TrevnControlAnswer answer{};
    EXPECT_EQ(api->disable_plugin("fixture-gameplay", &answer), TREVN_ERROR_UNSUPPORTED);
    EXPECT_STREQ(answer.message,
                 "the overlay needs fixture-gameplay; turn it off in Trevn Manager");
    // The overlay cannot turn itself off either, although no other plugin here depends on it.
    EXPECT_EQ(api->disable_plugin("trevn-overlay", &answer), TREVN_ERROR_UNSUPPORTED);
    EXPECT_EQ(api->disable_plugin("fixture-settings", &answer), TREVN_OK);
    EXPECT_EQ(answer.ok, 1u);
    // The id is looked for with its quotes, so it has to stand in the file as a quoted text of its
    // own and not as part of a longer word.
    EXPECT_NE(test::read_file(control.trevn.path / L"trevn.toml").find("\"fixture-settings\""),
              std::string::npos);
    TrevnControlSwitch state{};
    state.size = sizeof state;
    EXPECT_EQ(api->switch_state("fixture-gameplay", TREVN_SWITCH_ON_OFF, &state), 1);
    EXPECT_EQ(state.changeable, 0u);
    EXPECT_STREQ(state.why_not, "needed");
    // The slot writes the size back, so it is set again before the record is used a second time.
    state.size = sizeof state;
    EXPECT_EQ(api->switch_state("fixture-settings", TREVN_SWITCH_ON_OFF, &state), 1);
    // The edit concerns the next start alone: the plugin stays on in this game while on_next_start
    // already says 0. It remains changeable, so the player can take the choice back.
    EXPECT_EQ(state.on_now, 1u);
    EXPECT_EQ(state.on_next_start, 0u);
    EXPECT_EQ(state.changeable, 1u);
    EXPECT_EQ(api->switch_state("fixture-settings", 3, &state), 0);
}

TEST(ControlState, AFileThatCannotBeWrittenLeavesTheViewOfTheNextStartAsItWas) {
    ControlWorld control;
    control.start({control.world.entry("fixture-gameplay")});
    // A folder where trevn.toml should be.
    std::filesystem::create_directories(control.trevn.path / L"trevn.toml");
    test::LogCapture log;
    TrevnControlAnswer answer{};
    // The state record may be left out with null, which is not the same as a bad pointer. The
    // answer's size is 0 from its initializer, so the whole answer is written.
    EXPECT_EQ(control.api->set_switch("fixture-gameplay", TREVN_SWITCH_ON_OFF, 0, nullptr, &answer),
              TREVN_ERROR_INTERNAL);
    EXPECT_EQ(answer.ok, 0u);
    EXPECT_STRNE(answer.message, "");
    TrevnControlSwitch state{};
    state.size = sizeof state;
    control.api->switch_state("fixture-gameplay", TREVN_SWITCH_ON_OFF, &state);
    // Had the state changed its view before the write, this would read 0 while the file still
    // starts the plugin. The view may follow only a write that went through.
    EXPECT_EQ(state.on_next_start, 1u);
    const std::vector<std::string> lines = log.entries_of({"trevn"});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(
                  "WARN  [trevn] cannot change fixture-gameplay in trevn.toml (asked by ?): ", 0),
              0u)
        << lines.back();
}

// An edit of trevn.toml waits for the file while another program holds it, but not under the
// lock that the reads of the state take (the overlay's frame reads them while its edits
// wait); the view of the next start follows the write once it went through.
TEST(ControlState, AnEditThatWaitsForAHeldTrevnTomlKeepsNoReaderWaiting) {
    ControlWorld control;
    control.start({control.world.entry("fixture-gameplay")});
    const std::filesystem::path toml = control.trevn.path / L"trevn.toml";
    // The edit has to replace an existing file, since that is the step that can be held up. The
    // file's content names no plugin, so fixture-gameplay is on at the next start until the edit
    // lands.
    test::write_file(toml, "enabled = true\n");
    // Starts as a failure, so an edit that never got as far as its assignment cannot pass for a
    // good one.
    TrevnResult result = TREVN_ERROR_INTERNAL;
    TrevnControlSwitch during{};
    during.size = sizeof during;
    {
        test::HeldReplace held(toml);
        std::thread edit([&] {
            TrevnControlAnswer answer{};
            result = control.api->set_switch("fixture-gameplay", TREVN_SWITCH_ON_OFF, 0, nullptr,
                                             &answer);
        });
        // Has to come before the read: until the edit is known to be waiting at the file, a quick
        // read would not show that the lock is free. As this is an EXPECT, a failure still goes on
        // to let the file go and join the thread.
        EXPECT_TRUE(held.replace_waits()) << "the edit never waited for the held file";
        // The file is let go in the second function, after the read has been judged. Letting it go
        // sooner could end the edit first; not letting it go at all would leave the join below
        // waiting.
        const bool read_at_once = test::ends_at_once(
            [&] { control.api->switch_state("fixture-gameplay", TREVN_SWITCH_ON_OFF, &during); },
            [&](bool) { held.let_go(); });
        edit.join();
        EXPECT_TRUE(read_at_once) << "a read of the state waited for an edit's file";
    }
    EXPECT_EQ(result, TREVN_OK);
    // The read made during the wait still has to show the old value 1, and the one made after the
    // join shows 0. The two together fix the moment at which the view changes.
    EXPECT_EQ(during.on_next_start, 1u);
    TrevnControlSwitch after{};
    after.size = sizeof after;
    control.api->switch_state("fixture-gameplay", TREVN_SWITCH_ON_OFF, &after);
    EXPECT_EQ(after.on_next_start, 0u);
    EXPECT_NE(test::read_file(toml).find("fixture-gameplay"), std::string::npos)
        << test::read_file(toml);
}

// At the game's exit the edits close: an edit that waits for a held trevn.toml is waited for
// and written whole, and an edit asked afterwards writes nothing, so that none is cut off
// halfway with its new copy of the file left behind; each one refused is logged.
TEST(ControlState, TheExitWaitsForAnEditUnderWayAndRefusesLaterOnes) {
    ControlWorld control;
    control.start({control.world.entry("fixture-gameplay")});
    const std::filesystem::path toml = control.trevn.path / L"trevn.toml";
    test::write_file(toml, "enabled = true\n");
    test::LogCapture log;
    TrevnResult result = TREVN_ERROR_INTERNAL;
    // Filled on the exiting thread straight after close_edits returns. Reading the file after both
    // joins would only show that the edit was written at some time, not that the exit had waited
    // for it.
    std::string toml_at_close;
    {
        test::HeldReplace held(toml);
        std::thread edit([&] {
            TrevnControlAnswer answer{};
            result = control.api->set_switch("fixture-gameplay", TREVN_SWITCH_ON_OFF, 0, nullptr,
                                             &answer);
        });
        ASSERT_TRUE(held.replace_waits()) << "the edit never waited for the held file";
        std::thread exiting([&] {
            // A minute is far more than the edit needs once the file is free, so close_edits is
            // expected to return because the edit ended and not because the deadline passed.
            control.state->close_edits(deadline_in(60000));
            toml_at_close = test::read_file(toml);
        });
        held.let_go();
        exiting.join();
        edit.join();
    }
    EXPECT_EQ(result, TREVN_OK);
    EXPECT_NE(toml_at_close.find("fixture-gameplay"), std::string::npos)
        << "the exit did not wait for the edit under way: " << toml_at_close;

    // One row for each way of editing trevn.toml tried after the close. `line` is compared whole,
    // since here the reason is the loader's own fixed text and not an error that varies.
    struct Later {
        const char* what;
        std::function<TrevnResult(TrevnControlAnswer&)> edit;
        const char* line;
    };
    const Later later[] = {
        {"switch",
         [&](TrevnControlAnswer& answer) {
             return control.api->set_switch("fixture-gameplay", TREVN_SWITCH_ON_OFF, 1, nullptr,
                                            &answer);
         },
         "WARN  [trevn] cannot change fixture-gameplay in trevn.toml (asked by ?): the game "
         "exits"},
        {"disable",
         [&](TrevnControlAnswer& answer) {
             return control.api->disable_plugin("fixture-gameplay", &answer);
         },
         "WARN  [trevn] cannot disable fixture-gameplay at the next start (asked by ?): the "
         "game exits"},
    };
    // Taken after the first edit is in, so the comparison at the end shows that the refused edits
    // left the file exactly as that edit wrote it.
    const std::string written = test::read_file(toml);
    for (const Later& edit : later) {
        SCOPED_TRACE(edit.what);
        TrevnControlAnswer answer{};
        answer.size = sizeof answer;
        EXPECT_EQ(edit.edit(answer), TREVN_ERROR_INTERNAL);
        EXPECT_STREQ(answer.message, "the game exits");
        const std::vector<std::string> lines = log.entries_of({"trevn"});
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), edit.line);
    }
    EXPECT_EQ(test::read_file(toml), written);
    // The temporary path is a copy, so `toml` itself is not changed. += adds to the name without a
    // separator, which gives trevn.toml.trevn-new, the name of the new copy that a write cut off
    // halfway would leave behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(toml) += L".trevn-new"));
}

// The context is the test's uint64_t. A missing payload, or one whose size is too small to hold
// the whole record, is stored as 0, which cannot equal the real deadline, so the comparison in the
// test fails instead of reading past the record.
void record_exit_deadline(const char*, const void* payload, void* context) {
    const auto* exit = static_cast<const TrevnControlExit*>(payload);
    *static_cast<uint64_t*>(context) =
        exit != nullptr && exit->size >= sizeof *exit ? exit->deadline_ms : 0;
}

// A write that never returns (the replace's pause held until the test lets go) under an edit of
// trevn.toml and under a store of a plugin's settings: the exit's work ends by its deadline all
// the same, and the log names both edits. The plugins are told the deadline with the event.
TEST(ControlState, TheExitEndsByItsDeadlineWhenAWriteNeverReturns) {
    ControlWorld control;
    PluginLoadEntry with_settings = control.with_settings("fixture-settings");
    const std::filesystem::path values = with_settings.data_folder / L"settings.toml";
    // Both files exist before the start, because both writes are to be stopped while replacing
    // one. The saved level begins at 2, so reading 7 later can only come from the store in this
    // test.
    test::write_file(values, "level = 2\n");
    control.start({std::move(with_settings), control.world.entry("fixture-gameplay")});
    control.load_all();
    const std::filesystem::path toml = control.trevn.path / L"trevn.toml";
    test::write_file(toml, "enabled = true\n");
    uint64_t told = 0;
    // Subscribed under the id of a loaded plugin, and before the exit runs, so the event's payload
    // can be compared with the deadline that was handed to the exit.
    ASSERT_EQ(control.world.services.subscribe("fixture-settings", TREVN_CONTROL_EXIT_EVENT,
                                               record_exit_deadline, &told),
              TREVN_OK);
    test::LogCapture log;
    std::vector<std::string> lines;
    bool ended = false;
    uint64_t deadline = 0;
    {
        // Two separate holds, one per file: the first stops the edit of trevn.toml, the second the
        // store of the plugin's values. Each stays until the exit has been judged.
        test::HeldReplace held(toml);
        test::HeldOpen values_held(values);
        std::thread edit([&] {
            TrevnControlAnswer answer{};
            control.api->set_switch("fixture-gameplay", TREVN_SWITCH_ON_OFF, 0, nullptr, &answer);
        });
        ASSERT_TRUE(held.replace_waits()) << "the edit never waited for the held file";
        std::thread store([&] {
            TrevnControlAnswer answer{};
            TrevnControlValue seven{7, 0.0, nullptr};
            control.api->set_setting("fixture-settings", LEVEL, &seven, &answer);
        });
        // The saved value reads "7" before its file has been written, which makes it the sign that
        // the store is under way. The exit must not start sooner, or there would be no unfinished
        // store for it to name. A new Captured is used on each try.
        ASSERT_TRUE(test::wait_until([&] {
            Captured saved;
            control.api->setting_text("fixture-settings", LEVEL, TREVN_VALUE_SAVED, capture,
                                      &saved);
            return saved.text == "7";
        }));
        ended = test::ends_by_deadline(
            1000,
            [&](uint64_t exit_deadline) {
                // Kept so that it can be compared with what the subscriber was told: the event has
                // to carry this same deadline and not one of its own.
                deadline = exit_deadline;
                finish_edits_at_exit(control.world.services, control.state.get(),
                                     control.manager.get(), deadline);
            },
            [&](bool) {
                // The log is copied before the files are let go. Once they are free the writes can
                // finish and log more, and those lines must not count as what the exit had said by
                // its deadline. The joins come afterwards, since neither thread can end before.
                lines = log.entries_of({"trevn"});
                values_held.release();
                held.let_go();
            });
        edit.join();
        store.join();
    }
    EXPECT_TRUE(ended) << "the exit waited past its deadline for a write that never returned";
    EXPECT_EQ(told, deadline);
    // Compares whole lines wherever they stand in the log, because the order in which the two
    // edits are named is not fixed by this test.
    const auto named = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(
        named("WARN  [trevn] cannot change fixture-gameplay in trevn.toml (asked by ?): "
              "the game exits before its write ended"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(
        named("WARN  [trevn] the settings of fixture-settings changed in this game are "
              "not saved: the game exits before they were written"))
        << ::testing::PrintToString(lines);
}

// A value whose write failed (the file held) is written by the exit once the file is free; when
// the exit's own write never returns (the replace's pause held), the exit ends by its deadline
// all the same and names the plugin whose settings it could not write.
TEST(ControlState, TheExitWritesTheSettingsNotYetWrittenOrNamesThem) {
    // Each round builds its own world, so the file, the settings and the log of the first cannot
    // help the second. The two rounds differ only in whether the file is held again while the exit
    // runs.
    for (const bool write_returns : {true, false}) {
        SCOPED_TRACE(write_returns ? "the file is free" : "the write never returns");
        ControlWorld control;
        PluginLoadEntry with_settings = control.with_settings("fixture-settings");
        const std::filesystem::path values = with_settings.data_folder / L"settings.toml";
        test::write_file(values, "level = 2\n");
        control.start({std::move(with_settings)});
        control.load_all();
        // A reference into the manager's record, needed because no slot tells whether a value is
        // still waiting to be written. It stays valid as long as this round's world does.
        PluginSettings& settings = test::record_of(*control.manager, "fixture-settings").settings;
        {
            // Both helpers last until the end of this block. After it the file is free again,
            // while the value 7 is in effect and still unwritten, which is the state in which the
            // exit has to find it.
            const test::HeldOpen held(values);
            const test::ReplacePauses no_pauses;
            TrevnControlAnswer answer{};
            TrevnControlValue seven{7, 0.0, nullptr};
            ASSERT_EQ(control.api->set_setting("fixture-settings", LEVEL, &seven, &answer),
                      TREVN_OK);
            ASSERT_EQ(answer.ok, 0u) << "a held file was written";
        }
        test::LogCapture log;
        std::vector<std::string> lines;
        bool ended = false;
        {
            // An optional lets the hold exist in one round and not in the other while sharing the
            // scope. It must outlive the exit call and the wait below, and be let go in between.
            std::optional<test::HeldReplace> held;
            if (!write_returns) held.emplace(values);
            const auto run_exit = [&](uint64_t deadline) {
                finish_edits_at_exit(control.world.services, control.state.get(),
                                     control.manager.get(), deadline);
            };
            const auto let_go = [&](bool) {
                // As in the test above, the log is copied before the hold ends, so that it shows
                // what was said while the write was still stuck.
                lines = log.entries_of({"trevn"});
                if (held) held->let_go();
            };
            // A write that returns is waited for; one that never does, only up to the deadline.
            ended = write_returns
                        ? test::ends_at_once([&] { run_exit(deadline_in(60000)); }, let_go)
                        : test::ends_by_deadline(1000, run_exit, let_go);
            // The exit's write goes on past the deadline and ends once the file is let go; a
            // save of the test's own waits until it has let go of the settings.
            EXPECT_TRUE(test::wait_until([&] { return !settings.has_unsaved(); }));
            std::string error;
            EXPECT_TRUE(settings.save_unsaved(error)) << error;
        }
        EXPECT_TRUE(ended) << "the exit waited past its deadline for a write that never returned";
        // Checked in both rounds: the stuck write was not cancelled, only no longer waited for, so
        // it too ends with level 7 in the file once it is let go.
        EXPECT_NE(test::read_file(values).find("level = 7\n"), std::string::npos)
            << test::read_file(values);
        // Other lines may be logged without harm, so just those about unsaved settings are
        // compared. The list must be empty when the write returned and hold exactly one line when
        // it did not, which also rules out a warning given twice.
        std::vector<std::string> not_saved;
        for (const std::string& line : lines) {
            if (line.find("not saved") != std::string::npos) not_saved.push_back(line);
        }
        EXPECT_EQ(not_saved,
                  write_returns
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{
                            "WARN  [trevn] the settings of fixture-settings changed in this game "
                            "are not saved: the game exits before they were written"});
    }
}

// A plugin's translations in the player's language: a file that is there but cannot be used
// is named in one warning; a good one translates through the slot.
TEST(ControlState, PluginsTranslationsInThePlayersLanguage) {
    test::TempFolder folders;
    const std::filesystem::path good = folders.path / L"good";
    const std::filesystem::path broken = folders.path / L"broken";
    // \xC3\x9F is the letter ß in UTF-8. The literal is broken after it because a hex escape runs
    // on through all hex digits that follow, and the "e" of the ending would be taken as one.
    test::write_file(good / L"translations" / L"de.toml",
                     "status = \"checked\"\n[text]\n\"Close\" = \"Schlie\xC3\x9F"
                     "en\"\n");
    test::write_file(broken / L"translations" / L"de.toml", "status = \"checked\"\n[text\n");
    test::LogCapture log;
    const TranslationsResult loaded = plugin_translations_for_start("de", good, "good");
    ASSERT_TRUE(loaded.translations.has_value()) << loaded.error;
    EXPECT_FALSE(plugin_translations_for_start("de", broken, "broken").translations.has_value());
    EXPECT_FALSE(plugin_translations_for_start("de", folders.path / L"none", "none")
                     .translations.has_value());
    const std::vector<std::string> lines = log.entries_of({"trevn"});
    // Three folders were tried and one line is expected: the good file needs no warning, and a
    // plugin without a translation file is an ordinary case, not an error.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARN  [trevn] broken: translations/de.toml:2 ignored: ", 0), 0u)
        << lines[0];

    // Neither a plugin manager nor a folder is given; the language and the tables are all that the
    // slots used below need.
    PreparedControlState prepared;
    prepared.language = "de";
    prepared.plugin_translations["good"] =
        TranslationTable(loaded.translations->texts.begin(), loaded.translations->texts.end());
    ControlState state(std::move(prepared));
    const TrevnControlApi* api = control_api_table();
    EXPECT_STREQ(api->language(), "de");
    EXPECT_STREQ(api->translate("good", "Close"),
                 "Schlie\xC3\x9F"
                 "en");
    const char* other = "Open";
    // Two different misses give the same answer: "good" has a table without this text, and
    // "broken" has no table at all. Both return the caller's own pointer.
    EXPECT_EQ(api->translate("good", other), other);
    EXPECT_EQ(api->translate("broken", other), other);
}

// Reports in trevn/crashes come from an earlier process that may have died while writing;
// whatever their bytes, the notice reads them without harm. A shown file longer than any
// name counts as naming none.
TEST(ControlState, TheNewestCrashSurvivesDamagedReports) {
    const std::string golden = test::read_file(
        std::filesystem::path(wide_from_utf8(TREVN_TEST_CRASH_GOLDEN)) / L"in_plugin_code.json");
    ASSERT_FALSE(golden.empty());
    test::TempFolder trevn;
    const std::filesystem::path report = trevn.path / L"crashes" / L"2024-03-05_07-08-09.json";
    const std::filesystem::path shown = trevn.path / L"data" / L"trevn" / L"crash-shown.txt";
    // Each call acts as one more start of the loader over the same folder: it writes the report,
    // builds a new state and asks once. The result is 1 for a new crash, 0 for one already shown
    // and 2 when no crash was found, so the three cannot be confused.
    const auto notice = [&](const std::string& bytes) {
        test::write_file(report, bytes);
        PreparedControlState prepared;
        prepared.loader_folder = trevn.path.wstring();
        prepared.newest_crash_name = "2024-03-05_07-08-09";
        ControlState state(std::move(prepared));
        TrevnControlCrash crash{};
        const int32_t found = control_api_table()->newest_crash(&crash);
        return found != 0 ? crash.is_new : 2u;
    };
    // A fixed seed and plain unsigned arithmetic, which wraps around without harm, give the same
    // damage on each run. The round number printed on failure is enough to find the bytes again.
    uint32_t seed = 12345;
    for (int round = 0; round < 150; ++round) {
        // Keeps one to ten tenths of the report, and the loop below then overwrites up to six
        // bytes. Round 13 keeps 4 tenths and changes 6 places; round 49 keeps all and changes
        // none. The pairs repeat after 70 rounds, so 150 rounds go through each of them.
        std::string bytes = golden.substr(0, golden.size() * (round % 10 + 1) / 10);
        for (int flips = 0; flips < round % 7; ++flips) {
            seed = seed * 1103515245u + 12345u;
            if (!bytes.empty()) bytes[(seed >> 8) % bytes.size()] = static_cast<char>(seed >> 24);
        }
        // Without this, a round that was shown would leave its name behind, and the next could
        // rightly answer 0, the one answer the check forbids.
        std::filesystem::remove(shown);
        EXPECT_NE(notice(bytes), 0u) << round;  // new, or none
    }
    std::filesystem::remove(shown);
    // The same intact report is new the first time and no longer new the second, since asking
    // records its name in crash-shown.txt. This is also the proof that the damaged rounds above
    // could have been read at all.
    EXPECT_EQ(notice(golden), 1u);
    EXPECT_EQ(notice(golden), 0u);
    // The right name of 19 characters followed by 300 newlines. Trimming the text would find the
    // name and answer 0; the length limit makes it count as none, so the crash is new again and
    // the file is replaced by the short form.
    test::write_file(shown, "2024-03-05_07-08-09" + std::string(300, '\n'));
    EXPECT_EQ(notice(golden), 1u);
    EXPECT_EQ(test::read_file(shown), "2024-03-05_07-08-09\n");
}

TEST(ControlValueText, EachTypeAsThePlayerReadsIt) {
    const SettingsSchema schema = parse_settings_schema(
        test::read_file(test::built_fixture("fixture-settings") / L"settings.toml"));
    ASSERT_EQ(schema.settings.size(), 6u);
    // All three members of the value are filled, though the type of the setting uses just one, so
    // each case below passes plain zeros for the others.
    const auto text = [&](int setting, int64_t integer, double number, std::string string = "") {
        SettingValue value;
        value.integer = integer;
        value.number = number;
        value.text = std::move(string);
        return value_display_text(schema.settings[setting], value);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string got;
        std::string expected;
    };
    // A switch is true for any integer but 0, as the 2 shows. For mode, 1 is the second option,
    // while 2 and -1 lie outside the two and give an empty text instead of reading past the list.
    // "-nan(ind)" is how the Microsoft runtime writes the NaN with its sign bit set.
    const Case cases[] = {
        {text(ENABLED, 2, 0), "true"},
        {text(ENABLED, 0, 0), "false"},
        {text(LEVEL, -12, 0), "-12"},
        {text(SCALE, 0, 0.1), "0.1"},
        {text(SCALE, 0, 1e21), "1e+21"},
        {text(SCALE, 0, -std::numeric_limits<double>::infinity()), "-inf"},
        {text(SCALE, 0, nan), "nan"},
        {text(SCALE, 0, -nan), "-nan(ind)"},
        {text(MODE, 1, 0), "fast"},
        {text(MODE, 2, 0), ""},
        {text(MODE, -1, 0), ""},
        {text(NAME, 0, 0, "words"), "words"},
        {text(HOTKEY, schema.settings[HOTKEY].default_value.integer, 0), "Ctrl+F5"},
    };
    for (const Case& one : cases) EXPECT_EQ(one.got, one.expected);
}

}  // namespace
}  // namespace trevn
