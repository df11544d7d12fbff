#pragma once
// The wake-up of a feature plugin's worker thread: handlers on any thread wake it, and the
// worker sleeps until woken or until its period has passed. A worker's body is a loop of
// wait() and one pass; tests run the passes themselves, with no thread and no sleeping, and
// ask take() whether a handler woke the worker.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace trevn::plugin_kit {

class WorkerWake {
public:
    // Sets the wake flag and wakes one waiting thread. Callable from any thread; a failing
    // lock throws std::system_error.
    void wake();
    // Waits until the flag is set or `timeout` has passed since the call began (spurious
    // wake-ups wait again), then clears the flag; true when it was set.
    bool wait(std::chrono::steady_clock::duration timeout);
    // Clears the flag without waiting; true when it was set.
    bool take();

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool flag_ = false;
};

// Starts `body` on a thread of its own that is never joined (a plugin's threads run until the
// process ends). False when the thread cannot be made.
using ThreadStarter = std::function<bool(std::function<void()> body)>;
bool start_detached_thread(std::function<void()> body) noexcept;

}  // namespace trevn::plugin_kit
