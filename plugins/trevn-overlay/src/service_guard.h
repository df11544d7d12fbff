#pragma once
// The edge of the overlay's service tables: an entry answers a TrevnResult and never lets an
// exception reach the plugin that called it.
#include <new>

#include "trevn/trevn.h"

namespace overlay {

template <class Body>
TrevnResult guarded_entry(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return TREVN_ERROR_INTERNAL;
    }
}

}  // namespace overlay
