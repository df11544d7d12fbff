// The plugin manager with real plugin DLLs (the fixtures), loaded into the test program.
#include "loader/plugin_manager.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/formats/settings_schema.h"
#include "core/plan/folder_fingerprint.h"
#include "loader/tests/plugins/plugin_world.h"

namespace trevn {
namespace {

using test::LogCapture;
using test::PluginWorld;
using test::record_of;

// One test passes its address as the context of an event subscriber, which adds one per call; the
// total is compared with 1 there.
int suspended_events = 0;
// TrevnGameSession of an ironman game: size, change (started), ironman, multiplayer, number.
const struct {
    // Four 32-bit fields put number at offset 16 with no padding, so the whole is 4 * 4 + 8 = 24
    // bytes, the value given as size. The gate gets only the address of this object, so the order
    // and the widths of the fields must stay as they are.
    uint32_t size, change, ironman, multiplayer;
    uint64_t number;
} kIronmanSession = {24, 1, 1, 0, 1};

// The times of loaded lines become "?".
std::vector<std::string> timeless(std::vector<std::string> entries) {
    // Matches only the phase, a number with exactly one decimal and the text around them: "(early,
    // 3.2 ms, 1 change(s))" becomes "(early, ? ms, 1 change(s))". A line that writes its time in
    // another form stays as it is and then fails the comparison.
    const std::regex time("\\((early|main), [0-9]+\\.[0-9] ms, ");
    for (std::string& entry : entries) entry = std::regex_replace(entry, time, "($1, ? ms, ");
    return entries;
}

// The folder comes from the record, not from the load entry, which the tests have moved into the
// manager by then. The manifest's entry name is UTF-8 and has to be widened for the path.
std::filesystem::path dll_path(const LoadedPlugin& record) {
    return record.plugin_folder / wide_from_utf8(record.manifest.entry);
}

// Whether the DLL of that file is loaded into the process.
bool dll_loaded(const LoadedPlugin& record) {
    // Asks with the full path, so a DLL of the same file name loaded from another folder does not
    // count. GetModuleHandleW takes no reference, so the question itself does not keep a DLL
    // loaded.
    return GetModuleHandleW(dll_path(record).c_str()) != nullptr;
}

// Runs one plugin per case through its phase and compares all that can be seen from outside: the
// log lines, the recorded outcome, the DLL, the hooked game function, the services and the event
// subscriptions.
TEST(PluginManager, LogsOneLinePerOutcomeAndLeavesNothingOfAFailedPlugin) {
    struct Case {
        const char* id;
        std::vector<std::string> lines;  // of the loader and the plugin, in order
        PluginState state;
        std::string text;
        // True wherever trevn_plugin_load was entered, also when it then failed or crashed; only
        // the DLL without that export is expected to be gone again.
        bool dll_stays;
    };
    // The number put before this text is the count of changes the plugin had made by the time it
    // failed: 0 for fixture-phase, 1 for fixture-fault and fixture-throw.
    const std::string rolled_back = " change(s) rolled back; plugin stays inactive";
    // The logged line and the outcome's text are checked apart because they are worded
    // differently: for fixture-no-export the text starts with "the", the line does not, and only
    // the line carries the id and version.
    const Case cases[] = {
        {"fixture-early",
         {"info  [fixture-early] hooked the frame; offers fixture-early.greeting",
          "info  [trevn] fixture-early 1.0.0: loaded (early, ? ms, 1 change(s))",
          "debug [fixture-early] function hook rva 0x100"},
         PluginState::loaded,
         "",
         true},
        {"fixture-phase",
         {"ERROR [trevn] fixture-phase 1.0.0: trevn_plugin_load returned wrong phase; 0" +
          rolled_back},
         PluginState::failed,
         "trevn_plugin_load returned wrong phase",
         true},
        {"fixture-fault",
         {"ERROR [trevn] fixture-fault 1.0.0: trevn_plugin_load crashed with exception "
          "0xC0000005; 1" +
          rolled_back},
         PluginState::failed,
         "trevn_plugin_load crashed with exception 0xC0000005",
         true},
        // A C++ exception of a plugin built with GCC leaves with GCC's own code.
        {"fixture-throw",
         {"ERROR [trevn] fixture-throw 1.0.0: trevn_plugin_load crashed with exception "
          "0x20474343; 1" +
          rolled_back},
         PluginState::failed,
         "trevn_plugin_load crashed with exception 0x20474343",
         true},
        {"fixture-no-export",
         {"ERROR [trevn] fixture-no-export 1.0.0: entry DLL does not export trevn_plugin_load"},
         PluginState::failed,
         "the entry DLL does not export trevn_plugin_load",
         false},
    };
    for (const Case& c : cases) {
        // A world per case keeps the counts and lists below exact: nothing an earlier plugin
        // hooked, offered or subscribed to can show up in them.
        PluginWorld world;
        std::vector<PluginLoadEntry> load;
        load.push_back(world.entry(c.id));
        // Has to be read before the entries are moved into the manager on the next line.
        const uint32_t phase = load.back().manifest.phase;
        auto manager = world.manager(std::move(load));
        // Made after the manager, so it holds what the phase writes and nothing from the manager's
        // construction.
        LogCapture log;
        manager->load_phase(phase);
        LoadedPlugin& record = record_of(*manager, c.id);

        EXPECT_EQ(timeless(log.entries_of({"trevn", c.id})), c.lines) << c.id;
        ASSERT_NE(record.outcome(), nullptr) << c.id;
        EXPECT_EQ(record.outcome()->state, c.state) << c.id;
        EXPECT_EQ(record.outcome()->text, c.text) << c.id;
        // The record's own pointer and what Windows knows of the DLL must agree; either one alone
        // could be out of date.
        EXPECT_EQ(record.dll_module.load() != nullptr, c.dll_stays) << c.id;
        EXPECT_EQ(dll_loaded(record), c.dll_stays) << c.id;

        const bool loaded = c.state == PluginState::loaded;
        LogCapture frames;
        // The result is 7 with or without the hook, as the fixture's detour passes it on. Whether
        // the hook ran shows only in the log line checked next.
        EXPECT_EQ(world.frame(7), 7) << c.id;
        // Only a loaded plugin's hook runs; a failed one's is out of the game.
        EXPECT_EQ(frames.has("info  [fixture-early] frame 7"), loaded) << c.id;
        EXPECT_EQ(world.game.registry->count_active(record.handle->owner), loaded ? 1u : 0u);
        std::vector<std::string> services;
        if (loaded) services.push_back("fixture-early.greeting v1 (fixture-early)");
        EXPECT_EQ(world.services.list(), services) << c.id;
        const std::string id = c.id;
        // publish returns how many subscribers it called, so 0 means that no subscription to these
        // events is left after a failure. The loaded fixture has none either.
        EXPECT_EQ(world.services.publish(id + ".ping", nullptr), 0u) << c.id;
        EXPECT_EQ(world.services.publish("trevn.plugins_loaded", nullptr), 0u) << c.id;
        // A plugin that failed in its load keeps its change owner closed, and its handle is
        // refused like a stale one.
        if (!loaded && c.dll_stays) {
            EXPECT_EQ(world.game.registry->begin_group(record.handle->owner),
                      change_status::wrong_phase)
                << c.id;
            EXPECT_EQ(world.host.begin_group(record.handle.get()), TREVN_ERROR_INVALID_ARGUMENT)
                << c.id;
        }
    }
}

// The DLL is missing while the rest of the plugin folder is there, so the plugin gets as far as
// the Windows loader. Error 126 is Windows' "module not found".
TEST(PluginManager, AnEntryDllThatCannotBeLoadedGivesTheWindowsError) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-phase"));
    // Done after the entry is made and before it is moved into the manager, as the path is taken
    // from the entry's manifest.
    std::filesystem::remove(load.back().manifest.folder / L"fixture_phase.dll");
    auto manager = world.manager(std::move(load));
    LogCapture log;
    manager->load_phase(kPhaseMain);
    const LoadedPlugin& record = record_of(*manager, "fixture-phase");
    EXPECT_EQ(
        log.entries_of({"trevn"}),
        std::vector<std::string>{"ERROR [trevn] fixture-phase 1.0.0: cannot load " +
                                 utf8_from_wide(dll_path(record).wstring()) + " (error 126)"});
    ASSERT_NE(record.outcome(), nullptr);
    // The outcome names only the file, the log line the full path. The coded reason below keeps
    // the file name and the error number as separate texts.
    EXPECT_EQ(record.outcome()->text, "cannot load fixture_phase.dll (error 126)");
    EXPECT_EQ(record.outcome()->reason,
              i18n::coded_with_texts("load_error", {"fixture_phase.dll", "126"}));
}

TEST(PluginManager, DependenciesMustHaveLoadedAndOnlyTheFirstFailedOneIsNamed) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-early"));
    load.push_back(world.entry("fixture-phase"));
    load.push_back(world.entry("fixture-no-export"));
    load.push_back(world.entry("fixture-main"));
    // A second entry made from fixture-main, under an id of its own. Its log line therefore still
    // shows fixture-main's version, 2.1.0.
    PluginLoadEntry needs_failed = world.entry("fixture-main", "second-main");
    needs_failed.manifest.id = "fixture-needs";
    // Neither an optional dependency nor one outside this start's plugins is looked at.
    needs_failed.manifest.dependencies = {
        {"nowhere", VersionReq{}, true, false},
        {"not-planned", VersionReq{}, false, false},
        {"fixture-early", VersionReq{}, false, false},
        {"fixture-phase", VersionReq{}, false, false},
        {"fixture-no-export", VersionReq{}, false, false},
    };
    load.push_back(std::move(needs_failed));
    auto manager = world.manager(std::move(load));
    LogCapture log;
    // The early phase has to run first: fixture-main looks up a service that fixture-early offers
    // in its load, and fixture-needs depends on the outcome of fixture-early.
    manager->load_phase(kPhaseEarly);
    manager->load_phase(kPhaseMain);

    // fixture-main found the early plugin's service.
    EXPECT_TRUE(log.has("info  [fixture-main] fixture-early says: hello from fixture-early"));
    EXPECT_EQ(record_of(*manager, "fixture-main").outcome()->state, PluginState::loaded);
    const LoadedPlugin& needs = record_of(*manager, "fixture-needs");
    ASSERT_NE(needs.outcome(), nullptr);
    EXPECT_EQ(needs.outcome()->state, PluginState::failed);
    // Traced through the list: "nowhere" is optional and "not-planned" is not in this start, so
    // both are passed over; fixture-early has loaded; fixture-phase has failed and is named.
    // fixture-no-export has failed too, but comes later and is not mentioned.
    EXPECT_EQ(needs.outcome()->reason,
              i18n::coded_message("dependency_failed", {i18n::literal_message("fixture-phase")}));
    EXPECT_TRUE(
        log.has("ERROR [trevn] fixture-needs 2.1.0: not loaded; requires plugin "
                "'fixture-phase', which failed to load"));
    // fixture-main's DLL is in the process at this point, so this holds only because the second
    // entry has a folder of its own and dll_loaded compares full paths.
    EXPECT_FALSE(dll_loaded(needs));
}

TEST(PluginManager, APresetReasonFailsThePluginBeforeItsDllIsLoaded) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-early"));
    // Everything else about the entry is in order and its DLL could be loaded; the preset reason
    // alone makes it fail. The code "copy_failed" with the text "disk full" comes out in the log
    // as "cannot make its approved copy: disk full".
    load.back().preset_reason = i18n::coded_with_texts("copy_failed", {"disk full"});
    auto manager = world.manager(std::move(load));
    LogCapture log;
    manager->load_phase(kPhaseEarly);
    const LoadedPlugin& record = record_of(*manager, "fixture-early");
    EXPECT_EQ(log.entries_of({"trevn"}),
              std::vector<std::string>{"ERROR [trevn] fixture-early 1.0.0: not loaded; cannot "
                                       "make its approved copy: disk full"});
    EXPECT_EQ(record.outcome()->state, PluginState::failed);
    EXPECT_FALSE(dll_loaded(record));
}

TEST(PluginManager, AnApprovedCopyThatChangedIsRefusedBeforeItsDllIsLoaded) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-held"));
    const std::filesystem::path folder = load.back().manifest.folder;
    // The order matters: this hash is of the untouched folder, the one called now is taken after
    // the extra file was written. The refusal must show both, shortened, so they have to differ.
    const std::string approved = hash_plugin_folder(folder).hash;
    load.back().approved_hash = approved;
    // The DLL itself stays as it was. A new file beside it is enough to change the folder's hash
    // and have the plugin refused.
    test::write_file(folder / L"extra.txt", "added after the approval");
    const std::string now = hash_plugin_folder(folder).hash;
    auto manager = world.manager(std::move(load));
    LogCapture log;
    manager->load_phase(kPhaseMain);
    const LoadedPlugin& record = record_of(*manager, "fixture-held");
    EXPECT_EQ(log.entries_of({"trevn", "fixture-held"}),
              std::vector<std::string>{"ERROR [trevn] fixture-held 1.0.0: not loaded; its "
                                       "approved copy changed (hash " +
                                       short_hash(now) + ", approved " + short_hash(approved) +
                                       "); approve it again"});
    EXPECT_FALSE(dll_loaded(record));
}

// The files of an approved copy stay open from hashing until the DLL is loaded, so nothing
// can replace them in between: the DLL, asking for delete access to its own file while
// Windows loads it, is refused, and a plugin that is not from a mod is not held.
TEST(PluginManager, AnApprovedCopyIsHeldUntilItsDllIsLoaded) {
    struct Case {
        bool approved;
        std::string line;
    };
    // Error 32 is Windows' sharing violation: another open handle on the file does not allow the
    // delete access asked for. The second case shows that the refusal comes from the loader's
    // hold, as the same DLL gets the access without it.
    const Case cases[] = {
        {true, "info  [fixture-held] delete access while loading: denied (error 32)"},
        {false, "info  [fixture-held] delete access while loading: granted"},
    };
    for (const Case& c : cases) {
        PluginWorld world;
        std::vector<PluginLoadEntry> load;
        load.push_back(world.entry("fixture-held"));
        // An approved hash is what makes the loader check and hold the folder. Taken from the
        // folder as it is, it matches, so the plugin loads in both cases.
        if (c.approved)
            load.back().approved_hash = hash_plugin_folder(load.back().manifest.folder).hash;
        auto manager = world.manager(std::move(load));
        LogCapture log;
        manager->load_phase(kPhaseMain);
        EXPECT_EQ(log.entries_of({"fixture-held"}), std::vector<std::string>{c.line});
        EXPECT_EQ(record_of(*manager, "fixture-held").outcome()->state, PluginState::loaded);
    }
}

TEST(PluginManager, ModulesGetHandlesOfTheirOwnAndAnOffModuleNone) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-modules"));
    load.push_back(world.entry("fixture-phase"));
    // Made before the manager, unlike in most tests here, because the line about a module that is
    // off is written while the manager is built.
    LogCapture log;
    auto manager = world.manager(std::move(load));
    manager->load_phase(kPhaseMain);
    EXPECT_EQ(timeless(log.entries_of({"trevn", "fixture-modules", "fixture-modules.alpha"})),
              (std::vector<std::string>{
                  "info  [trevn] fixture-modules.beta: module off at this start (trevn.toml)",
                  "WARN  [fixture-modules] module gamma refused: not declared in plugin.toml",
                  "info  [fixture-modules] module alpha 0, beta 15 (no handle), gamma 2",
                  "info  [fixture-modules] module through a module 2",
                  "info  [fixture-modules.alpha] groups during the load: begin 8, commit 8",
                  "info  [trevn] fixture-modules 3.0.0: loaded (main, ? ms, 0 change(s))",
                  "info  [trevn] fixture-modules.alpha: module 1 change(s)",
                  "debug [fixture-modules.alpha] function hook rva 0x100",
                  "ERROR [trevn] fixture-phase 1.0.0: trevn_plugin_load returned wrong phase; 0 "
                  "change(s) rolled back; plugin stays inactive"}));

    LoadedPlugin& record = record_of(*manager, "fixture-modules");
    // Both declared modules have a record, also beta, which is off and has a null handle. gamma,
    // which the plugin asks for without declaring it, gets no record.
    ASSERT_EQ(record.modules.size(), 2u);
    TrevnPlugin* alpha = record.modules[0].handle;
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(record.modules[1].handle, nullptr);
    EXPECT_EQ(record.modules[0].title, "Fixture with modules: Alpha");
    EXPECT_EQ(manager->handle_of_owner(alpha->owner), alpha);
    EXPECT_EQ(manager->handle_of_owner(record.handle->owner), record.handle.get());
    // The loader makes changes under an owner too, but has no plugin handle, so the lookup gives
    // null for it, as it does for the owner number after it.
    EXPECT_EQ(manager->handle_of_owner(manager->loader_owner()), nullptr);
    EXPECT_EQ(manager->handle_of_owner(manager->loader_owner() + 1), nullptr);

    // The change alpha made is the plugin's: its own handle takes it out, nobody else's does.
    const auto* change = reinterpret_cast<const uint64_t*>(
        GetProcAddress(record.dll_module.load(), "fixture_modules_alpha_change"));
    ASSERT_NE(change, nullptr);
    ASSERT_NE(*change, 0u);
    // (fixture-phase failed its load: its handle is refused like a stale one.)
    TrevnPlugin* other = record_of(*manager, "fixture-phase").handle.get();
    LogCapture removals;
    // Four answers in a row: a failed plugin's handle is refused, the id 0 is refused, the
    // plugin's own handle takes its module's change out, and alpha then finds nothing left under
    // that id. The order matters, since the third call ends the change for the fourth.
    EXPECT_EQ(world.host.remove(other, *change), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(world.host.remove(record.handle.get(), 0), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(world.host.remove(record.handle.get(), *change), TREVN_OK);
    EXPECT_EQ(world.host.remove(alpha, *change), TREVN_ERROR_NOT_FOUND);
    // Neither the refusals nor the removal write to the log.
    EXPECT_TRUE(removals.entries().empty());
    // The first 16 bytes of the frame function are again those its symbol declares, so the hook is
    // really out of the code and not just out of the registry.
    EXPECT_EQ(world.game.bytes_at(test::kFrameOffset, 16), world.frame_symbol().decl.bytes);

    // After the load the plugin's groups are its own.
    EXPECT_EQ(world.host.begin_group(alpha), TREVN_OK);
    EXPECT_EQ(world.host.begin_group(alpha), TREVN_ERROR_WRONG_PHASE);
    EXPECT_EQ(world.host.commit_group(alpha), TREVN_OK);
}

TEST(PluginManager, APluginOrModuleThatDeclaresGameplayChangesSaysSoWhenItLoads) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-early"));
    load.back().manifest.affects_gameplay = true;
    load.push_back(world.entry("fixture-modules"));
    // The flag is set on the module alone. So the plugin's own line must stay without the suffix
    // and only alpha's line may carry it.
    load.back().manifest.modules[0].affects_gameplay = true;
    auto manager = world.manager(std::move(load));
    LogCapture log;
    manager->load_phase(kPhaseEarly);
    manager->load_phase(kPhaseMain);
    // The three bytes are an em dash in UTF-8, written as escapes so that the result does not
    // depend on the encoding the source is read in.
    const std::string gameplay = " \xE2\x80\x94 declares gameplay changes";
    const std::vector<std::string> entries = timeless(log.entries_of({"trevn"}));
    EXPECT_EQ(entries,
              (std::vector<std::string>{
                  "info  [trevn] fixture-early 1.0.0: loaded (early, ? ms, 1 change(s))" + gameplay,
                  "info  [trevn] fixture-modules 3.0.0: loaded (main, ? ms, 0 change(s))",
                  "info  [trevn] fixture-modules.alpha: module 1 change(s)" + gameplay}));
}

// Every plugin and module that is on is registered with the session gate; one whose load
// failed is left alone when a session starts.
TEST(PluginManager, RegistersWithTheGateAndMarksAFailedPluginThere) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-early"));
    load.back().manifest.affects_gameplay = true;
    // Declares gameplay changes like the others but crashes in its load. That is why the summary
    // below counts 2 suspended, fixture-early and fixture-modules.alpha, and not 3.
    load.push_back(world.entry("fixture-fault"));
    load.back().manifest.affects_gameplay = true;
    load.push_back(world.entry("fixture-modules"));
    load.back().manifest.modules[0].affects_gameplay = true;
    auto manager = world.manager(std::move(load));
    manager->load_phase(kPhaseEarly);
    manager->load_phase(kPhaseMain);
    // Subscribes in alpha's name from the test, after the loads, since a failed load would take
    // subscriptions back. The lambda captures nothing and so converts to a plain function pointer;
    // the counter reaches it as the context.
    world.services.subscribe(
        "fixture-modules.alpha", "trevn.suspended",
        [](const char*, const void*, void* context) { ++*static_cast<int*>(context); },
        &suspended_events);
    LogCapture log;
    world.gate.on_session(&kIronmanSession);
    EXPECT_EQ(log.entries(),
              (std::vector<std::string>{
                  "info  [fixture-early] suspended: affects gameplay and its plugin.toml does not "
                  "offer allow_ironman = \"opt-in\" (ironman); 1 change(s) out of the game",
                  "info  [fixture-modules.alpha] suspended: affects gameplay and its plugin.toml "
                  "does not offer allow_ironman = \"opt-in\" (ironman); 1 change(s) out of the "
                  "game",
                  "info  [trevn] game session started (ironman): 2 gameplay plugin(s) or "
                  "module(s) suspended, 0 allowed by the player"}));
    // Two are suspended by this session, yet alpha's subscriber is called once.
    EXPECT_EQ(suspended_events, 1);
    // fixture-early's hook has been taken out by the suspension, and the game function must still
    // work.
    EXPECT_EQ(world.frame(3), 3);
}

// A failed load takes back what the plugin subscribed to of its settings too.
TEST(PluginManager, AFailedLoadDropsTheSettingSubscriptions) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-settings"));
    // One setting, so its index is 0 in the calls below. Its default is 1, which makes the later
    // "2" a real change.
    load.back().settings = parse_settings_schema(
        "[setting.level]\ntype = \"int\"\ndefault = 1\nlabel = \"L\"\n"
        "restart = false\n");
    auto manager = world.manager(std::move(load));
    LoadedPlugin& record = record_of(*manager, "fixture-settings");
    // Stands in for the DLL's export: call_plugin_load takes the function as an argument, so no
    // phase is run and the load can be made to fail right after it has subscribed.
    const TrevnPluginLoadFn subscribe_then_fail = [](const TrevnHost* host, TrevnPlugin* self) {
        host->subscribe_setting(
            self, 0, [](TrevnSetting, void*) {}, nullptr);
        return TrevnResult{TREVN_ERROR_NOT_FOUND};
    };
    EXPECT_EQ(call_plugin_load(record, &world.host, subscribe_then_fail).result,
              TREVN_ERROR_NOT_FOUND);
    // The value goes from 1 to 2, which a live subscriber would be told of; 0 calls shows that the
    // failed load left none behind.
    EXPECT_EQ(record.settings.set_text(0, "2").subscribers_called, 0u);
}

// The game page the next load's patch goes to; the load takes it away before it answers.
uint8_t* g_doomed_page = nullptr;

// The added thousand makes a hook that stayed in visible: frame(3) would give 1003 instead of 3.
int frame_plus_thousand(int n) {
    return n + 1000;
}

// A load that hooks the frame and patches bytes on another page (two sites in one group),
// then the page goes, so the group's commit cannot write it.
TrevnResult hook_patch_and_lose_the_page(const TrevnHost* host, TrevnPlugin* self) {
    // Static because the hook writes the way to the original function here, and that address may
    // be needed after this function has returned.
    static void* original = nullptr;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // 0 and 1 are positions in the entry's symbols: the frame function and the doomed data. Both
    // calls must succeed while the page is still there, or the test would fail at the request and
    // not at the commit.
    if (host->hook_function(self, 0, reinterpret_cast<void*>(frame_plus_thousand), &original,
                            nullptr) != TREVN_OK ||
        host->patch_bytes(self, 1, bytes, sizeof bytes, nullptr) != TREVN_OK) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    // Takes the page's memory away but keeps its addresses reserved, so nothing else can be placed
    // there and any write to it faults.
    VirtualFree(g_doomed_page, 4096, MEM_DECOMMIT);
    // The plugin reports success, so the failure the test sees can come only from the commit that
    // follows.
    return TREVN_OK;
}

// A group is applied all or none: when one of its sites cannot be written at the commit, the
// other is taken back too, and the plugin fails with every change out.
TEST(PluginManager, AGroupWhoseCommitFailsTakesEverySiteBack) {
    PluginWorld world;
    constexpr size_t kDoomed = 0x8000;
    // Set before the load function runs, which reads it. The offset is a multiple of 4096, so the
    // decommitted range is the one page that starts there.
    g_doomed_page = world.game.image.base + kDoomed;
    std::vector<PluginLoadEntry> load(1);
    load[0].manifest.id = "group-fails";
    load[0].symbols.push_back(world.frame_symbol());
    // Starts as a copy of the frame's symbol, so the fields not set below stay valid.
    ResolvedSymbol doomed = world.frame_symbol();
    doomed.decl.name = "doomed";
    doomed.decl.kind = SymbolKind::data;
    // Declares the bytes that are in the image now, so that the patch is accepted when it is asked
    // for.
    doomed.decl.bytes = world.game.bytes_at(kDoomed, 4);
    doomed.rva = kDoomed;
    doomed.address = world.game.image.address(kDoomed);
    load[0].symbols.push_back(doomed);
    auto manager = world.manager(std::move(load));
    LoadedPlugin& record = record_of(*manager, "group-fails");

    const LoadOutcome outcome = call_plugin_load(record, &world.host, hook_patch_and_lose_the_page);
    // Tells a failed commit from a failure of the plugin: the function returned TREVN_OK and did
    // not crash, yet the result is an internal error with exception code 0.
    EXPECT_TRUE(outcome.commit_failed);
    EXPECT_EQ(outcome.result, TREVN_ERROR_INTERNAL);
    EXPECT_EQ(outcome.exception_code, 0u);
    // Counts both requested changes, the hook and the patch, although neither is in the game
    // afterwards.
    EXPECT_EQ(outcome.changes, 2u);
    EXPECT_EQ(world.frame(3), 3);
    EXPECT_EQ(world.game.registry->count_active(record.handle->owner), 0u);
    EXPECT_EQ(world.game.texts(),
              std::vector<std::string>{"byte patch rva 0x8000: cannot write the game's memory; "
                                       "none enabled"});
}

TEST(PluginManager, AModuleSwitchOfThisStartWinsOverTheDefault) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-modules"));
    // One switch per module in the order of the manifest, alpha then beta. This is the reverse of
    // the defaults, by which alpha is on and beta is off.
    load.back().module_switches = {false, true};
    LogCapture log;
    auto manager = world.manager(std::move(load));
    const LoadedPlugin& record = record_of(*manager, "fixture-modules");
    EXPECT_EQ(record.modules[0].handle, nullptr);
    EXPECT_NE(record.modules[1].handle, nullptr);
    // module_handles holds the handles of the modules that are on, while modules has a record for
    // both; beta's pointer is the only one here.
    EXPECT_EQ(record.module_handles.size(), 1u);
    EXPECT_EQ(log.entries(), std::vector<std::string>{"info  [trevn] fixture-modules.alpha: "
                                                      "module off at this start (trevn.toml)"});
}

TEST(PluginManager, APhaseLoadsOnlyOnce) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-early"));
    load.push_back(world.entry("fixture-phase"));
    auto manager = world.manager(std::move(load));
    manager->load_phase(kPhaseEarly);
    manager->load_phase(kPhaseMain);
    LogCapture again;
    manager->load_phase(kPhaseEarly);
    manager->load_phase(kPhaseMain);
    // The second round must neither load again nor report the earlier failure again. The count
    // below stays at 1, where a repeated load of fixture-early would have hooked the frame a
    // second time.
    EXPECT_TRUE(again.entries().empty());
    EXPECT_EQ(world.game.registry->count_active(record_of(*manager, "fixture-early").handle->owner),
              1u);
}

// Shared by the tests below as a subscriber; the context must point to an int that lives as long
// as the subscription.
void count_subscriber_call(const char*, const void*, void* context) {
    ++*static_cast<int*>(context);
}

// A plugin whose load failed keeps no voice: its own handle and its modules' are refused like
// stale ones from then on, also when threads of its own call with them later.
TEST(PluginManager, AFailedPluginsHandlesAreRefusedLikeStaleOnes) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-modules"));
    auto manager = world.manager(std::move(load));
    LoadedPlugin& record = record_of(*manager, "fixture-modules");
    // Plain pointers into the record, which keeps owning the handles. They stay valid after the
    // failure: what is tested is that the host refuses them, not that they are gone.
    std::vector<TrevnPlugin*> handles = {record.handle.get()};
    for (const auto& module : record.module_handles) handles.push_back(module.get());
    // At least the plugin's own handle and alpha's, as alpha is on by default. Without a module
    // handle the loop would prove only half of the rule.
    ASSERT_GE(handles.size(), 2u);
    const TrevnPluginLoadFn fails = [](const TrevnHost*, TrevnPlugin*) {
        return TrevnResult{TREVN_ERROR_NOT_FOUND};
    };
    ASSERT_EQ(call_plugin_load(record, &world.host, fails).result, TREVN_ERROR_NOT_FOUND);
    // The first entry of a service table is its size in bytes, here 16.
    const uint64_t table[2] = {sizeof table, 0};
    int calls = 0;
    for (TrevnPlugin* handle : handles) {
        LogCapture log;
        EXPECT_EQ(world.host.register_service(handle, "fixture-modules.api", 1, table),
                  TREVN_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(world.host.subscribe(handle, "fixture-modules.ev", count_subscriber_call, &calls),
                  TREVN_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(world.host.begin_group(handle), TREVN_ERROR_INVALID_ARGUMENT);
        // Logging has no result to refuse with: the line is still written, but under "?" and not
        // under the plugin's id.
        world.host.log(handle, TREVN_LOG_INFO, "still here");
        EXPECT_EQ(log.entries(), std::vector<std::string>{"info  [?] still here"});
    }
    EXPECT_TRUE(world.services.list().empty());
    EXPECT_EQ(world.services.publish("fixture-modules.ev", nullptr), 0u);
    EXPECT_EQ(calls, 0);
}

// What the loader offers and changes under its own name ("trevn", no plugin's id) stays
// whatever a plugin's failure takes back.
TEST(PluginManager, TheLoadersOwnEntriesSurviveEveryPluginFailure) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load;
    load.push_back(world.entry("fixture-fault"));
    load.push_back(world.entry("fixture-throw"));
    load.push_back(world.entry("fixture-phase"));
    auto manager = world.manager(std::move(load));

    const uint64_t table[2] = {sizeof table, 0};
    // The table is kept by address, as the lookup further down must return this same pointer, so
    // it has to live until the end of the test.
    ASSERT_EQ(world.services.add("trevn", "trevn.fixture", 1, table), TREVN_OK);
    int calls = 0;
    ASSERT_EQ(
        world.services.subscribe("trevn", "trevn.plugins_loaded", count_subscriber_call, &calls),
        TREVN_OK);
    uint64_t original = 0;
    uint64_t id = 0;
    // The detour is just an address inside the image. Nothing calls the hooked function here; the
    // hook only has to be counted before and after the failures.
    const uint64_t detour = world.game.image.address(test::kFrameOffset);
    ASSERT_EQ(world.game.registry->hook_function(manager->loader_owner(),
                                                 world.game.declared(test::kOtherOffset, 16),
                                                 detour, &original, &id),
              change_status::done);

    manager->load_phase(kPhaseMain);
    // The three plugins fail in different ways, two by a crash and one by its result, and each
    // takes its own changes back. What was added as "trevn" before must be untouched by all three.
    EXPECT_EQ(manager->count_in_state(PluginState::failed), 3u);
    EXPECT_EQ(world.services.find("trevn.fixture", 1), table);
    EXPECT_EQ(world.services.publish("trevn.plugins_loaded", nullptr), 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(world.game.registry->count_active(manager->loader_owner()), 1u);
}

TEST(PluginManager, RecordsOfPluginsThePlanDoesNotLoadHaveTheirOutcomeFromTheStart) {
    PluginWorld world;
    std::vector<PluginOtherEntry> other(2);
    other[0].id = "turned-off";
    other[0].reason_text = "disabled in trevn.toml";
    // This flag makes the record disabled. The other entry leaves it unset and becomes skipped.
    other[0].off = true;
    other[0].reason_class = ReasonClass::other;
    other[1].id = "from-mod";
    other[1].reason_text = "waiting for approval";
    other[1].reason_class = ReasonClass::approval;
    other[1].from_mod = true;
    other[1].mod_name = "A mod";
    other[1].manifest = Manifest{};
    other[1].manifest->id = "not-the-same";
    // With nothing to load no phase is run, so the outcomes checked below were set when the
    // manager was built.
    auto manager = world.manager({}, std::move(other));
    EXPECT_EQ(manager->load_count(), 0u);
    const LoadedPlugin& off = record_of(*manager, "turned-off");
    EXPECT_EQ(off.outcome()->state, PluginState::disabled);
    EXPECT_EQ(off.outcome()->text, "disabled in trevn.toml");
    EXPECT_EQ(off.handle, nullptr);
    const LoadedPlugin& waiting = record_of(*manager, "from-mod");
    EXPECT_EQ(waiting.outcome()->state, PluginState::skipped);
    EXPECT_EQ(waiting.outcome()->reason_class, ReasonClass::approval);
    // A manifest of another id is not taken.
    EXPECT_FALSE(waiting.has_manifest);
    EXPECT_EQ(manager->count_in_state(PluginState::disabled), 1u);
    EXPECT_EQ(manager->count_in_state(PluginState::skipped), 1u);
    // 7 is a value outside the enumeration: nothing is counted for it, and its name below falls
    // back to "pending", as does the text for an outcome that is not there yet.
    EXPECT_EQ(manager->count_in_state(static_cast<PluginState>(7)), 0u);
    EXPECT_STREQ(plugin_state_text(nullptr), "pending");
    EXPECT_STREQ(plugin_state_name(static_cast<PluginState>(7)), "pending");
}

// An absent symbol gets the address 0 whatever was passed, so callers can still write down where
// it would have been.
ResolvedSymbol symbol_at_address(const std::string& name, uint64_t address, bool absent = false) {
    ResolvedSymbol symbol;
    symbol.decl.name = name;
    symbol.absent = absent;
    symbol.address = absent ? 0 : address;
    return symbol;
}

// The nearest declaration at or below the address wins, across the symbols of all plugins. others
// counts further declarations at that same address.
TEST(PluginManager, SymbolAtAnswersTheNearestDeclarationAndCountsTies) {
    PluginWorld world;
    std::vector<PluginLoadEntry> load(2);
    load[0].manifest.id = "first";
    load[0].symbols = {symbol_at_address("low", 0x1000), symbol_at_address("tie", 0x2000),
                       symbol_at_address("gone", 0x1800, true)};
    load[1].manifest.id = "second";
    load[1].symbols = {symbol_at_address("tie_too", 0x2000), symbol_at_address("high", 0x3000)};
    auto manager = world.manager(std::move(load));
    struct Case {
        uint64_t address;
        const char* symbol;  // null: none
        const char* plugin;
        int32_t others;
    };
    // 0x0FFF lies below every symbol and finds none. 0x1FFF gives "low", since "gone" at 0x1800 is
    // absent. 0x2FFF goes back to 0x2000, where "tie" of the first plugin is named and "tie_too"
    // counts as 1 other. 0x3005 is 5 past "high".
    const Case cases[] = {
        {0x0FFF, nullptr, nullptr, 0}, {0x1000, "low", "first", 0}, {0x1FFF, "low", "first", 0},
        {0x2000, "tie", "first", 1},   {0x2FFF, "tie", "first", 1}, {0x3005, "high", "second", 0},
    };
    for (const Case& c : cases) {
        const SymbolAt found = manager->symbol_at(c.address);
        if (c.symbol == nullptr) {
            EXPECT_EQ(found.symbol, nullptr) << c.address;
            EXPECT_EQ(found.record, nullptr) << c.address;
        } else {
            ASSERT_NE(found.symbol, nullptr) << c.address;
            EXPECT_EQ(found.symbol->decl.name, c.symbol) << c.address;
            EXPECT_EQ(found.record->manifest.id, c.plugin) << c.address;
        }
        EXPECT_EQ(found.others, c.others) << c.address;
    }
    EXPECT_EQ(manager->find_by_module(nullptr), nullptr);
}

}  // namespace
}  // namespace trevn
