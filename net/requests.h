#pragma once
#include <windows.h>

#include <winhttp.h>

#include <functional>

namespace trevn::net {

// The owner of one WinHTTP request handle, listed in the process's registry of open requests
// so that the program can close every request at exit. The handle is closed once, by the
// first of close(), the destructor, a watchdog and abort_all_requests(); the registry's lock
// decides which. It is registered by its address, so it is neither copied nor moved.
class TrackedHandle {
public:
    // Takes over `handle` (may be null). After abort_all_requests() the handle is closed at
    // once and nothing is registered. `wake`, when given, is an event set each time the handle
    // is closed, so that a thread waiting for one of its asynchronous steps stops waiting.
    explicit TrackedHandle(HINTERNET handle, HANDLE wake = nullptr);
    ~TrackedHandle();
    TrackedHandle(const TrackedHandle&) = delete;
    TrackedHandle& operator=(const TrackedHandle&) = delete;

    // Closes the handle if this object still holds it; does nothing otherwise.
    void close();

    // Runs `call` with the handle while it is open, under the registry's lock, so that no
    // close can come between the test and the call; false, without running it, once the
    // handle is closed. The call must return at once (WinHTTP's asynchronous mode).
    bool issue(const std::function<void(HINTERNET)>& call);

    // Whether the handle is still open.
    bool registered() const;

private:
    friend void abort_all_requests();
    // Needs the registry's lock.
    void close_locked();

    HINTERNET handle_ = nullptr;
    HANDLE wake_ = nullptr;
    bool registered_ = false;
};

// Closes every open request and accepts no new one, so that tasks blocked in a request return
// with an error. Called once at exit, before the tasks are waited for.
void abort_all_requests();

}  // namespace trevn::net
