#pragma once
// Calls of the game's code outside its own call paths. A game function that faulted may have
// left the game's state half-changed: its first fault is logged once at warning and it is
// never called again, so what needs it answers 10 from then on.
#include <atomic>

#include "game_memory.h"

namespace trevn_game {

// Sets `off`; the first time, logs at warning "the game's {function} raised an access
// violation; {operation} answers 10 from now on (logged once)".
void switch_game_call_off(std::atomic<bool>& off, const char* function, const char* operation);

// Runs call() under the guard unless `off` is set; false when it faulted, now or before.
template <class Call>
bool call_game_once(std::atomic<bool>& off, const char* function, const char* operation,
                    Call& call) {
    if (off.load()) return false;
    if (read_guarded(call)) return true;
    switch_game_call_off(off, function, operation);
    return false;
}

}  // namespace trevn_game
