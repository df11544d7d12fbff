/*
 * Checks how the speed command service is registered and how it behaves when the game faults while
 * taking a command. The registration tests fill a fake host with symbol addresses and named
 * values, call the registration and then read back the services and log lines the host recorded.
 * The backend test instead fills the command layout by hand with fake game functions and runs one
 * request through the public table. Those fakes report through globals, so the test clears the
 * counters it compares before it starts. Parsing the number at the end of an option name is tested
 * apart, without a host.
 */
#include "game_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_game_host.h"
#include "game_plugin.h"
#include "game_symbols.hpp"
#include "synthetic_game.h"
#include "synthetic_world.h"
#include "trevn/trevn_control.h"

namespace trevn_game {
namespace {

using testing::FakeGameHost;

// The "{}" marks the one answer that differs between these tests; commands_line() puts "yes" or
// "absent" there. The other groups stay absent because the fixture declares only part of the
// symbols.
const char* const kCommandsLine =
    "info  service trevn-game.commands v1 to v3: drill absent, merge absent, split absent, "
    "event option absent, speed {}, explore absent, move absent, areas absent";

// Replaces exactly the two characters of "{}", so the template has to keep that marker: without it
// find() gives npos and replace() throws.
std::string commands_line(const char* speed) {
    std::string line = kCommandsLine;
    line.replace(line.find("{}"), 2, speed);
    return line;
}

class CommandsRegistration : public ::testing::Test {
protected:
    // Declared before SetUp() runs, so the host is already in place when the plugin is reset and
    // when registration looks up symbols.
    FakeGameHost host;

    void SetUp() override {
        reset_game_plugin();
        game_plugin().world_registered = true;
        // Gives each symbol its own made-up address, 0x100 apart: id 3 becomes 0x150000300. These
        // tests register the service but run no command, so nothing here has to be callable.
        auto declare = [&](TrevnSymbol id) {
            host.addresses[id] = reinterpret_cast<void*>(0x150000000 + 0x100 * uint64_t{id});
        };
        for (const TrevnSymbol id :
             {sym::command_post.id, sym::command_new.id, sym::hotjoin_flag.id, sym::drill_button.id,
              sym::speed_up_command.id, sym::speed_down_command.id, sym::speed_value.id,
              sym::speed_admin.id, sym::speed_button.id, sym::speed_down_button.id}) {
            declare(id);
        }
        const std::pair<TrevnSymbol, const char*> values[] = {
            {sym::drill_button.id, "game"},       {sym::drill_button.id, "session"},
            {sym::hotjoin_flag.id, "hotjoin"},    {sym::command_post.id, "server"},
            {sym::command_post.id, "dummy"},      {sym::command_post.id, "allowed"},
            {sym::speed_button.id, "size"},       {sym::speed_button.id, "menu"},
            {sym::speed_button.id, "menu_shown"}, {sym::speed_down_button.id, "size"},
            {sym::speed_value.id, "speed"},
        };
        // Every listed value gets the same harmless 0x10; the two "game" values are set afterwards
        // because they have to agree with each other.
        for (const auto& [id, name] : values) host.values[{id, name}] = 0x10;
        host.values[{sym::drill_button.id, "game"}] = 0x5D0;
        // Must equal the drill button's "game" value above. ChecksWhatTheGroupsNeed changes this
        // one to 0x5D8 and thereby loses speed.
        host.values[{sym::speed_button.id, "game"}] = 0x5D0;
    }
    void register_now() {
        trevn::Host plugin_host{};
        register_commands_service(plugin_host);
    }
};

TEST_F(CommandsRegistration, RegistersOneTableAsThreeVersionsAndSaysWhatEachTypeHas) {
    register_now();
    ASSERT_EQ(host.services.size(), 3u);
    // Versions count from 1 and the records from 0, so version 3 is expected in services[2]; the
    // order of registration is checked too.
    for (uint32_t version = 1; version <= 3; ++version) {
        EXPECT_EQ(host.services[version - 1],
                  (std::pair<std::string, uint32_t>{"trevn-game.commands", version}));
    }
    EXPECT_EQ(host.service_table, &commands_api());
    EXPECT_EQ(commands_api().size, 0x10u);
    EXPECT_EQ(host.lines(), std::vector<std::string>{commands_line("yes")});
    EXPECT_NE(game_plugin().commands.speed_up, nullptr);
}

TEST_F(CommandsRegistration, ChecksWhatTheGroupsNeed) {
    // The speed buttons reaching the session another way: no speed.
    host.values[{sym::speed_button.id, "game"}] = 0x5D8;
    // Only the speed group falls away: the warning comes first, then the usual summary line with
    // speed absent, so the service itself is still registered.
    register_now();
    EXPECT_EQ(host.lines(),
              (std::vector<std::string>{"WARN  the speed buttons reach the session another way "
                                        "than the unit panel: no SPEED",
                                        commands_line("absent")}));

    // Without the world's service, or without the post function: no service at all.
    for (const bool world : {false, true}) {
        // Each pass takes away one need alone. The first has the post symbol but no world service;
        // the second has the world service but the post address erased. The erase is not undone,
        // so the order false, true matters.
        reset_game_plugin();
        // Old lines and services have to go before registering again, or the earlier successful
        // registration would still be counted in the checks below.
        host.clear_records();
        host.services.clear();
        game_plugin().world_registered = world;
        if (world) host.addresses.erase(sym::command_post.id);
        register_now();
        EXPECT_TRUE(host.services.empty());
        EXPECT_EQ(host.lines(), (std::vector<std::string>{
                                    "info  the commands' symbols are absent on this build: no "
                                    "service trevn-game.commands"}));
    }
}

// The game's side of a speed change, faked: its allocator, the speed-up constructor, the
// command's deleting destructor, the speed test, and a post that takes the command into the
// game's queue and then faults.
std::vector<std::vector<uint8_t>> g_command_memory;
std::vector<void*> g_taken;
int g_destroyed = 0;

void* test_allocate(uint64_t size) {
    // The buffer starts as zero bytes and lives until the program ends. When the outer vector
    // grows it moves the inner vectors, which keep their storage, so pointers handed out earlier
    // stay valid.
    g_command_memory.emplace_back(size);
    return g_command_memory.back().data();
}
// Counts instead of freeing, so a wrongly destroyed command shows up as a number rather than as a
// crash.
void* test_destroy(void* self, uint32_t) {
    ++g_destroyed;
    return self;
}
// The deleting destructor sits in slot 0, where test_speed_up() makes the fake command point. A
// destroy call through the command's table would therefore reach test_destroy() and be counted.
const void* const g_command_vtable[2] = {reinterpret_cast<const void*>(test_destroy), nullptr};
void* test_speed_up(void* self) {
    const void* vtable = g_command_vtable;
    std::memcpy(self, &vtable, sizeof vtable);
    return self;
}
bool test_speed_admin(void*) {
    return true;
}
// The order is the point: the command is recorded as taken first, then the write to null raises
// the access violation. The volatile keeps the compiler from dropping that write, and the return
// is not reached.
bool taking_then_faulting_post(void*, void* command) {
    g_taken.push_back(command);
    *static_cast<volatile int*>(nullptr) = 1;
    return true;
}
// Describes every caller alike, as a plugin that affects gameplay and is not suspended. It ignores
// the handle, which is why the test can pass an invented one.
int32_t test_plugin_of(TrevnPlugin*, TrevnControlPlugin* out) {
    out->affects_gameplay = 1;
    out->suspended = 0;
    return 1;
}
// Built by a lambda called on the spot; the empty braces leave every slot but plugin_of null.
TrevnControlApi g_control = [] {
    TrevnControlApi table{};
    table.size = sizeof table;
    table.plugin_of = test_plugin_of;
    return table;
}();

TEST(GameCommandsBackend, APostThatFaultsAfterTheGameTookTheCommandNeverFreesIt) {
    FakeGameHost host;
    host.offered[{"trevn.control", 1}] = &g_control;
    reset_game_plugin();
    g_taken.clear();
    g_destroyed = 0;
    testing::SyntheticGame game;
    game.enter_session(43808760);
    testing::Block command_game(0x40);
    testing::Block command_session(0x40);
    // Builds the pointer chain by hand: session + 0x5D0 leads to the command game, and that + 0x10
    // to the command session. The same offsets are given to the layout below, so change both
    // places together.
    game.session.put(0x5D0, command_game.address());
    command_game.put(0x10, command_session.address());
    command_session.put(0x28, command_session.address());  // a server
    command_session.put<uint8_t>(0x30, 1);                 // single player
    GamePlugin& plugin = game_plugin();
    plugin.layout = game.layout;
    CommandLayout& layout = plugin.commands;
    layout.allocate = test_allocate;
    layout.post = taking_then_faulting_post;
    layout.game = 0x5D0;
    layout.session = 0x10;
    layout.hotjoin = 0x20;
    layout.server = 0x28;
    layout.single_player = 0x30;
    layout.posting_window = 0x31;
    layout.speed_up = test_speed_up;
    layout.speed_down = test_speed_up;
    layout.speed_admin = test_speed_admin;
    // Matches the 64 zero bytes test_allocate() then hands out, which leaves room for the table
    // pointer that test_speed_up() writes.
    layout.speed_up_size = layout.speed_down_size = 0x40;
    layout.root_speed = 0x1E08;
    layout.menu = 0x5E0;

    TrevnGameCommand request{};
    request.size = sizeof request;
    request.type = TREVN_GAME_COMMAND_SPEED;
    request.speed = 3;
    // The 99s are markers: a zero found afterwards shows that run() wrote the field even though it
    // failed.
    TrevnGameCommandResult result{sizeof result, 99, 99, 99};
    TrevnPlugin* const caller = reinterpret_cast<TrevnPlugin*>(0x2000);
    testing::OpenGate gate;
    EXPECT_EQ(commands_api().run(caller, &request, &result), TREVN_ERROR_INTERNAL);
    ASSERT_EQ(g_taken.size(), 1u);
    // Once the post has taken the command, the game's queue holds a pointer to it. Destroying it
    // after the fault would leave that pointer dangling, so a leak is the accepted outcome.
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(result.posted, 0u);
    EXPECT_EQ(result.refused, 0u);
    // Switched off: the next request builds nothing and asks the game nothing.
    const size_t allocated = g_command_memory.size();
    EXPECT_EQ(commands_api().run(caller, &request, &result), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(g_command_memory.size(), allocated);
    EXPECT_EQ(g_taken.size(), 1u);
    // Two failed requests and a single line: the second call neither logs again nor reaches the
    // post.
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{
                  "WARN  the game's command post function raised an access violation; "
                  "trevn-game.commands' drill, merge, split, speed, explore and move answers 10 "
                  "from now on (logged once)"});
}

TEST(OptionNumber, TheDigitsAfterTheLastUnderscore) {
    struct Case {
        const char* name;
        int32_t number;
    };
    // The number has to fill everything after the last underscore: "a_b_3" gives 3, while
    // "option_1a" gives -1. Zero is a valid number, so -1 stands for none. 100000 is accepted and
    // 100001 refused; the last name would not even fit in 32 bits.
    const Case cases[] = {
        {"flavor_swe.1.a_0", 0}, {"option_12", 12}, {"a_b_3", 3},
        {"option", -1},          {"option_", -1},   {"option_1a", -1},
        {"_100000", 100000},     {"x_100001", -1},  {"x_99999999999", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(option_number(c.name, std::strlen(c.name)), c.number) << c.name;
    }
}

}  // namespace
}  // namespace trevn_game
