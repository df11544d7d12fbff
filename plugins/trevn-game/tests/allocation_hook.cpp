// The replaced operator new of this test program (the plugin's library itself keeps the
// standard one). The other forms of new and every delete are the standard library's, which
// go through this one and free() alike.
#include "allocation_hook.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace trevn_game::testing {
namespace {

std::atomic<uint64_t> g_countdown{0};
std::atomic<DWORD> g_thread{0};
std::atomic<bool> g_failed{false};
std::atomic<int> g_uncounted{0};

// Whether this allocation is the one to fail.
bool take_failure() {
    if (g_countdown.load(std::memory_order_relaxed) == 0) return false;
    if (GetCurrentThreadId() != g_thread.load() || g_uncounted.load() > 0) return false;
    if (g_countdown.fetch_sub(1) != 1) return false;
    g_failed.store(true);
    return true;
}

}  // namespace

void fail_allocation(uint64_t nth) {
    g_countdown.store(0);
    g_failed.store(false);
    g_thread.store(GetCurrentThreadId());
    g_countdown.store(nth);
}

bool allocation_failed() {
    g_countdown.store(0);
    return g_failed.exchange(false);
}

AllocationsUncounted::AllocationsUncounted() {
    g_uncounted.fetch_add(1);
}

AllocationsUncounted::~AllocationsUncounted() {
    g_uncounted.fetch_sub(1);
}

}  // namespace trevn_game::testing

void* operator new(std::size_t size) {
    if (trevn_game::testing::take_failure()) throw std::bad_alloc();
    if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    throw std::bad_alloc();
}
