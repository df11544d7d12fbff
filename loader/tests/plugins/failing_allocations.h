#pragma once
// Allocation failures on demand in this test program, which replaces the global operator new.

namespace trevn::test {

// The next `count` allocations of the calling thread throw std::bad_alloc (0: none does).
void fail_next_allocations(int count);
// The calling thread's next `passing` allocations succeed; the one after them throws.
void fail_allocation_after(int passing);

}  // namespace trevn::test
