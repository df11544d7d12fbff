#pragma once
// Allocation failures on demand in this test program, which replaces the global operator new.

namespace trevn::test {

// The next `count` allocations of the calling thread throw std::bad_alloc.
void fail_next_allocations(int count);

}  // namespace trevn::test
