#include "game_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_game_host.h"
#include "game_plugin.h"
#include "game_symbols.hpp"

namespace trevn_game {
namespace {

using testing::FakeGameHost;

const char* const kCommandsLine =
    "info  service trevn-game.commands v1 to v3: drill absent, merge absent, split absent, "
    "event option absent, speed {}, explore absent, move absent, areas absent";

std::string commands_line(const char* speed) {
    std::string line = kCommandsLine;
    line.replace(line.find("{}"), 2, speed);
    return line;
}

class CommandsRegistration : public ::testing::Test {
protected:
    FakeGameHost host;

    void SetUp() override {
        reset_game_plugin();
        game_plugin().world_registered = true;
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
        for (const auto& [id, name] : values) host.values[{id, name}] = 0x10;
        host.values[{sym::drill_button.id, "game"}] = 0x5D0;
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
    register_now();
    EXPECT_EQ(host.lines(),
              (std::vector<std::string>{"WARN  the speed buttons reach the session another way "
                                        "than the unit panel: no SPEED",
                                        commands_line("absent")}));

    // Without the world's service, or without the post function: no service at all.
    for (const bool world : {false, true}) {
        reset_game_plugin();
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

TEST(OptionNumber, TheDigitsAfterTheLastUnderscore) {
    struct Case {
        const char* name;
        int32_t number;
    };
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
