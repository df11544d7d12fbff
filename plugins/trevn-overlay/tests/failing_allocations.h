#pragma once
// Allocation failure on demand for the overlay's test program, which replaces operator new:
// once armed, the program's allocations succeed `count` times, then one throws
// std::bad_alloc, as when the game's memory runs out.
#include <cstddef>

namespace overlay::testing {

void fail_allocation_after(long count);
// Disarms; true when the failure had not happened yet.
bool stop_failing_allocations();
// Blocks from operator new not yet deleted.
long live_allocations();

}  // namespace overlay::testing
