#pragma once
// A countdown in this test program's operator new: armed with n, the nth allocation that the
// arming thread makes throws std::bad_alloc, once. Tests fail each allocation of a call in
// turn with it and check that the call answers for it instead of letting it through.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "trevn/trevn.h"

namespace trevn_game::testing {

// Arms the countdown for this thread (n from 1); 0 disarms it.
void fail_allocation(uint64_t nth);
// Disarms it; true when it failed an allocation since it was armed.
bool allocation_failed();

// Allocations inside its life are not counted: the fake host's records are the loader's
// memory, not the plugin's.
class AllocationsUncounted {
public:
    AllocationsUncounted();
    ~AllocationsUncounted();
    AllocationsUncounted(const AllocationsUncounted&) = delete;
    AllocationsUncounted& operator=(const AllocationsUncounted&) = delete;
};

struct AllocationSweep {
    uint64_t failed_runs = 0;      // runs in which an allocation failed
    std::string wrong;             // the first run that did not answer as asked, or empty
    TrevnResult clean = TREVN_OK;  // the answer of the run without a failure
};

// Runs `call` with its 1st, 2nd, ... allocation failing until a run makes fewer allocations
// than that; every run with a failed allocation must answer `on_failure`.
template <class Call>
AllocationSweep fail_each_allocation(TrevnResult on_failure, Call call) {
    AllocationSweep sweep;
    for (uint64_t nth = 1; nth <= 100000; ++nth) {
        fail_allocation(nth);
        const TrevnResult answer = call();
        if (!allocation_failed()) {
            sweep.clean = answer;
            return sweep;
        }
        ++sweep.failed_runs;
        if (answer != on_failure && sweep.wrong.empty()) {
            sweep.wrong =
                "allocation " + std::to_string(nth) + " failed: answered " + std::to_string(answer);
        }
    }
    sweep.wrong = "more than 100,000 allocations";
    return sweep;
}

// The call allocates, answers `on_failure` whichever of its allocations fails, and 0 when none
// does.
template <class Call>
::testing::AssertionResult answers_each_allocation_failure(TrevnResult on_failure, Call call) {
    const AllocationSweep sweep = fail_each_allocation(on_failure, call);
    if (sweep.failed_runs == 0) {
        return ::testing::AssertionFailure() << "nothing was allocated; answered " << sweep.clean;
    }
    if (!sweep.wrong.empty()) return ::testing::AssertionFailure() << sweep.wrong;
    if (sweep.clean != TREVN_OK) {
        return ::testing::AssertionFailure() << "answered " << sweep.clean << " without a failure";
    }
    return ::testing::AssertionSuccess() << sweep.failed_runs << " allocations";
}

}  // namespace trevn_game::testing
