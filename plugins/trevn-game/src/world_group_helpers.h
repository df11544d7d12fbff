#pragma once
// The small reads every group of world symbols is filled with: a value of a symbol as an
// offset, a global's address, a function's address, and whether the build declares a whole
// group. trevn::Host throws trevn::Error when a declared value cannot be read.
#include <cstdint>

#include "trevn/trevn.hpp"
#include "world_layout.h"

namespace trevn_game {

template <class S>
uint32_t offset(const trevn::Host& host, const S& symbol, const char* value) {
    return static_cast<uint32_t>(host.symbol_value(symbol, value));
}

template <class... S>
bool all_declared(const trevn::Host& host, const S&... symbols) {
    return (host.has(symbols) && ...);
}

// A global of the game: the image base plus the RVA its instruction addresses.
template <class S>
uintptr_t global(const trevn::Host& host, const WorldLayout& w, const S& symbol,
                 const char* value) {
    return w.image_base + static_cast<uintptr_t>(host.symbol_value(symbol, value));
}

template <class S>
uintptr_t code_address(const trevn::Host& host, const S& symbol) {
    return reinterpret_cast<uintptr_t>(host.address_of(symbol));
}

}  // namespace trevn_game
