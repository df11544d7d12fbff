/*
 * Publishes a heap-made state through an atomic pointer, so each reader sees it fully built.
 */
#include "map_state.h"

namespace trevn_map {
namespace {

std::atomic<MapState*> g_map_state{new MapState};

}  // namespace

MapState& map_state() {
    return *g_map_state.load(std::memory_order_acquire);
}

void renew_map_state() {
    g_map_state.store(new MapState, std::memory_order_release);
}

}  // namespace trevn_map
