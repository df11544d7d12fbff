#pragma once
// Reads of the game's memory and calls of its code outside the game's own call paths: each
// runs under a guard that takes access violations alone, so a read the game no longer backs
// gives an empty answer instead of stopping the game. Any other exception goes on.
#include <cstdint>

#include "core/base/guarded_call.h"

namespace trevn_game {

inline constexpr uint32_t kAccessViolation = 0xC0000005;

// Runs read() and answers true, or false when it raised an access violation. Whatever read()
// keeps on its own stack is not cleaned up after a fault: it holds plain values only.
template <class Read>
bool read_guarded(Read& read) {
    return trevn::call_guarded_only(
        kAccessViolation, [](void* argument) { (*static_cast<Read*>(argument))(); }, &read);
}

// A value of type T at an address of the game.
template <class T>
T game_value(uintptr_t address) {
    return *reinterpret_cast<const volatile T*>(address);
}

}  // namespace trevn_game
