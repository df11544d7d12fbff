/*
 * Keeps a wake as a flag under a mutex, so that it is not lost when no thread is waiting yet.
 */
#include "plugins/common/worker_wake.h"

#include <system_error>
#include <thread>

namespace trevn::plugin_kit {

void WorkerWake::wake() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        flag_ = true;
    }
    // Notified after the lock is released, so the woken thread need not block on it.
    woken_.notify_one();
}

bool WorkerWake::wait(std::chrono::steady_clock::duration timeout) {
    std::unique_lock<std::mutex> hold(mutex_);
    const bool woken =
        woken_.wait_until(hold, std::chrono::steady_clock::now() + timeout, [&] { return flag_; });
    flag_ = false;
    return woken;
}

bool WorkerWake::take() {
    std::lock_guard<std::mutex> hold(mutex_);
    const bool woken = flag_;
    flag_ = false;
    return woken;
}

// The catch covers starting the thread only; an exception that leaves `body` ends the process.
bool start_detached_thread(std::function<void()> body) noexcept {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace trevn::plugin_kit
