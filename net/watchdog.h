#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/http_timeouts.h"
#include "net/requests.h"

namespace trevn::net {

// The guard of one request: a thread that closes the request when the whole of it takes
// longer than `total`, or when it makes no progress for `idle`. No thread runs when neither
// limit is on. A closed request fails its pending step, which its owner reports as a time-out.
class Watchdog {
public:
    Watchdog(TrackedHandle& request, const HttpTimeouts& timeouts);
    // Stops the thread and waits for it.
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Records progress now. The thread sees it when it next wakes.
    void touch();
    // Whether the watchdog closed the request.
    bool fired();

private:
    using Clock = std::chrono::steady_clock;
    void watch();

    TrackedHandle* request_;
    HttpTimeouts timeouts_;
    Clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_.
    Clock::time_point last_activity_;
    bool stop_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// How many watchdog threads this process has started.
int watchdog_threads_started();

}  // namespace trevn::net
