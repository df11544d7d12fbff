// The plugin's load on the test kit's host: the game's places, Oru, the world and the overlay,
// the service, the hooks and the events, in that order; and the rule for another program's
// eu4agent.dll at load and when the game is ready.
#include "map_plugin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "map_hooks.h"
#include "map_state.h"
#include "map_symbols.hpp"
#include "map_test_game.h"
#include "modes_service.h"
#include "plugins/common/tests/fake_panel.h"
#include "plugins/common/tests/fake_tables.h"
#include "plugins/common/tests/plugin_host.h"

namespace trevn_map {
namespace {

using testing::ModeInfo;
using trevn::kit::testing::FakePanelService;
using trevn::kit::testing::FakeWorldTable;
using trevn::kit::testing::PluginHost;

// The braces are a gap that service_line() fills with the name of the text encoding in force.
constexpr const char* kServiceLine =
    "info  service trevn-map.modes v1: 13 numbers to lend, text in {}; events trevn-map.shown, "
    "trevn-map.hidden";

// The line must hold "{}": without it find() gives npos and replace() throws std::out_of_range.
std::string service_line(const char* encoding) {
    std::string line = kServiceLine;
    line.replace(line.find("{}"), 2, encoding);
    return line;
}

// Oru's service as a test wants it.
struct OruTable {
    // The table's size in bytes as its provider states it. With 8-byte pointers the whole table is
    // 16; a stated 8 ends before utf8, so the plugin must not call it.
    uint64_t size;
    int (*utf8)(void);
};

// Data of the game: the root and map globals, a tab array, and the settings writer's E8 call.
uintptr_t g_root_global = 0;
// The load gets the addresses of this global and the root one, not their contents, so both may
// stay null here.
uintptr_t g_map_global = 0;
int32_t g_tabs[4][16] = {};
// A near call is the opcode E8 and a signed 32-bit displacement, five bytes in all. The
// displacement stays 0 until SetUp() aims it at game_settings_writer_sprite().
uint8_t g_settings_call[5] = {0xE8, 0, 0, 0, 0};

// Serves by its address: the redirect of the settings call must keep it as the hook's original.
void* game_settings_writer_sprite(void* out, int32_t) {
    return out;
}

// Gives each test a new plugin state and a host that knows the symbols a successful load asks for.
// Tests with several cases call TearDown() themselves between the cases, since the framework runs
// SetUp() and TearDown() only once per test.
class MapPluginTest : public ::testing::Test {
protected:
    PluginHost host;
    int code_places[8] = {};  // stand-ins for the game's functions the plugin calls

    // Symbols reach the plugin in two ways: host.values holds numbers, host.addresses holds places
    // in memory. Calling this again puts back entries that a case erased.
    void SetUp() override {
        renew_map_state();
        const uint64_t base = reinterpret_cast<uint64_t>(host.game.image_base);
        // The root and map globals are given as distances from the image base, and the load must
        // add the base again. The subtraction is unsigned, so a global below the base wraps round
        // and still comes out right after the addition.
        host.values[{15, "root"}] = reinterpret_cast<uint64_t>(&g_root_global) - base;
        host.values[{14, "map_mode"}] = 0x2C;
        host.values[{1, "map_global"}] = reinterpret_cast<uint64_t>(&g_map_global) - base;
        // Symbols 7 to 10 are the four tab arrays, so symbol 9 is g_tabs[2], which the error text
        // calls tab_3.
        for (TrevnSymbol tab = 7; tab <= 10; ++tab) host.addresses[tab] = g_tabs[tab - 7];
        // Symbols 11 to 14 take code_places[0] to [3]; symbol 13, for one, is set_current_map_mode
        // at index 2.
        for (TrevnSymbol called = 11; called <= 14; ++called) {
            host.addresses[called] = &code_places[called - 11];
        }
        // The displacement counts from the end of the five-byte call. A call at 0x1000 to a target
        // at 0x1200 holds 0x1200 - 0x1005 = 0x1FB.
        const int64_t rel32 = reinterpret_cast<int64_t>(&game_settings_writer_sprite) -
                              reinterpret_cast<int64_t>(g_settings_call + 5);
        // Function and call bytes lie in the same test module, so their distance fits in 32 bits.
        const auto rel = static_cast<int32_t>(rel32);
        // The operand starts at byte 1 and is not aligned for an int32_t, hence the byte copy.
        std::memcpy(g_settings_call + 1, &rel, sizeof rel);
        host.addresses[6] = g_settings_call;
    }
    // Takes the hooks out while the state that holds them still exists; renew_map_state() comes
    // only afterwards. Tests that call this by hand have it run again at their end, so remove()
    // meets hooks that are already out.
    void TearDown() override {
        MapState& state = map_state();
        for (trevn::Hook* hook :
             {&state.map_color_hook, &state.label_hook, &state.sprite_hook,
              &state.settings_call_hook, &state.add_modes_hook, &state.tooltip_hook}) {
            hook->remove();
        }
    }
};

// With neither Oru, the world nor the overlay on offer, the load still succeeds: it logs what is
// limited and falls back to Windows-1252.
TEST_F(MapPluginTest, TheLoadTakesThePlacesOffersTheServiceHooksAndSubscribesInOrder) {
    ASSERT_EQ(host.load(), TREVN_OK) << host.lines().back();
    const MapState& state = map_state();
    EXPECT_EQ(state.places.root_pointer, reinterpret_cast<uintptr_t>(&g_root_global));
    EXPECT_EQ(state.places.map_pointer, reinterpret_cast<uintptr_t>(&g_map_global));
    EXPECT_EQ(state.places.map_mode_offset, 0x2Cu);
    // SetUp() supplies no symbol for this offset or the next one, so both must come from the
    // plugin's own side. MapTestGame lays out its memory with the same two numbers.
    EXPECT_EQ(state.places.session_offset, 0x1E00u);
    EXPECT_EQ(state.places.province_id_offset, 0x20u);
    EXPECT_EQ(state.places.tabs[2], g_tabs[2]);
    EXPECT_EQ(reinterpret_cast<void*>(state.places.set_current_map_mode), &code_places[2]);
    EXPECT_EQ(host.services,
              (std::vector<std::pair<std::string, uint32_t>>{{"trevn-map.modes", 1}}));
    EXPECT_EQ(host.service_table, &modes_api());
    EXPECT_EQ(modes_api().size, 64u);
    // Symbol 1 is missing because it is a number, and symbol 6 because it is a call that gets
    // redirected, not a function that gets hooked.
    EXPECT_EQ(host.hooked, (std::vector<TrevnSymbol>{0, 2, 3, 4, 5}));
    const std::vector<PluginHost::Change> changes = host.changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, "redirect");
    EXPECT_EQ(changes[0].symbol, 6u);
    EXPECT_EQ(changes[0].value, reinterpret_cast<uint64_t>(&on_settings_sprite_call));
    // Shows that the call's old target was worked out from the displacement SetUp() wrote.
    EXPECT_EQ(state.settings_call_hook.original,
              reinterpret_cast<void*>(&game_settings_writer_sprite));
    EXPECT_EQ(host.event_subscriptions(),
              (std::vector<std::string>{"trevn-game.session", "trevn-game.frame",
                                        "trevn-game.ready", "trevn-game.month"}));
    EXPECT_EQ(host.lines(),
              (std::vector<std::string>{
                  "info  trevn-game.world is not available: set_colors is limited by the map only",
                  "info  trevn-overlay.panel is not available: legends are kept, not drawn",
                  service_line("Windows-1252")}));
}

TEST_F(MapPluginTest, OruTheWorldAndTheOverlayAreTakenWhenTheirTablesServe) {
    // Static, because a lambda that is to become a plain function pointer cannot capture a local.
    static int utf8_answer = 0;
    FakeWorldTable world;
    FakePanelService overlay;
    OruTable oru{16, [] { return utf8_answer; }};
    struct Case {
        const char* name;
        uint64_t oru_size;
        int utf8;
        uint64_t panel_size;
        std::vector<std::string> lines;
    };
    // A table serves when its size reaches the last field the plugin needs: 16 bytes for Oru, 48
    // for the overlay. The third case puts the overlay exactly on its limit, where it is still
    // taken, while the fourth falls short with 40.
    const std::vector<Case> cases = {
        {"Oru says UTF-8", 16, 1, 56, {service_line("UTF-8")}},
        {"Oru says Windows-1252", 16, 0, 56, {service_line("Windows-1252")}},
        {"Oru's table too small", 8, 1, 48, {service_line("Windows-1252")}},
        {"an overlay's table too small",
         16,
         1,
         40,
         {"info  trevn-overlay.panel is not available: legends are kept, not drawn",
          service_line("UTF-8")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hooks of the case before come out first; renewing the state ahead of this would lose the
        // records needed to remove them.
        TearDown();
        renew_map_state();
        host.clear_records();
        utf8_answer = c.utf8;
        oru.size = c.oru_size;
        overlay.table.size = c.panel_size;
        // Offers are keyed by service name and version. Each case writes the same three keys, so
        // nothing of the case before remains.
        host.offered[{"oru.text", 1}] = &oru;
        host.offered[{"trevn-game.world", 1}] = &world.table;
        host.offered[{"trevn-overlay.panel", 1}] = &overlay.table;
        ASSERT_EQ(host.load(), TREVN_OK);
        EXPECT_EQ(host.lines(), c.lines);
        // Both conditions count: the third case answers 1, but its table of 8 bytes is too small
        // to be asked, so utf8 stays false.
        EXPECT_EQ(map_state().utf8, c.oru_size >= 16 && c.utf8 != 0);
        EXPECT_EQ(map_state().world, &world.table);
        EXPECT_EQ(map_state().panel != nullptr, c.panel_size >= 48);
    }
}

// A failed load must say which step failed and leave no event subscription behind.
TEST_F(MapPluginTest, AMissingSymbolFailsTheLoadWithItsName) {
    struct Case {
        const char* name;
        // Takes one thing away from an otherwise complete host, so the failure can have only that
        // cause.
        std::function<void(PluginHost&)> remove;
        TrevnResult result;
        std::string line;
    };
    const Case cases[] = {
        {"tab_3", [](PluginHost& fake) { fake.addresses.erase(9); }, TREVN_ERROR_NOT_DECLARED,
         "ERROR load() failed: address_of tab_3: not declared, or absent on this game build"},
        {"map_mode",
         [](PluginHost& fake) {
             fake.values.erase({14, "map_mode"});
         },
         TREVN_ERROR_NOT_DECLARED,
         "ERROR load() failed: symbol_value set_map_mode_dirty.map_mode: not declared in "
         "symbols.toml or settings.toml"},
        {"a refused hook", [](PluginHost& fake) { fake.hook_results[5] = TREVN_ERROR_CONFLICT; },
         TREVN_ERROR_CONFLICT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // Restores the symbol the case before erased; the refusal in hook_results is not SetUp()'s
        // to restore and is cleared apart.
        SetUp();
        host.clear_records();
        host.hooked.clear();
        host.hook_results.clear();
        c.remove(host);
        EXPECT_EQ(host.load(), c.result);
        if (!c.line.empty()) {
            EXPECT_EQ(host.lines().back(), c.line);
            // Symbols are resolved before the first hook, so a missing one leaves the game
            // untouched.
            EXPECT_TRUE(host.hooked.empty());
        } else {
            // rfind() from position 0 matches only at the start of the line and gives 0 there, so
            // the reason after the hook's name is left open.
            EXPECT_EQ(
                host.lines().back().rfind("ERROR load() failed: hook_function mapmode_tooltip", 0),
                0u)
                << host.lines().back();
        }
        // Holds for the refused hook too, because the subscriptions come after the hooks.
        EXPECT_TRUE(host.event_subscriptions().empty());
    }
}

// Loads the empty eu4agent.dll of the fixtures for the scope, as another program's module.
struct OtherLoader {
    HMODULE module = nullptr;
    OtherLoader() {
        std::string path = TREVN_TEST_EU4AGENT;
        // LoadLibrary wants backslashes in a path, while the build's definition may carry forward
        // slashes.
        std::replace(path.begin(), path.end(), '/', '\\');
        module = LoadLibraryA(path.c_str());
    }
    ~OtherLoader() {
        // Gives back the one reference taken above, so the module can leave the process at the end
        // of the scope.
        if (module != nullptr) FreeLibrary(module);
    }
};

TEST_F(MapPluginTest, WithEu4agentLoadedAtLoadTheMapStaysTheGames) {
    {
        // The module is gone again after this block, yet the checks below still find modes
        // refused: the decision made at load stands.
        OtherLoader other;
        ASSERT_NE(other.module, nullptr);
        ASSERT_EQ(host.load(), TREVN_OK);
    }
    EXPECT_TRUE(host.hooked.empty());
    EXPECT_TRUE(host.changes().empty());
    EXPECT_TRUE(host.event_subscriptions().empty());
    // The service is offered all the same, so other plugins find it and get
    // TREVN_ERROR_UNSUPPORTED from it.
    EXPECT_EQ(host.services,
              (std::vector<std::pair<std::string, uint32_t>>{{"trevn-map.modes", 1}}));
    EXPECT_EQ(host.lines().back(),
              "WARN  eu4agent.dll is loaded: it hooks the same map mode functions and numbers, so "
              "trevn-map installs no hooks and refuses plugin modes");
    ModeInfo mode("plugin-a.rivers");
    TrevnMapMode* handle = nullptr;
    EXPECT_EQ(register_mode(&mode.info, &handle), TREVN_ERROR_UNSUPPORTED);
}

// A main phase slower than the game: trevn-game.ready came before the load, so the ready
// work runs once from the main thread's queue.
TEST_F(MapPluginTest, AGameReadyBeforeTheLoadDoesItsReadyWorkOnTheMainThread) {
    // The ready work asks the game for its user folder first: one question, one run.
    static int asked = 0;
    // A static outlives the test, so a repeated run in the same process has to start from 0 again.
    asked = 0;
    trevn::kit::testing::FakeGameTable game;
    game.table.user_dir = []() -> const char* {
        ++asked;
        return "C:\\trevn-map test\\no such folder";
    };
    game.ready = 1;
    host.offered[{"trevn-game.game", 1}] = &game.table;
    ASSERT_EQ(host.load(), TREVN_OK);
    // The load only queues the work; it must not ask the game from its own thread.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(game.run_main_thread_work(), 1u);
    EXPECT_EQ(asked, 1);
    host.deliver("trevn-game.ready", nullptr);  // published meanwhile after all: no second run
    EXPECT_EQ(asked, 1);
    // The folder is kept even though it does not exist.
    EXPECT_EQ(map_state().file_modes.user_folder, L"C:\\trevn-map test\\no such folder");
}

// The ready work throws (here from the game's table, as anything under it may): on the
// event's path and on the main thread's queue alike, the failure is warned with its reason
// and goes no further.
TEST_F(MapPluginTest, AnExceptionOutOfTheReadyWorkIsWarnedOnBothPaths) {
    // user_dir is a plain function pointer, as in the game's table, so the throwing lambdas
    // capture nothing.
    struct Case {
        const char* name;
        const char* (*user_dir)();
        const char* warning;
    } cases[] = {
        {"out of memory", []() -> const char* { throw std::bad_alloc(); },
         "WARN  map modes from files: out of memory while reading them"},
        {"another exception", []() -> const char* { throw std::runtime_error("folder gone"); },
         "WARN  map modes from files: folder gone while reading them"},
    };
    for (const Case& c : cases) {
        // Ready at load (1) puts the work in the queue; not ready (0) leaves it to the event. Two
        // exceptions on two paths make four runs.
        for (const bool queued : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (queued ? ", queued" : ", event"));
            TearDown();
            renew_map_state();
            trevn::kit::testing::FakeGameTable game;
            game.table.user_dir = c.user_dir;
            game.ready = queued ? 1 : 0;
            host.offered[{"trevn-game.game", 1}] = &game.table;
            ASSERT_EQ(host.load(), TREVN_OK);
            // Drops the load's own lines, so that the warning must be the only line left.
            host.clear_records();
            if (queued) {
                ASSERT_EQ(game.run_main_thread_work(), 1u);
            } else {
                ASSERT_EQ(game.queued(), 0u);
                host.deliver("trevn-game.ready", nullptr);
            }
            EXPECT_EQ(host.lines(), std::vector<std::string>{c.warning});
            // The game table is a local of this pass and dies with it; the host must not keep
            // offering its address.
            host.offered.erase({"trevn-game.game", 1});
        }
    }
}

// A main phase slower than the game: its session began before the subscription, so its start
// runs from the main thread's queue (the world answers only there), unless the game's own
// start or end came in between.
TEST_F(MapPluginTest, ASessionThatBeganBeforeTheLoadIsStartedOnTheMainThread) {
    static uint32_t world_provinces = 0;
    trevn::kit::testing::FakeGameTable game;
    FakeWorldTable world;
    world.table.province_count = [] { return world_provinces; };
    struct Case {
        const char* name;
        // Runs after the load has queued the session's start and before the queue is worked off.
        std::function<void()> meanwhile;  // between the load and the queued work
        bool in_session;
        int32_t provinces;
    };
    // The record lives only for the duration of the delivery.
    const auto deliver = [this](uint32_t change) {
        const TrevnGameSession session{sizeof session, change, 0, 0, 7};
        host.deliver("trevn-game.session", &session);
    };
    // In the second case the game's start reads 250 provinces and the world then grows to 300. A
    // second start from the queue would store 300, so the expected 250 proves there was none. In
    // the third case the queued work must not revive a session that has ended.
    const std::vector<Case> cases = {
        {"nothing", [] {}, true, 250},
        {"the game's start",
         [&] {
             deliver(TREVN_GAME_SESSION_STARTED);
             world_provinces = 300;
         },
         true, 250},
        {"the game's end",
         [&] {
             game.session_running = false;
             deliver(TREVN_GAME_SESSION_ENDED);
         },
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        renew_map_state();
        game.ready = 0;
        game.session_running = true;
        // Set anew for each case, since the second one leaves 300 behind.
        world_provinces = 250;
        host.offered[{"trevn-game.game", 1}] = &game.table;
        host.offered[{"trevn-game.world", 1}] = &world.table;
        ASSERT_EQ(host.load(), TREVN_OK);
        EXPECT_FALSE(map_state().in_session.load());
        c.meanwhile();
        // The queued work runs in every case; whether it still starts the session is decided when
        // it runs, not when it is queued.
        EXPECT_EQ(game.run_main_thread_work(), 1u);
        EXPECT_EQ(map_state().in_session.load(), c.in_session);
        EXPECT_EQ(map_state().province_count.load(), c.provinces);
    }
    // Without a session at the load nothing is queued.
    TearDown();
    renew_map_state();
    game.session_running = false;
    ASSERT_EQ(host.load(), TREVN_OK);
    EXPECT_EQ(game.queued(), 0u);
}

// The check for eu4agent.dll is made again at each ready event: the first finds nothing and leaves
// the modes working, the second finds the module and refuses them for good.
TEST_F(MapPluginTest, Eu4agentLoadedBeforeTheGameIsReadyTurnsTheHooksIntoPassThroughs) {
    ASSERT_EQ(host.load(), TREVN_OK);
    ModeInfo mode("plugin-a.rivers");
    TrevnMapMode* handle = nullptr;
    ASSERT_EQ(register_mode(&mode.info, &handle), TREVN_OK);
    host.clear_records();
    host.deliver("trevn-game.ready", nullptr);
    EXPECT_FALSE(map_state().refused.load());
    host.clear_records();  // the file modes' line of the first ready
    {
        OtherLoader other;
        ASSERT_NE(other.module, nullptr);
        host.deliver("trevn-game.ready", nullptr);
    }
    // The module has been freed by now, and the refusal remains.
    EXPECT_TRUE(map_state().refused.load());
    EXPECT_EQ(host.lines(), std::vector<std::string>{
                                "WARN  eu4agent.dll is loaded: it hooks the same map mode "
                                "functions and numbers, so trevn-map's hooks pass everything on "
                                "and plugin modes are refused"});
    // The handle stays a mode's; the game never gets its button.
    EXPECT_STREQ(mode_id(handle), "plugin-a.rivers");
    EXPECT_EQ(show_mode(handle), TREVN_ERROR_UNSUPPORTED);
    // A new registration is refused like the showing of the old mode, although the first one had
    // been accepted before the module came.
    ModeInfo later("plugin-a.later");
    EXPECT_EQ(register_mode(&later.info, &handle), TREVN_ERROR_UNSUPPORTED);
}

}  // namespace
}  // namespace trevn_map
