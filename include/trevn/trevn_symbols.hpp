// References to the game symbols a plugin declares in its symbols.toml. A plugin's generated
// symbols.gen.hpp derives one type per symbol from these and adds its symbol_name and the
// values known when the header was generated; the objects are built from the symbol's id in
// braces (and, for a datum that a value addresses, the value's name).
#pragma once

#include "trevn/trevn.h"

namespace trevn {

// A function of the game, hooked with trevn::Host::hook_function. The signature makes a
// detour of another type a compile error.
template <class Signature>
struct Function {
    using Pointer = Signature*;
    TrevnSymbol id;
};

// A pointer slot of the game, changed with trevn::Host::swap_pointer.
struct Slot {
    TrevnSymbol id;
};

// A relative call site of the game, retargeted with trevn::Host::redirect_call.
struct Site {
    TrevnSymbol id;
};

// A datum of type T: the symbol's own address when value is null, else the address that the
// symbol's value of that name gives (image base + value). trevn::symbol_address reads it.
template <class T>
struct Data {
    using Type = T;
    TrevnSymbol id;
    const char* value = nullptr;
};

}  // namespace trevn
