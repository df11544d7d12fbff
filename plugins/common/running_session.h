#pragma once
// The session the game says runs, as its start event would have given it. A plugin of the main
// phase loads while the game runs frames, so a session can have begun before the plugin
// subscribed to its start.
#include "plugins/common/table_slot.h"
#include "trevn/trevn_game.h"

namespace trevn::kit {

// True with `session` filled in (change: started) when `game` says a session runs; false when
// none runs or the table has no session slot.
inline bool running_session(const TrevnGameApi* game, TrevnGameSession& session) {
    if (!has_slot(game, &TrevnGameApi::session)) return false;
    session = TrevnGameSession{};
    session.size = sizeof session;
    if (game->session(&session) == 0) return false;
    session.change = TREVN_GAME_SESSION_STARTED;
    return true;
}

}  // namespace trevn::kit
