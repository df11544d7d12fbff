#include "net/requests.h"

#include <mutex>
#include <vector>

namespace trevn::net {
namespace {

// One per process. Its lock is held only while the list changes, while handles are closed
// and while a request issues one of its calls (each returns at once); WinHTTP's status
// callback never takes it, so a close that notifies synchronously cannot deadlock.
struct Registry {
    std::mutex mutex;
    bool closed = false;
    std::vector<TrackedHandle*> open;  // in the order of registration
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

TrackedHandle::TrackedHandle(HINTERNET handle, HANDLE wake) : wake_(wake) {
    if (handle == nullptr) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.closed) {
        WinHttpCloseHandle(handle);
        return;
    }
    handle_ = handle;
    registered_ = true;
    r.open.push_back(this);
}

TrackedHandle::~TrackedHandle() {
    close();
}

void TrackedHandle::close() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!registered_) return;
    std::erase(r.open, this);
    close_locked();
}

void TrackedHandle::close_locked() {
    registered_ = false;
    WinHttpCloseHandle(handle_);
    handle_ = nullptr;
    if (wake_ != nullptr) SetEvent(wake_);
}

bool TrackedHandle::issue(const std::function<void(HINTERNET)>& call) {
    std::lock_guard lock(registry().mutex);
    if (!registered_) return false;
    call(handle_);
    return true;
}

bool TrackedHandle::registered() const {
    std::lock_guard lock(registry().mutex);
    return registered_;
}

void abort_all_requests() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.closed = true;
    for (TrackedHandle* handle : r.open) handle->close_locked();
    r.open.clear();
}

}  // namespace trevn::net
