// Nanoseconds per outer frame that the game plugin adds to the game's main loop: its frame
// detour around a game frame that does nothing, in an open session, with the world's events
// read and without, and on frames that start a new day (the war tracker reads the running
// wars) and frames that do not. Not a test: run it by hand under Wine.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame_hook.h"
#include "game_plugin.h"
#include "sdk/host_state.h"
#include "synthetic_game.h"
#include "synthetic_world.h"

namespace {

using namespace trevn_game;

constexpr int kFrames = 200'000;
constexpr int32_t kHours1444 = 56456976;

uintptr_t empty_frame(void* app, uint8_t) {
    auto* counter = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(app) + 0x320);
    ++*counter;
    return 0;
}
void empty_set_session(void*, void*) {}

// A loader with no subscriber: publishing and logging cost the plugin's side only.
TrevnResult no_publish(TrevnPlugin*, const char*, const void*) {
    return TREVN_OK;
}
void no_log(TrevnPlugin*, TrevnLogLevel, const char*) {}

double nanoseconds_per_frame(testing::SyntheticGame& game, bool new_days) {
    int32_t hours = kHours1444;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kFrames; ++i) {
        if (new_days) game.root.put(0x1DD0, hours += 24);
        frame_detour(game.app.data(), 1);
    }
    QueryPerformanceCounter(&end);
    return (end.QuadPart - start.QuadPart) * 1e9 / frequency.QuadPart / kFrames;
}

}  // namespace

int main() {
    TrevnGameInfo info{};
    info.size = sizeof info;
    TrevnHost table{};
    table.size = sizeof table;
    table.api_version = TREVN_HOST_API_VERSION;
    table.version = "1.27.0";
    table.game = &info;
    table.publish = no_publish;
    table.log = no_log;
    trevn::keep_host(&table, reinterpret_cast<TrevnPlugin*>(0x1000));

    testing::SyntheticGame game;
    GamePlugin& plugin = game_plugin();
    plugin.layout = game.layout;
    frame_hook().original = reinterpret_cast<void*>(empty_frame);
    set_session_hook().original = reinterpret_cast<void*>(empty_set_session);
    game.ready_byte = 1;
    game.enter_session(kHours1444);
    frame_detour(game.app.data(), 1);
    std::printf("session, no world:          %6.0f ns a frame, %6.0f ns a new day\n",
                nanoseconds_per_frame(game, false), nanoseconds_per_frame(game, true));

    // The world's events: two running wars read on every new day.
    WorldLayout world = testing::known_world_layout();
    world.root = reinterpret_cast<uintptr_t>(&game.root_global);
    plugin.world = world;
    plugin.world_registered = true;
    static const char name[] = "The war of the Nordic crowns";
    std::vector<testing::Block> wars(2, testing::Block(0x160));
    std::vector<uintptr_t> running;
    for (testing::Block& war : wars) {
        war.put(0x28, reinterpret_cast<uintptr_t>(name));
        war.put<uint64_t>(0x38, sizeof name - 1);
        war.put<uint64_t>(0x40, sizeof name - 1);
        running.push_back(war.address());
    }
    game.root.put(0x1E30, reinterpret_cast<uintptr_t>(running.data()));
    game.root.put(0x1E3C, static_cast<int32_t>(running.size()));
    frame_detour(game.app.data(), 1);
    std::printf("session, world, two wars:   %6.0f ns a frame, %6.0f ns a new day\n",
                nanoseconds_per_frame(game, false), nanoseconds_per_frame(game, true));
    return 0;
}
