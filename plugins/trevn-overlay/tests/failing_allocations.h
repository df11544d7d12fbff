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
// Bytes operator new gave in the process so far (tests count what a frame copies by it).
long long allocated_bytes();

}  // namespace overlay::testing
