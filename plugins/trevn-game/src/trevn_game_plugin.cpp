/*
 * Sets the plugin up when the host loads it: the layout is read first, then the services are
 * registered, the two hooks staged and the benchmark quit subscribed.
 */
#include "trevn_game_plugin.h"

#include "benchmark_quit.h"
#include "camera.h"
#include "frame_hook.h"
#include "game_commands.h"
#include "game_plugin.h"
#include "game_service.h"
#include "game_symbols.hpp"
#include "world_service.h"

void TrevnGame::load(trevn::Host& host) {
    using namespace trevn_game;
    GamePlugin& plugin = game_plugin();
    // Stored before the hooks are staged, so the plugin object has its layout by the time a detour
    // can run.
    plugin.layout = read_layout(host);
    host.register_service(kGameService, kGameServiceVersion, &game_api());
    register_world(host);
    register_commands_service(host);
    register_camera_service(host);
    host.hook_function(frame_hook(), sym::frame, frame_detour);
    host.hook_function(set_session_hook(), sym::set_session, set_session_detour);
    host.log(TREVN_LOG_INFO, "frame hook staged; events {}, {}, {}, {}; service {} v{}",
             "trevn-game.ready", "trevn-game.frame", "trevn-game.session", "trevn-game.main_menu",
             kGameService, kGameServiceVersion);
    subscribe_benchmark_quit(host);
}
