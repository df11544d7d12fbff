/*
 * Replaces the global operator new and delete with malloc and free, and lets a test arm
 * thread-local counts that make chosen allocations of its own thread throw std::bad_alloc.
 */
#include "loader/tests/plugins/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int g_passing = 0;
thread_local int g_failing = 0;
}  // namespace

namespace trevn::test {

void fail_next_allocations(int count) {
    g_passing = 0;
    g_failing = count;
}

void fail_allocation_after(int passing) {
    g_passing = passing;
    g_failing = 1;
}

}  // namespace trevn::test

void* operator new(std::size_t size) {
    // After fail_allocation_after(2) two allocations pass, the third throws, and g_failing is back
    // at 0.
    if (g_failing > 0) {
        if (g_passing > 0) {
            --g_passing;
        } else {
            --g_failing;
            throw std::bad_alloc();
        }
    }
    // malloc(0) may return null, which would read as a failure, so a size of 0 asks for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
