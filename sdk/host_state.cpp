#include "sdk/host_state.h"

#include <atomic>

namespace trevn {
namespace {

// Written once on the loading thread before the plugin object exists; the handle is stored
// first so that a reader that sees the table also sees the handle.
constinit std::atomic<const TrevnHost*> g_table{nullptr};
constinit std::atomic<TrevnPlugin*> g_self{nullptr};

}  // namespace

const TrevnHost* kept_table() noexcept {
    return g_table.load(std::memory_order_acquire);
}

TrevnPlugin* own_handle() noexcept {
    return g_self.load(std::memory_order_acquire);
}

void keep_host(const TrevnHost* table, TrevnPlugin* self) noexcept {
    g_self.store(self, std::memory_order_release);
    g_table.store(table, std::memory_order_release);
}

void forget_host() noexcept {
    g_table.store(nullptr, std::memory_order_release);
    g_self.store(nullptr, std::memory_order_release);
}

}  // namespace trevn
