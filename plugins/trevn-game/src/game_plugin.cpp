/*
 * Owns the one heap-allocated plugin state and two log-once helpers for faults in game calls. The
 * helpers work on the flag the caller passes in, not on the state. A reset deletes the old state
 * first, so references taken from game_plugin() before it dangle afterwards.
 */
#include "game_plugin.h"

#include "game_calls.h"
#include "trevn/trevn.hpp"

namespace trevn_game {
namespace {

GamePlugin* g_plugin = new GamePlugin();

}  // namespace

GamePlugin& game_plugin() {
    return *g_plugin;
}

void reset_game_plugin() {
    delete g_plugin;
    g_plugin = new GamePlugin();
}

void log_game_fault(std::atomic<bool>& logged, const char* function, const char* consequence) {
    if (logged.exchange(true)) return;
    trevn::Host{}.log(TREVN_LOG_WARNING,
                      "the game's {} raised an access violation; {} (logged once)", function,
                      consequence);
}

void switch_game_call_off(std::atomic<bool>& off, const char* function, const char* operation) {
    // The exchange both turns the call off and picks the one thread that logs, so two threads
    // faulting together write one line.
    if (off.exchange(true)) return;
    trevn::Host{}.log(TREVN_LOG_WARNING,
                      "the game's {} raised an access violation; {} answers 10 from now on "
                      "(logged once)",
                      function, operation);
}

}  // namespace trevn_game
