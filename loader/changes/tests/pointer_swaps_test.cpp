/*
 * Checks how pointer swaps by several owners share one 8-byte slot of the game. The swaps form a
 * chain: the slot holds the value of the earliest registered owner, that swap's cell holds the
 * value behind it, and the last cell holds the game's own pointer. The tests make, remove, suspend
 * and resume swaps through the registry and compare slot and cells with the expected chain; one
 * test makes requests that must be refused and leave the slot as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/game_fixture.h"

namespace trevn {
namespace {

using testing::GameFixture;

constexpr size_t kSlot = 0x400;

std::vector<uint8_t> pointer_bytes(uint64_t value) {
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// A slot of the game's that points at rva 0x100, as a slot symbol declares it.
struct PointerSwaps : ::testing::Test {
    GameFixture game;
    uint64_t target = game.image.address(0x100);
    uint64_t slot = game.place(kSlot, pointer_bytes(game.image.address(0x100)));
    // The order of registration decides the place in the chain, not the order of the swaps: alpha
    // comes before beta, and beta before gamma.
    uint32_t alpha = game.registry->add_owner("alpha");
    uint32_t beta = game.registry->add_owner("beta");
    uint32_t gamma = game.registry->add_owner("gamma");

    // Volatile, so that each call really reads memory and sees what the registry wrote last.
    uint64_t in_slot() const { return *reinterpret_cast<const volatile uint64_t*>(slot); }
    // An expected value of 0 skips the comparison: swaps that leave it out succeed although the
    // slot holds target.
    ChangeStatus swap(uint32_t owner, uint64_t value, uint64_t* previous, uint64_t* id = nullptr,
                      uint64_t expected = 0) {
        return game.registry->swap_pointer(owner, game.declared(kSlot, 8), expected, value,
                                           previous, id);
    }
};

TEST_F(PointerSwaps, TheEarlierOwnersCellFollowsTheChainAndAnOutChangesCellIsLeftAlone) {
    uint64_t cells[2] = {};
    uint64_t ids[2] = {};
    ASSERT_EQ(swap(beta, 0xB0B0, &cells[1], &ids[1], target), change_status::done);
    ASSERT_EQ(swap(alpha, 0xA0A0, &cells[0], &ids[0], target), change_status::done);
    EXPECT_EQ(in_slot(), 0xA0A0u);
    EXPECT_EQ(cells[0], 0xB0B0u);
    EXPECT_EQ(cells[1], target);

    // Beta sits behind alpha, so taking it out changes alpha's cell from 0xB0B0 to the game's
    // pointer, while the slot keeps alpha's value.
    ASSERT_EQ(game.registry->remove_change(beta, ids[1]), change_status::done);
    EXPECT_EQ(cells[0], target);
    EXPECT_EQ(in_slot(), 0xA0A0u);

    // The taken-out change's cell may be gone or reused: the registry never writes it again.
    cells[1] = 0x5EED;
    // Gamma joins behind alpha, where beta was, so alpha's cell is the one rewritten. Suspending
    // alpha then brings gamma's value into the slot.
    ASSERT_EQ(swap(gamma, 0xC0C0, nullptr), change_status::done);
    EXPECT_EQ(cells[0], 0xC0C0u);
    ASSERT_EQ(game.registry->suspend_owner(alpha, nullptr), change_status::done);
    EXPECT_EQ(in_slot(), 0xC0C0u);
    ASSERT_EQ(game.registry->resume_owner(alpha, nullptr), change_status::done);
    EXPECT_EQ(cells[1], 0x5EEDu);

    ASSERT_EQ(game.registry->remove_change(alpha, ids[0]), change_status::done);
    EXPECT_EQ(in_slot(), 0xC0C0u);
    EXPECT_TRUE(game.lines.empty());
}

// Without a previous cell the change keeps the value behind it in a cell of the registry's.
TEST_F(PointerSwaps, ASwapWithoutACellGetsOneOfTheRegistrys) {
    uint64_t id = 0;
    ASSERT_EQ(swap(beta, 0xB0B0, nullptr, &id), change_status::done);
    const Change& change = game.change(id);
    ASSERT_EQ(change.plugin_cell, &change.owned_cell);
    EXPECT_EQ(change.owned_cell, target);
    uint64_t cell = 0;
    ASSERT_EQ(swap(gamma, 0xC0C0, &cell), change_status::done);
    // The slot stays beta's, and the later owner's value goes into the registry's cell behind it;
    // removing beta then moves 0xC0C0 up into the slot.
    EXPECT_EQ(in_slot(), 0xB0B0u);
    EXPECT_EQ(change.owned_cell, 0xC0C0u);
    ASSERT_EQ(game.registry->remove_change(beta, id), change_status::done);
    EXPECT_EQ(in_slot(), 0xC0C0u);
}

TEST_F(PointerSwaps, RefusesCellsAndSlotsThatCannotBeExchangedAtomically) {
    game.place(0x504, pointer_bytes(target));
    alignas(8) uint64_t cells[2] = {};
    // The array is aligned to 8, so an address 4 bytes further on is certain to be misaligned.
    auto* misaligned_cell = reinterpret_cast<uint64_t*>(reinterpret_cast<uint8_t*>(cells) + 4);
    struct Case {
        const char* what;
        size_t offset;
        uint64_t expected;
        uint64_t* previous;
        ChangeStatus status;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Before anything else: even the slot's own problem is not looked at.
        {"a cell ending in 4", 0x504, 0, misaligned_cell, change_status::invalid_argument, {}},
        {"a slot ending in 4",
         0x504,
         0,
         &cells[0],
         change_status::unsafe_site,
         {"pointer swap rva 0x504: not 8-byte aligned, so not atomic"}},
        {"another value than declared",
         kSlot,
         target + 8,
         &cells[0],
         change_status::bytes_mismatch,
         {"pointer swap rva 0x400: holds rva 0x100, expected rva 0x108"}},
    };
    for (const Case& c : cases) {
        // Each case is compared with its own log lines alone, so those of the case before must go
        // first.
        game.lines.clear();
        EXPECT_EQ(game.registry->swap_pointer(alpha, game.declared(c.offset, 8), c.expected, 0xA0A0,
                                              c.previous, nullptr),
                  c.status)
            << c.what;
        EXPECT_EQ(game.texts(), c.lines) << c.what;
    }
    EXPECT_EQ(in_slot(), target);
    EXPECT_EQ(RegistryInternals::change_count(*game.registry), 0u);
}

// After beta's swap the slot holds 0xB0B0, yet alpha still passes target as the expected value and
// succeeds. A comparison with the slot's current content would answer bytes_mismatch.
TEST_F(PointerSwaps, TheSlotIsComparedWithTheGamesValueBeneathOtherSwaps) {
    uint64_t cells[2] = {};
    ASSERT_EQ(swap(beta, 0xB0B0, &cells[1], nullptr, target), change_status::done);
    ASSERT_EQ(swap(alpha, 0xA0A0, &cells[0], nullptr, target), change_status::done);
    EXPECT_EQ(in_slot(), 0xA0A0u);
}

}  // namespace
}  // namespace trevn
