// The plugin's load, handlers and window on the test kit's host, the game plugin's table and
// the overlay's panel service; the worker's passes run on the test's thread.
#include "model_reload_plugin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/executable_path.h"
#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "mod_fixture.h"
#include "plugins/common/tests/fake_panel.h"
#include "plugins/common/tests/fake_tables.h"
#include "plugins/common/tests/plugin_host.h"
#include "window.h"
#include "worker.h"

namespace model_reload {
namespace {

using trevn::kit::testing::FakeGameTable;
using trevn::kit::testing::FakePanelService;
using trevn::kit::testing::PluginHost;

// The load test expects this base to be added to graphics, manager and game_state, so 0x1000
// becomes 0x140001000. Offsets inside objects, such as bucket_count 0x554, are expected unchanged.
constexpr std::uint64_t kImageBase = 0x140000000;

// Every symbol with its values and, where it has one, its address.
void declare_symbols(PluginHost& host) {
    // Keyed by symbol number, then by value name. Symbols 14 and 15 appear here and in the address
    // list below, because they need a value and an address both.
    const std::vector<std::pair<TrevnSymbol, std::vector<std::pair<const char*, std::uint64_t>>>>
        values = {
            {0, {{"graphics", 0x1000}, {"bucket_count", 0x554}, {"buckets", 0x558}}},
            {1, {{"type_id", 0x180}}},
            {6, {{"manager", 0x2000}}},
            {8,
             {{"game_state", 0x3000},
              {"graphics_owner", 0x1E00},
              {"application", 0x330},
              {"map", 0x360},
              {"units", 0x1E0},
              {"unit_slots", 21}}},
            {9, {{"provinces", 0x70}}},
            {10, {{"province_count", 0x7C}}},
            {13, {{"envoy_graphics", 0x2A0}}},
            {14, {{"envoys", 0x38}}},
            {15, {{"trade_goods", 0xA0}}},
            {16, {{"trade_routes", 0x4B8}}},
            {17, {{"ambient_objects", 0x4A0}}},
        };
    for (const auto& [symbol, named] : values) {
        for (const auto& [name, value] : named) host.values[{symbol, name}] = value;
    }
    for (const TrevnSymbol symbol : {2, 3, 4, 5, 7, 11, 12, 14, 15}) {
        // Made-up addresses that tell the symbols apart: symbol 2 gets 0x150000200 and symbol 15
        // gets 0x150000F00, which the load test looks for. They are there to be compared, and
        // nothing in these tests puts code or data behind them.
        host.addresses[symbol] = reinterpret_cast<void*>(0x150000000ull + 0x100u * symbol);
    }
}

// A plugin ready to load, with the game's and the overlay's tables offered and all symbols
// declared. Tests change the host, tables or settings after construction and then call
// host.load(), since what the plugin finds at load decides how it runs. The state is renewed for
// each fixture, so loops build a new one per case.
struct PluginFixture {
    PluginHost host;
    FakeGameTable game;
    FakePanelService panel;
    test::Playset playset;
    std::string user_dir;
    PluginState& state = renew_plugin_state();
    int threads = 0;
    bool threads_start = true;

    PluginFixture() {
        // Counts the request and drops the function it is given, so no thread runs in these tests
        // and passes happen just where a test calls worker_pass. With threads_start false the
        // plugin sees a thread that could not start, and the attempt is still counted.
        state.start_thread = [this](std::function<void()>) {
            ++threads;
            return threads_start;
        };
        host.offered[{"trevn-game.game", 1}] = &game.table;
        host.offered[{"trevn-overlay.panel", 1}] = &panel.table;
        declare_symbols(host);
        // The playset exists from the start but enables no mods, so a test that wants a missing or
        // broken dlc_load.json has to remove or replace it.
        playset.write_enabled({});
        user_dir = trevn::utf8_from_wide(playset.user().wstring());
        // The table keeps a bare pointer into user_dir, so the string is a member that lives as
        // long as the fixture and must not be changed after this.
        game.user_dir = user_dir.c_str();
        // The variable belongs to the whole process. It is cleared here and in the destructor, so
        // that neither the shell's value nor an earlier test's starts the control thread in
        // another test.
        SetEnvironmentVariableW(L"TREVN_MODEL_RELOAD_CONTROL", nullptr);
    }
    ~PluginFixture() { SetEnvironmentVariableW(L"TREVN_MODEL_RELOAD_CONTROL", nullptr); }
    // Lines without the level for the plugin's own log.
    std::vector<std::string> lines() const { return host.lines(); }
    // rfind with position 0 can match at the start of the line alone, so this is a prefix test.
    // Prefixes include the level, as in "WARN  ", and may stop before a part that varies.
    bool logged(const std::string& prefix) const {
        const std::vector<std::string> all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
    std::size_t count(const std::string& prefix) const {
        const std::vector<std::string> all = lines();
        return std::count_if(all.begin(), all.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
};

// A game table too short for the session slot has to be treated exactly like no table: load still
// answers TREVN_OK, one line is logged, and there are no subscriptions and no thread.
TEST(ModelReloadLoad, WithoutTheGamePluginNothingRuns) {
    for (const bool small : {false, true}) {
        PluginFixture plugin;
        if (small) {
            plugin.game.table.size = 40;  // no session slot
        } else {
            plugin.host.offered.erase({"trevn-game.game", 1});
        }
        // The window setting is on, so the missing game alone explains why nothing starts.
        plugin.host.bools[0] = true;
        EXPECT_EQ(plugin.host.load(), TREVN_OK);
        EXPECT_EQ(plugin.lines(),
                  (std::vector<std::string>{"info  no trevn-game: model reload is not available"}));
        EXPECT_TRUE(plugin.host.event_subscriptions().empty());
        EXPECT_TRUE(plugin.host.setting_subscriptions().empty());
        EXPECT_EQ(plugin.threads, 0);
    }
}

// With the setting off, the plugin still reads its symbols and subscribes to the session and the
// setting, so turning the window on later needs no second load.
TEST(ModelReloadLoad, TheSymbolsAreReadAndTheSettingOffStartsNoThread) {
    PluginFixture plugin;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    EXPECT_EQ(plugin.lines(), (std::vector<std::string>{"info  off: the window setting is off"}));
    EXPECT_EQ(plugin.host.event_subscriptions(), (std::vector<std::string>{"trevn-game.session"}));
    EXPECT_EQ(plugin.host.setting_subscriptions(), (std::vector<TrevnSetting>{0}));
    EXPECT_EQ(plugin.threads, 0);
    ASSERT_TRUE(plugin.state.symbols_ready);
    const GameSymbols& s = plugin.state.symbols;
    EXPECT_EQ(s.graphics, kImageBase + 0x1000);
    EXPECT_EQ(s.manager, kImageBase + 0x2000);
    EXPECT_EQ(s.game_state, kImageBase + 0x3000);
    EXPECT_EQ(s.bucket_count, 0x554u);
    EXPECT_EQ(s.type_id, 0x180u);
    EXPECT_EQ(s.application, 0x330u);
    EXPECT_EQ(s.unit_slots, 21u);
    // Comes from the address list, symbol 2: 0x150000000 + 0x100 * 2. The image base is not added
    // to it.
    EXPECT_EQ(s.mesh_type_vtable, 0x150000200u);
    EXPECT_EQ(s.trade_goods_recreate, 0x150000F00u);
    EXPECT_EQ(s.ambient_objects, 0x4A0u);
    EXPECT_FALSE(plugin.state.game_folder.empty());
    EXPECT_EQ(plugin.state.game, &plugin.game.table);
}

// One missing symbol costs the plugin its access to the game, but not its load: it answers
// TREVN_OK, leaves symbols_ready false and goes on to the setting, as the "off" line shows.
TEST(ModelReloadLoad, AMissingSymbolLeavesThePluginWithoutGameAccess) {
    struct Case {
        const char* what;
        std::function<void(PluginHost&)> remove;
        std::string warning;
    };
    const Case cases[] = {
        {"an address", [](PluginHost& h) { h.addresses.erase(3); },
         "WARN  not available on this game build: address_of mesh_type_reload: not declared, or "
         "absent on this game build"},
        {"a value",
         [](PluginHost& h) {
             // Symbol 8 keeps its other values, so a single missing name is enough to make the
             // symbols unusable. The expected warning stops after the name and leaves the reason
             // open.
             h.values.erase({8, "map"});
         },
         "WARN  not available on this game build: symbol_value province_units.map: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginFixture plugin;
        c.remove(plugin.host);
        ASSERT_EQ(plugin.host.load(), TREVN_OK);
        EXPECT_TRUE(plugin.logged(c.warning));
        EXPECT_FALSE(plugin.state.symbols_ready);
        EXPECT_TRUE(plugin.logged("info  off: the window setting is off"));
    }
}

// The worker runs with or without an overlay; what changes is the log line. A table of an older
// size counts as no table. Turning the setting off and on again must not ask for a second thread.
TEST(ModelReloadLoad, TheWindowSettingStartsTheWorkerOnce) {
    struct Case {
        const char* what;
        int panel;  // 0 none, 1 the overlay's table, 2 an older, shorter table
        const char* line;
    };
    const Case cases[] = {
        {"with the overlay", 1, "info  on"},
        {"without the overlay", 0, "info  on, without a window (no trevn-overlay.panel)"},
        {"with an older overlay", 2, "info  on, without a window (no trevn-overlay.panel)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginFixture plugin;
        if (c.panel == 0) plugin.host.offered.erase({"trevn-overlay.panel", 1});
        if (c.panel == 2) plugin.panel.table.size = 48;
        plugin.host.bools[0] = true;
        ASSERT_EQ(plugin.host.load(), TREVN_OK);
        EXPECT_EQ(plugin.lines(), (std::vector<std::string>{c.line}));
        EXPECT_EQ(plugin.threads, 1);
        EXPECT_TRUE(plugin.state.window_on.load());
        EXPECT_TRUE(plugin.state.open_request.load());

        // Loading raised the open request. It is cleared by hand so the checks below can show that
        // turning the setting off leaves it down and turning it on raises it again.
        plugin.state.open_request = false;
        plugin.host.change_bool(0, false);
        EXPECT_FALSE(plugin.state.window_on.load());
        EXPECT_FALSE(plugin.state.open_request.load());
        plugin.host.change_bool(0, true);
        EXPECT_TRUE(plugin.state.window_on.load());
        EXPECT_TRUE(plugin.state.open_request.load());
        // take() also clears the signal, so a true answer here means a handler has woken the
        // worker since the last take.
        EXPECT_TRUE(plugin.state.wake.take());
        EXPECT_EQ(plugin.threads, 1);
    }
}

// The window setting stays off here, so the variable alone brings up both threads. The suffix
// ".state.tmp" adds 10 characters: 249 + 10 = 259 still fits, 250 + 10 = 260 does not. When the
// control thread cannot start, the worker isn't asked for either, so the count stays at 1.
TEST(ModelReloadLoad, TheControlVariableStartsTheControlThreadAndTheWorker) {
    struct Case {
        std::size_t length;
        bool starts;
        int threads;
        const char* line;
    };
    // The longest path leaves room for its answer's temporary name, "<path>.state.tmp",
    // within Windows' 259 units; a longer one would run commands and never answer them.
    const Case cases[] = {
        {249, true, 2, "info  TREVN_MODEL_RELOAD_CONTROL: commands from C:/"},
        {249, false, 1, "WARN  TREVN_MODEL_RELOAD_CONTROL: cannot start its thread"},
        {250, true, 0,
         "WARN  TREVN_MODEL_RELOAD_CONTROL: the path is longer than 249 characters; no commands "
         "are read"},
        {259, true, 0,
         "WARN  TREVN_MODEL_RELOAD_CONTROL: the path is longer than 249 characters; no commands "
         "are read"},
        {300, true, 0,
         "WARN  TREVN_MODEL_RELOAD_CONTROL: the path is longer than 249 characters; no commands "
         "are read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        PluginFixture plugin;
        plugin.threads_start = c.starts;
        // "C:\" takes three characters, so the filler brings the path to exactly the case's
        // length. The log shows the path with forward slashes, which is why the first case expects
        // "C:/".
        const std::wstring path = L"C:\\" + std::wstring(c.length - 3, L'c');
        SetEnvironmentVariableW(L"TREVN_MODEL_RELOAD_CONTROL", path.c_str());
        ASSERT_EQ(plugin.host.load(), TREVN_OK);
        EXPECT_TRUE(plugin.logged(c.line));
        EXPECT_EQ(plugin.threads, c.threads);
        // A path that is too long is not kept at all, while one whose thread failed to start is.
        EXPECT_EQ(plugin.state.control_path, c.length <= 249 ? path : L"");
        EXPECT_EQ(plugin.state.worker_started.load(), c.threads == 2);
    }
}

// All separators before the file name go, however many and of either kind, except that a root
// keeps one: "C:\\eu4.exe" with a doubled backslash gives "C:\", because "C:" alone would mean the
// drive's current folder. A bare file name has no folder and gives empty text.
TEST(ModelReloadLoad, TheGamesFolderIsTheExecutablesWithoutItsName) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"C:\\Games\\EU4\\eu4.exe", L"C:\\Games\\EU4"},
        {L"C:\\Games\\EU4\\\\/eu4.exe", L"C:\\Games\\EU4"},
        {L"C:/Games/eu4.exe", L"C:/Games"},
        {L"C:\\eu4.exe", L"C:\\"},
        {L"C:\\\\eu4.exe", L"C:\\"},
        {L"\\eu4.exe", L"\\"},
        {L"\\\\server\\share\\eu4.exe", L"\\\\server\\share"},
        {L"eu4.exe", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folder_of(c.path), c.folder) << trevn::utf8_from_wide(c.path);
    // Checks the real path of the running process, so renaming the test executable breaks this
    // expectation.
    const std::wstring executable = trevn::executable_path();
    EXPECT_TRUE(executable.ends_with(L"model_reload_tests.exe"))
        << trevn::utf8_from_wide(executable);
}

// Multiplayer wins when both flags are set, and an ended session gives none whatever its flags
// say. Each delivered event must also wake the worker.
TEST(ModelReloadHandlers, SessionEventsSetTheSessionState) {
    struct Case {
        std::uint32_t change, ironman, multiplayer;
        SessionState state;
    };
    const Case cases[] = {
        {TREVN_GAME_SESSION_STARTED, 0, 0, SessionState::single_player},
        {TREVN_GAME_SESSION_STARTED, 1, 0, SessionState::ironman},
        {TREVN_GAME_SESSION_STARTED, 0, 1, SessionState::multiplayer},
        {TREVN_GAME_SESSION_STARTED, 1, 1, SessionState::multiplayer},
        {TREVN_GAME_SESSION_ENDED, 1, 0, SessionState::none},
        {TREVN_GAME_SESSION_ENDED, 1, 1, SessionState::none},
    };
    PluginFixture plugin;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // Each case starts from the same state, so what the case before left behind cannot pass
        // for this one's result.
        plugin.state.session_state = SessionState::ironman;
        const TrevnGameSession session{24, c.change, c.ironman, c.multiplayer, 3};
        plugin.host.deliver("trevn-game.session", &session);
        EXPECT_EQ(plugin.state.session_state.load(), c.state);
        EXPECT_TRUE(plugin.state.wake.take());
    }
    // An event without data is ignored. The state was already none after the last case, so the
    // wake signal is the telling check: the loop has taken the earlier one and no new one may
    // appear.
    plugin.host.deliver("trevn-game.session", nullptr);
    EXPECT_EQ(plugin.state.session_state.load(), SessionState::none);
    EXPECT_FALSE(plugin.state.wake.take());
}

// The plugin loads while the game runs frames: on a busy machine the game's session can have
// begun before the subscription, and its start reached no handler. The game is asked at load,
// so the session counts (and its end still ends it).
TEST(ModelReloadHandlers, ASessionThatBeganBeforeTheLoadIsTakenAsStarted) {
    struct Case {
        bool running;
        std::uint32_t ironman, multiplayer;
        SessionState state;
    };
    const Case cases[] = {
        {true, 0, 0, SessionState::single_player},
        {true, 1, 0, SessionState::ironman},
        {true, 0, 1, SessionState::multiplayer},
        {false, 0, 0, SessionState::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        PluginFixture plugin;
        // The answer must be in place before load, because the plugin asks the game during it. The
        // session is filled in for the case that isn't running too, so none has to follow from the
        // running flag and not from an empty session.
        plugin.game.session_running = c.running;
        plugin.game.session = {24, TREVN_GAME_SESSION_STARTED, c.ironman, c.multiplayer, 5};
        ASSERT_EQ(plugin.host.load(), TREVN_OK);
        EXPECT_EQ(plugin.state.session_state.load(), c.state);
        plugin.game.session_running = false;
        const TrevnGameSession ended{24, TREVN_GAME_SESSION_ENDED, c.ironman, c.multiplayer, 5};
        plugin.host.deliver("trevn-game.session", &ended);
        EXPECT_EQ(plugin.state.session_state.load(), SessionState::none);
    }
}

// A plugin loaded with the window on, whose worker passes the test runs; `change` may replace
// slots of the overlay's table it is given.
struct WindowFixture : PluginFixture {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    TrevnOverlayPanelApi table = panel.table;
    explicit WindowFixture(const std::function<void(TrevnOverlayPanelApi&)>& change = {}) {
        if (change) change(table);
        host.offered[{"trevn-overlay.panel", 1}] = &table;
        host.bools[0] = true;
        EXPECT_EQ(host.load(), TREVN_OK);
        // Puts the last scan an hour back and hands the plugin the test's clock, so timing follows
        // pass() and not the speed of the machine.
        state.last_scan = now - std::chrono::hours(1);
        state.clock = [this] { return now; };
    }
    // Moves the test's clock on, then runs one worker pass on this thread. The default step of 100
    // ms stays well within the window's 2 s interval; tests pass 3 s to get beyond it.
    void pass(std::chrono::milliseconds later = std::chrono::milliseconds(100)) {
        now += later;
        worker_pass(state, now);
    }
};

// Follows one window through its life and uses set_rows_calls to tell rows that were sent from
// rows that were merely built. Steps build on each other, so a new step in the middle shifts the
// expected counts after it.
TEST(ModelReloadWindow, ThePanelIsMadeOpenedAndSentOnlyChangedRows) {
    WindowFixture window;
    window.pass();
    // find() gives a snapshot held by value. Later checks call it again after each pass instead of
    // reading this one, which would still show the old rows and count.
    std::optional<FakePanelService::Panel> panel = window.panel.find("Model reload");
    ASSERT_TRUE(panel.has_value());
    EXPECT_TRUE(panel->open);
    EXPECT_EQ(panel->set_rows_calls, 1);
    ASSERT_FALSE(panel->rows.empty());
    EXPECT_EQ(panel->rows[0].text,
              "For model modders: reloads the meshes, model textures, animations, entities and "
              ".gfx mesh entries you saved, in the running game.");
    // Within 2 s the rows are built again, but equal rows are not sent.
    window.pass();
    EXPECT_EQ(window.panel.find("Model reload")->set_rows_calls, 1);
    // A game starts: the session row changes into the window.
    const TrevnGameSession session{24, TREVN_GAME_SESSION_STARTED, 0, 0, 1};
    window.host.deliver("trevn-game.session", &session);
    window.pass();
    EXPECT_EQ(window.panel.find("Model reload")->set_rows_calls, 2);

    // The player closes the window: nothing is sent while it is closed.
    window.panel.set_open_by_player("Model reload", false);
    window.host.deliver("trevn-game.session", nullptr);
    window.pass(std::chrono::seconds(3));
    EXPECT_EQ(window.panel.find("Model reload")->set_rows_calls, 2);
    // The setting turned off closes it; on again opens it.
    window.panel.set_open_by_player("Model reload", true);
    window.host.change_bool(0, false);
    // A pass follows each change of the setting, because the worker acts on the flags the handler
    // sets.
    window.pass();
    EXPECT_FALSE(window.panel.find("Model reload")->open);
    window.host.change_bool(0, true);
    window.pass();
    EXPECT_TRUE(window.panel.find("Model reload")->open);
    // Closing and opening again must reuse the panel: a second one would show up here.
    EXPECT_EQ(window.panel.panels().size(), 1u);
}

// A playset that gave no mods: the window says what kept it, in its own words, and never as
// an enabled mod that cannot be watched; the log names the same failure.
TEST(ModelReloadWindow, TheWindowSaysWhatKeptThePlaysetFromGivingMods) {
    enum class Make { absent, folder, held_open, not_json };
    struct Case {
        Make make;
        const char* warning;
        const char* row;
    };
    const Case cases[] = {
        {Make::absent, "no dlc_load.json in the user folder: no mods to watch",
         "There is no dlc_load.json in the game's user folder: no mods to watch."},
        {Make::folder, "dlc_load.json in the user folder is a folder: no mods to watch",
         "dlc_load.json in the game's user folder is a folder: no mods to watch."},
        {Make::held_open,
         "dlc_load.json cannot be read: another program holds it open: no mods to watch",
         "Another program holds dlc_load.json open: no mods to watch."},
        {Make::not_json, "dlc_load.json cannot be read: not a JSON object: no mods to watch",
         "dlc_load.json is not valid JSON: no mods to watch."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        WindowFixture window;
        const std::filesystem::path file = window.playset.user() / L"dlc_load.json";
        // The fixture has already written a valid dlc_load.json. It goes in all cases but the held
        // one, which needs a real file to lock; the folder case then puts a folder of the same
        // name in its place.
        if (c.make != Make::held_open) std::filesystem::remove(file);
        if (c.make == Make::folder) std::filesystem::create_directories(file);
        // The comma before the closing brace makes this invalid JSON, although the entry itself is
        // well formed.
        if (c.make == Make::not_json) test::write_file(file, "{\"enabled_mods\":[\"mod/a.mod\"],}");
        // Declared outside the if so the lock lasts through the pass. Being declared after the
        // window, it is also released before the fixture deletes its temporary folder.
        trevn::UniqueHandle held;
        if (c.make == Make::held_open) {
            held = test::hold_without_sharing(file);
            ASSERT_TRUE(held) << GetLastError();
        }
        window.pass();

        const std::optional<FakePanelService::Panel> panel = window.panel.find("Model reload");
        ASSERT_TRUE(panel.has_value());
        std::string rows;
        for (const trevn::kit::StoredPanelRow& row : panel->rows)
            rows += row.text + (row.has_value ? " | " + row.value : "") + "\n";
        // The two rows are matched as one piece of text, so the reason has to stand directly below
        // "Mods watched | none" and not just somewhere in the window.
        EXPECT_NE(rows.find("Mods watched | none\n" + std::string(c.row) + "\n"), std::string::npos)
            << rows;
        EXPECT_EQ(rows.find("cannot be watched"), std::string::npos) << rows;
        EXPECT_TRUE(window.logged(std::string("WARN  ") + c.warning))
            << trevn::joined(window.lines());
    }
}

// The panel's title is translated as well, so finding the panel under its Polish title shows which
// language was used. The language is set before load and the pass runs on the real time.
TEST(ModelReloadWindow, TheWindowSpeaksTheOverlaysLanguage) {
    PluginFixture plugin;
    plugin.panel.language = "pl";
    plugin.host.bools[0] = true;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    plugin.state.session_state = SessionState::single_player;
    worker_pass(plugin.state, std::chrono::steady_clock::now());
    ASSERT_TRUE(plugin.panel.find("Przeładowanie modeli").has_value());
}

// The other id is pressed first, while the request and the wake signal are still down; after the
// reload button, id 1, a wrong reaction to it could no longer be told apart.
TEST(ModelReloadWindow, OnlyTheReloadButtonAsksForAReload) {
    WindowFixture window;
    window.pass();
    ASSERT_TRUE(window.panel.press("Model reload", 2));
    EXPECT_FALSE(window.state.reload_request.load());
    EXPECT_FALSE(window.state.wake.take());
    ASSERT_TRUE(window.panel.press("Model reload", 1));
    EXPECT_TRUE(window.state.reload_request.load());
    EXPECT_TRUE(window.state.wake.take());
}

// Counters of the overlay table's slots that the tests below replace.
int g_created = 0;
// The table's slots are plain function pointers, which take only lambdas without captures. The
// counts therefore live outside the tests, and each test sets its own to zero before the fixture
// is built.
int g_rows_sent = 0;

// A refused send must not be remembered as sent: three passes give three sends even where the rows
// are the same as before. The warning is still logged just once.
TEST(ModelReloadWindow, RefusedRowsAreSentAgainAndReportedOnce) {
    g_rows_sent = 0;
    WindowFixture window([](TrevnOverlayPanelApi& table) {
        table.set_rows = [](TrevnOverlayPanel*, const void*, uint32_t, uint32_t) -> TrevnResult {
            ++g_rows_sent;
            return TREVN_ERROR_INVALID_ARGUMENT;
        };
    });
    window.pass();
    window.pass();
    window.pass(std::chrono::seconds(3));
    EXPECT_EQ(g_rows_sent, 3);
    EXPECT_EQ(window.count("WARN  the overlay refused the window's "), 1u);
}

// A failed creation is final for this load: the panel table is dropped from the state, so the pass
// 3 s later neither tries again nor repeats the warning.
TEST(ModelReloadWindow, WithoutRoomForThePanelThereIsNoWindowAndOneWarning) {
    g_created = 0;
    WindowFixture window([](TrevnOverlayPanelApi& table) {
        table.create_panel = [](const char*, TrevnOverlayPanel**) -> TrevnResult {
            ++g_created;
            return TREVN_ERROR_OUT_OF_MEMORY;
        };
    });
    window.pass();
    window.pass(std::chrono::seconds(3));
    EXPECT_EQ(g_created, 1);
    EXPECT_EQ(window.count("WARN  the overlay has no room for another panel"), 1u);
    EXPECT_EQ(window.state.panel_api.load(), nullptr);
}

// Rows compared as equal are not sent, so a field left out of the comparison would leave a stale
// window. A new field of WindowRow needs its own case here and a higher loop limit.
TEST(ModelReloadWindow, RowsAreEqualOnlyWhenEveryFieldIs) {
    const std::vector<WindowRow> rows{
        text_row("a"), pair_row("b", "c"), {kButtonRow, "d", "", false, 1}};
    EXPECT_TRUE(rows_equal(rows, rows));
    for (int field = 0; field < 6; ++field) {
        // A fresh copy each time, so exactly one difference is tested per turn.
        std::vector<WindowRow> other = rows;
        switch (field) {
            case 0:
                other[0].kind = kSeparatorRow;
                break;
            case 1:
                other[1].text = "x";
                break;
            case 2:
                other[1].value = "x";
                break;
            case 3:
                // The value stays empty and just the flag changes, because a row with an empty
                // value is not the same as a row without one.
                other[0].has_value = true;
                break;
            case 4:
                other[2].id = 2;
                break;
            case 5:
                // A list that is merely the start of the other must differ too, so the lengths
                // have to be compared as well as the rows.
                other.pop_back();
                break;
        }
        EXPECT_FALSE(rows_equal(rows, other)) << field;
    }
}

}  // namespace
}  // namespace model_reload
