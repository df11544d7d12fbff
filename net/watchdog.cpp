#include "net/watchdog.h"

#include <algorithm>
#include <atomic>

namespace trevn::net {
namespace {

std::atomic<int> g_threads_started{0};

// `milliseconds` after `from`, a negative count taken as none; capped at about 30 years, so
// that no limit overflows the clock.
std::chrono::steady_clock::time_point after(std::chrono::steady_clock::time_point from,
                                            std::int64_t milliseconds) {
    return from +
           std::chrono::milliseconds(std::clamp<std::int64_t>(milliseconds, 0, 1'000'000'000'000));
}

}  // namespace

Watchdog::Watchdog(TrackedHandle& request, const HttpTimeouts& timeouts)
    : request_(&request), timeouts_(timeouts), start_(Clock::now()), last_activity_(start_) {
    if (!timeouts_.total && !timeouts_.idle) return;
    ++g_threads_started;
    thread_ = std::thread([this] { watch(); });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Watchdog::touch() {
    std::lock_guard lock(mutex_);
    last_activity_ = Clock::now();
}

bool Watchdog::fired() {
    std::lock_guard lock(mutex_);
    return fired_;
}

void Watchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const Clock::time_point now = Clock::now();
        Clock::time_point deadline = Clock::time_point::max();
        if (timeouts_.total) {
            const Clock::time_point end = after(start_, *timeouts_.total);
            if (now >= end) break;
            deadline = end;
        }
        if (timeouts_.idle) {
            const Clock::time_point end = after(std::max(last_activity_, start_), *timeouts_.idle);
            if (now >= end) break;
            deadline = std::min(deadline, end);
        }
        // A touch does not shorten this wait: the newer activity is found at the old deadline.
        wake_.wait_until(lock, deadline);
    }
    if (stop_) return;
    fired_ = true;
    lock.unlock();
    request_->close();
}

int watchdog_threads_started() {
    return g_threads_started;
}

}  // namespace trevn::net
