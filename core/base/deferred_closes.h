#pragma once
#include <mutex>
#include <vector>

#include "core/base/unique_handle.h"

namespace trevn {

// Handles whose closing can wait until later: under Wine every close is a round trip to its
// server, and the game's start waits for two file reads per plugin folder. The files such a
// reader opens share reading, writing and deletion, so keeping them open a little longer
// keeps no other program out. Closes what it holds when asked and when it goes.
class DeferredCloses {
public:
    DeferredCloses() = default;
    ~DeferredCloses() { close_all(); }
    DeferredCloses(const DeferredCloses&) = delete;
    DeferredCloses& operator=(const DeferredCloses&) = delete;

    // Any thread.
    void add(UniqueHandle handle);
    void close_all();
    std::size_t count();

private:
    std::mutex lock_;
    std::vector<UniqueHandle> handles_;
};

}  // namespace trevn
