/*
 * Puts the program's operator new and delete on malloc and free, counting as it goes. The new
 * forms here end in allocate() and the delete forms in release(), so the live count balances
 * whichever pair is used. The counters are atomic because any thread may allocate.
 */
#include "failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_allocation_armed{false};
std::atomic<long> g_allocations_left{0};
std::atomic<long> g_live_allocations{0};
std::atomic<long long> g_allocated_bytes{0};

void* allocate(std::size_t size) {
    // Counts down only while armed. After fail_allocation_after(2) two allocations see 2 and 1,
    // and the third sees 0, disarms and throws, so later ones succeed again.
    if (g_allocation_armed.load() && g_allocations_left.fetch_sub(1) == 0) {
        g_allocation_armed.store(false);
        throw std::bad_alloc();
    }
    // malloc(0) may return null, but operator new must give a block even for size 0.
    if (void* memory = std::malloc(size != 0 ? size : 1)) {
        g_live_allocations.fetch_add(1);
        g_allocated_bytes.fetch_add(static_cast<long long>(size));
        return memory;
    }
    throw std::bad_alloc();
}

void* allocate_or_null(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void release(void* memory) noexcept {
    // Deleting null is allowed and must not lower the count.
    if (memory == nullptr) return;
    g_live_allocations.fetch_sub(1);
    std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_or_null(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_or_null(size);
}
void operator delete(void* memory) noexcept {
    release(memory);
}
void operator delete[](void* memory) noexcept {
    release(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}

namespace overlay::testing {

void fail_allocation_after(long count) {
    // Set before arming, so that no thread counts down from an old value.
    g_allocations_left.store(count);
    g_allocation_armed.store(true);
}

bool stop_failing_allocations() {
    return g_allocation_armed.exchange(false);
}

long live_allocations() {
    return g_live_allocations.load();
}

long long allocated_bytes() {
    return g_allocated_bytes.load();
}

}  // namespace overlay::testing
