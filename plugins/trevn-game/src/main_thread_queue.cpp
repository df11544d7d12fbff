/*
 * Moves callbacks from the pushing threads to the draining one: push appends to pending_ under the
 * lock, and run_all swaps that list into running_ and calls the items unlocked, so an item may
 * itself push without deadlock.
 */
#include "main_thread_queue.h"

namespace trevn_game {

bool MainThreadQueue::push(void (*fn)(void*), void* ctx) {
    std::lock_guard hold(lock_);
    if (closed_.load()) return false;
    pending_.push_back({fn, ctx});
    pending_count_.store(pending_.size(), std::memory_order_release);
    return true;
}

uint64_t MainThreadQueue::run_all(uint64_t* failures) {
    uint64_t failed = 0;
    if (pending_count_.load(std::memory_order_acquire) == 0) {
        if (failures != nullptr) *failures = 0;
        return 0;
    }
    {
        std::lock_guard hold(lock_);
        // The previous call cleared running_, so pending_ gets back an empty vector.
        running_.swap(pending_);
        pending_count_.store(0, std::memory_order_release);
    }
    for (const Item& item : running_) {
        try {
            item.fn(item.ctx);
        } catch (...) {
            ++failed;
        }
    }
    const uint64_t ran = running_.size();
    running_.clear();
    if (failures != nullptr) *failures = failed;
    return ran;
}

void MainThreadQueue::set_closed(bool closed) {
    closed_.store(closed);
}

}  // namespace trevn_game
