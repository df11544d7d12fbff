#include "core/base/deferred_closes.h"

#include <utility>

namespace trevn {

void DeferredCloses::add(UniqueHandle handle) {
    if (!handle) return;
    const std::lock_guard<std::mutex> hold(lock_);
    handles_.push_back(std::move(handle));
}

void DeferredCloses::close_all() {
    std::vector<UniqueHandle> taken;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        taken.swap(handles_);
    }
    // Closed outside the lock: a thread that adds one meanwhile does not wait for them.
}

std::size_t DeferredCloses::count() {
    const std::lock_guard<std::mutex> hold(lock_);
    return handles_.size();
}

}  // namespace trevn
