#pragma once
// Work other threads hand to the game's main thread: run at the end of the next outer frame,
// in queue order, outside the lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace trevn_game {

class MainThreadQueue {
public:
    // Appends fn(ctx); false (and nothing queued) while the queue is closed. An allocation
    // failure throws std::bad_alloc.
    bool push(void (*fn)(void*), void* ctx);
    // Runs the items queued before the call, on the calling thread; an item that throws is
    // counted in *failures and the next one runs. Items queued meanwhile wait for the next
    // call. Answers the number of items run.
    uint64_t run_all(uint64_t* failures);
    // Follows the game's quit request, as each outer frame sees it: while the game asks to
    // quit no frame work runs, so pushes are refused; when it takes the request back (a
    // cancelled quit), the queue takes work again and what was queued before runs.
    void set_closed(bool closed);

private:
    struct Item {
        void (*fn)(void*);
        void* ctx;
    };
    std::mutex lock_;
    std::vector<Item> pending_;  // under lock_
    // Written by the main thread every outer frame, read by push under lock_.
    std::atomic<bool> closed_{false};
    // Set under the lock, read without it as a quick test.
    std::atomic<uint64_t> pending_count_{0};
    // The items being run; the caller's thread only. Keeps its storage between frames.
    std::vector<Item> running_;
};

}  // namespace trevn_game
