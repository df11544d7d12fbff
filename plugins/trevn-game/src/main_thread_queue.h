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
    // Appends fn(ctx); false (and nothing queued) once the queue is closed. An allocation
    // failure throws std::bad_alloc.
    bool push(void (*fn)(void*), void* ctx);
    // Runs the items queued before the call, on the calling thread; an item that throws is
    // counted in *failures and the next one runs. Items queued meanwhile wait for the next
    // call. Answers the number of items run.
    uint64_t run_all(uint64_t* failures);
    // No item will ever run again (the game asked to quit): later pushes are refused.
    void close();

private:
    struct Item {
        void (*fn)(void*);
        void* ctx;
    };
    std::mutex lock_;
    std::vector<Item> pending_;  // under lock_
    bool closed_ = false;        // under lock_
    // Set under the lock, read without it as a quick test.
    std::atomic<uint64_t> pending_count_{0};
    // The items being run; the caller's thread only. Keeps its storage between frames.
    std::vector<Item> running_;
};

}  // namespace trevn_game
