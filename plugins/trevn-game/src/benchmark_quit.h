#pragma once
// A benchmark start quits the game by itself: on trevn.benchmark_quit the game plugin pushes
// SDL's quit event into the game's event queue on the main thread, as the menu's Quit does.
#include "trevn/trevn.hpp"
#include "trevn/trevn_benchmark.h"

namespace trevn_game {

// SDL's SDL_PushEvent as the game links it: the address its dynamic API stores for the
// function, the jump-table slot that holds it, and the function itself (0: absent).
struct SdlQuit {
    uintptr_t push_event = 0;
    uintptr_t push_event_slot = 0;
    uintptr_t sdl_push_event = 0;
};

// trevn.benchmark v1 when its table holds every slot up to open_cost; else null.
const TrevnBenchmarkApi* benchmark_service(const trevn::Host& host);

// At load: in an armed start only, subscribes to trevn.benchmark_quit.
void subscribe_benchmark_quit(trevn::Host& host);

// Main-thread work: pushes SDL_QUIT when the slot, the declared address and the function
// agree. Throws trevn::Error 2 without the SDL symbols.
void push_quit_event(void*);

}  // namespace trevn_game
