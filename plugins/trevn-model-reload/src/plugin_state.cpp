/*
 * Makes the shared state on first use without a lock, lets tests replace it, and turns a session
 * record into one SessionState.
 */
#include "plugin_state.h"

namespace model_reload {
namespace {

std::atomic<PluginState*> g_state{nullptr};

}  // namespace

PluginState& plugin_state() {
    PluginState* state = g_state.load();
    if (state != nullptr) return *state;
    auto* made = new PluginState();
    // Two threads may both make a state. The loser's exchange fails and loads the winner's pointer
    // into state, so it deletes its own and returns the winner's.
    if (g_state.compare_exchange_strong(state, made)) return *made;
    delete made;
    return *state;
}

PluginState& renew_plugin_state() {
    auto* made = new PluginState();
    g_state.store(made);
    return *made;
}

SessionState session_state_of(const TrevnGameSession& session) {
    if (session.change == TREVN_GAME_SESSION_ENDED) return SessionState::none;
    if (session.multiplayer != 0) return SessionState::multiplayer;
    if (session.ironman != 0) return SessionState::ironman;
    return SessionState::single_player;
}

}  // namespace model_reload
