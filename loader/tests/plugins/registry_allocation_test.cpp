// The change registry when an allocation fails inside one of its operations: the exception
// leaves the operation (the host table's guard answers for it), but the registry must stay
// sound. Here, where the test program can make any allocation fail.
#include <gtest/gtest.h>

#include <new>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/game_fixture.h"
#include "loader/tests/plugins/failing_allocations.h"

namespace trevn {
namespace {

using testing::GameFixture;

// Whether every chain of every site holds only change records the registry owns.
bool chains_hold_owned_records(const GameFixture& game) {
    const ChangeRegistry& registry = *game.registry;
    for (size_t s = 0; s < RegistryInternals::site_count(registry); ++s) {
        for (const Change* linked : game.site(s).chain) {
            bool owned = false;
            for (uint64_t id = 1; id <= RegistryInternals::change_count(registry); ++id) {
                owned = owned || &game.change(id) == linked;
            }
            if (!owned) return false;
        }
    }
    return true;
}

// Each allocation of a function hook made in turn to fail: whichever it is, no chain keeps a
// record the exception freed, and the game's function still answers.
TEST(RegistryAllocations, NoChainKeepsARecordAFailedAllocationFreed) {
    for (int passing = 0;; ++passing) {
        SCOPED_TRACE(passing);
        GameFixture game;
        const uint64_t address = game.place(0x100, testing::kAddSeven);
        const uint32_t owner = game.registry->add_owner("alpha");
        const ChangeTarget target = game.declared(0x100, testing::kAddSeven.size());
        uint64_t original = 0;
        ChangeStatus status = change_status::internal;
        bool threw = false;
        test::fail_allocation_after(passing);
        try {
            status = game.registry->hook_function(
                owner, target, reinterpret_cast<uint64_t>(&testing::pass_through), &original,
                nullptr);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        test::fail_next_allocations(0);
        EXPECT_TRUE(chains_hold_owned_records(game));
        EXPECT_EQ(reinterpret_cast<uint64_t (*)(uint64_t)>(address)(1), threw ? 8u : 1u);
        if (!threw) {
            EXPECT_EQ(status, change_status::done);
            break;
        }
        ASSERT_LT(passing, 500) << "the operation never got through";
    }
}

}  // namespace
}  // namespace trevn
