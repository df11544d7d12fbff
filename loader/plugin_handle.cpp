#include "loader/plugin_handle.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

namespace trevn {
namespace {

// The live handles, sorted by address. A set is never changed once published: a change makes
// a new set, and the old ones stay allocated because a reader may still be searching one.
// In a game there is one plugin manager, so one set; tests build a few.
struct HandleSet {
    std::vector<const TrevnPlugin*> sorted;
};

std::atomic<const HandleSet*> g_live{nullptr};

std::mutex& writer_lock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<std::unique_ptr<HandleSet>>& all_sets() {
    static auto* sets = new std::vector<std::unique_ptr<HandleSet>>;
    return *sets;
}

void replace_set(const std::vector<const TrevnPlugin*>& handles, bool live) {
    std::lock_guard<std::mutex> hold(writer_lock());
    auto next = std::make_unique<HandleSet>();
    if (const HandleSet* current = g_live.load(std::memory_order_acquire)) {
        next->sorted = current->sorted;
    }
    for (const TrevnPlugin* handle : handles) {
        if (live) {
            next->sorted.push_back(handle);
        } else {
            std::erase(next->sorted, handle);
        }
    }
    std::sort(next->sorted.begin(), next->sorted.end(), std::less<const TrevnPlugin*>());
    all_sets().push_back(std::move(next));
    g_live.store(all_sets().back().get(), std::memory_order_release);
}

}  // namespace

bool is_live_handle(const TrevnPlugin* handle) {
    const HandleSet* set = g_live.load(std::memory_order_acquire);
    if (handle == nullptr || set == nullptr) return false;
    // std::less gives a total order over unrelated pointers too.
    return std::binary_search(set->sorted.begin(), set->sorted.end(), handle,
                              std::less<const TrevnPlugin*>());
}

void make_handles_live(const std::vector<const TrevnPlugin*>& handles) {
    replace_set(handles, true);
}

void make_handles_dead(const std::vector<const TrevnPlugin*>& handles) {
    replace_set(handles, false);
}

}  // namespace trevn
