// Addresses and values of the game symbols a plugin declares. They are always asked for with
// the plugin's own handle: the loader answers symbol questions only for a plugin's handle,
// also when the question comes through one of its modules.
#include "sdk/host_state.h"
#include "trevn/trevn.hpp"

namespace trevn {
namespace {

constexpr const char* kUnnamedSymbol = "(unnamed symbol)";

void* address_or_throw_for(TrevnSymbol id, const char* name) {
    void* address = Host::table().address_of(own_handle(), id);
    if (address == nullptr) {
        throw Error(
            TREVN_ERROR_NOT_DECLARED,
            trevn::format("address_of {}: not declared, or absent on this game build", name));
    }
    return address;
}

uint64_t value_for(TrevnSymbol id, const char* name, const char* value) {
    uint64_t out = 0;
    check(Host::table().symbol_value(own_handle(), id, value, &out), "symbol_value",
          trevn::format("{}.{}", name, value != nullptr ? value : ""));
    return out;
}

}  // namespace

void* Host::address_or_throw(TrevnSymbol id, const char* name) const {
    return address_or_throw_for(id, name);
}

bool Host::has_address(TrevnSymbol id) const {
    return table().address_of(own_handle(), id) != nullptr;
}

uint64_t Host::read_value(TrevnSymbol id, const char* name, const char* value) const {
    return value_for(id, name, value);
}

void* detail::data_address(TrevnSymbol id, const char* value) {
    if (value == nullptr) return address_or_throw_for(id, kUnnamedSymbol);
    // Read first: the value check comes before the game facts are looked at.
    uint64_t offset = value_for(id, kUnnamedSymbol, value);
    const TrevnGameInfo* game = Host::table().game;
    auto base = reinterpret_cast<uintptr_t>(game != nullptr ? game->image_base : nullptr);
    return reinterpret_cast<void*>(base + offset);
}

}  // namespace trevn
