/*
 * Counts how often a change runs plugin code once profiling is switched on, and checks the lines
 * that report it. The fixture places two equal functions: alpha hooks the first and beta puts a
 * mid hook on the second, so the owners and labels of the entries can be told apart. Tests call
 * the functions a known number of times and read the counters back. Reading can wait for the table
 * lock or give up at once.
 */
#include "loader/changes/call_counters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/game_fixture.h"

namespace trevn {

// GoogleTest finds this through argument-dependent lookup, so it stands in trevn beside the type
// and not in the unnamed namespace. Failed comparisons then print readable entries.
void PrintTo(const CounterEntry& e, std::ostream* out) {
    *out << e.owner << " '" << e.label << "' [" << e.symbol << "] " << e.calls;
}

namespace {

using testing::GameFixture;
using testing::kAddSeven;
using Function = uint64_t (*)(uint64_t);

// mov rax,rcx; add rax,7; ret

uint64_t g_original = 0;
// Goes on through g_original, which hook() hands to the registry as the cell to fill. It may
// therefore run only while a hook made that way has set the cell.
uint64_t detour(uint64_t x) {
    return reinterpret_cast<Function>(g_original)(x) + 1;
}
void nothing(TrevnRegisters*, void*) {}

struct CallCounters : ::testing::Test {
    GameFixture game;
    uint64_t first = game.place(0x100, kAddSeven);
    uint64_t second = game.place(0x200, kAddSeven);
    uint32_t alpha = game.registry->add_owner("alpha");
    uint32_t beta = game.registry->add_owner("beta");

    ChangeStatus hook(size_t offset, uint64_t* id = nullptr) {
        return game.registry->hook_function(alpha, game.declared(offset, 8),
                                            reinterpret_cast<uint64_t>(&detour), &g_original, id);
    }
    // Dropping the symbol that declared() supplies gives these entries an empty symbol, the case
    // in which the report leaves out the brackets.
    ChangeStatus mid(size_t offset, uint64_t* id = nullptr) {
        ChangeTarget target = game.declared(offset, 8);
        target.symbol = nullptr;
        return game.registry->mid_hook(beta, target, &nothing, nullptr, id);
    }
    void call(uint64_t address, int times) const {
        for (int i = 0; i < times; ++i) reinterpret_cast<Function>(address)(1);
    }
    // Passes true, so the read waits for the lock and is expected to succeed.
    std::vector<CounterEntry> counters() const {
        std::vector<CounterEntry> out;
        EXPECT_TRUE(game.registry->read_call_counters(out, true));
        return out;
    }
};

TEST_F(CallCounters, WithoutProfileNoChangeIsCounted) {
    ASSERT_EQ(hook(0x100), change_status::done);
    ASSERT_EQ(mid(0x200), change_status::done);
    call(first, 2);
    call(second, 2);
    // The list is empty, not filled with zero counts: without profiling the changes have no
    // entries.
    EXPECT_TRUE(counters().empty());
}

TEST_F(CallCounters, EachChangeThatRunsPluginCodeCountsItsCalls) {
    game.registry->set_profile(true);
    ASSERT_EQ(hook(0x100), change_status::done);
    ASSERT_EQ(mid(0x200), change_status::done);
    call(first, 3);
    call(second, 1);
    const std::vector<CounterEntry> entries = counters();
    ASSERT_EQ(entries, (std::vector<CounterEntry>{
                           {alpha, "function hook rva 0x100", "Game::function", 3},
                           {beta, "mid hook rva 0x200", "", 1},
                       }));
    EXPECT_EQ(format_call_counter(entries[0]), "function hook rva 0x100 [Game::function]: 3 calls");
    EXPECT_EQ(format_call_counter(entries[1]), "mid hook rva 0x200: 1 call");
}

// The hook was never called and disappears with its removal. The mid hook counted 5 and stays
// listed. The two calls after its removal reach the game's code alone, so the count remains 5.
TEST_F(CallCounters, AChangeTakenOutStaysListedOnlyWhenItCounted) {
    game.registry->set_profile(true);
    uint64_t never = 0, five = 0;
    ASSERT_EQ(hook(0x100, &never), change_status::done);
    ASSERT_EQ(game.registry->remove_change(alpha, never), change_status::done);
    ASSERT_EQ(mid(0x200, &five), change_status::done);
    call(second, 5);
    ASSERT_EQ(game.registry->remove_change(beta, five), change_status::done);
    call(second, 2);
    EXPECT_EQ(counters(), (std::vector<CounterEntry>{{beta, "mid hook rva 0x200", "", 5}}));
}

TEST_F(CallCounters, PatchesSwapsAndImportsAreNeverCounted) {
    game.registry->set_profile(true);
    const uint8_t nop = 0x90;
    // Offset 0x107 holds the function's ret, the last of its 8 bytes. With a nop there the code
    // would run on into what follows, so this test never calls it.
    ASSERT_EQ(game.registry->patch_bytes(alpha, game.declared(0x107, 1), &nop, 1, nullptr),
              change_status::done);
    // Builds a cell at 0x400 that holds the address of the function at 0x100, the 8 bytes of a
    // pointer that the swap can replace.
    uint64_t value = game.image.address(0x100);
    game.place(0x400, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&value),
                                           reinterpret_cast<uint8_t*>(&value) + 8));
    ASSERT_EQ(
        game.registry->swap_pointer(alpha, game.declared(0x400, 8), 0, 0x1234, nullptr, nullptr),
        change_status::done);
    // The test program's own import of a function it never calls itself.
    uint64_t original = 0;
    ASSERT_EQ(game.registry->replace_import(alpha, GetModuleHandleW(nullptr), "KERNEL32.dll",
                                            "GetSystemTimeAdjustment", 0x1234, &original, nullptr),
              change_status::done)
        << ::testing::PrintToString(game.texts());
    EXPECT_TRUE(counters().empty());
}

TEST_F(CallCounters, ReadingWithoutWaitingAnswersFalseWhileTheLockIsHeld) {
    game.registry->set_profile(true);
    ASSERT_EQ(hook(0x100), change_status::done);
    // A made-up entry shows whether a read that gives up leaves the caller's vector alone.
    std::vector<CounterEntry> out = {{9, "untouched", "", 1}};
    {
        // The hold lasts to the end of this block, and the read after it finds the lock free
        // again.
        const TableHold held = game.registry->hold();
        // Also on the thread that holds it: the exit report may run there.
        EXPECT_FALSE(game.registry->read_call_counters(out, false));
        // Starts true, so the check after the join passes only if the other thread really received
        // false.
        bool answered = true;
        std::thread other([&] { answered = game.registry->read_call_counters(out, false); });
        other.join();
        EXPECT_FALSE(answered);
    }
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].label, "untouched");
    EXPECT_TRUE(game.registry->read_call_counters(out, false));
    // Still one entry, but a different one: a successful read replaces the vector's contents
    // instead of adding to them. The hook was never called and is listed all the same while it is
    // active.
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].label, "function hook rva 0x100");
}

TEST(FormatCallCounter, SaysCallOnlyForOne) {
    struct Case {
        CounterEntry entry;
        const char* text;
    };
    // Zero takes the plural. The last row is the largest 64-bit value, which must be printed in
    // full and without a sign.
    const Case cases[] = {
        {{0, "call redirect rva 0x10", "Game::tick", 0},
         "call redirect rva 0x10 [Game::tick]: 0 calls"},
        {{0, "mid hook at 0x5", "", 1}, "mid hook at 0x5: 1 call"},
        {{0, "L", "S", 18446744073709551615u}, "L [S]: 18446744073709551615 calls"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_call_counter(c.entry), c.text);
}

}  // namespace
}  // namespace trevn
