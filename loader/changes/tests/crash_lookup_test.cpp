/*
 * Asks the registry what lies at a given address and checks the answer: changed game bytes, a
 * trampoline, a stub, unused stub memory or nothing. The fixture hooks one function at offset
 * 0x200 and keeps the change's id and its site; the tests compute addresses from that site and
 * pass them to find_region, or pass the site's holder to find_mid_hook_site. Some tests first add
 * more changes to the same site or hold the table lock during the lookup. The last test works
 * without a hook and checks how an address is put into words.
 */
#include <gtest/gtest.h>

#include <thread>

#include "loader/changes/change_registry.h"
#include "loader/changes/mid_hook_stubs.h"
#include "loader/changes/tests/game_fixture.h"

namespace trevn {
namespace {

using testing::GameFixture;
using testing::pass_through;

// test rcx,rcx; je +6; mov eax,2; ret; mov eax,1; ret: the moved je is widened by 4 bytes.
const std::vector<uint8_t> kBranching = {0x48, 0x85, 0xC9, 0x74, 0x06, 0xB8, 0x02, 0x00, 0x00,
                                         0x00, 0xC3, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3};
// Just its address matters: the test that installs it never calls the hooked function.
void no_callback(TrevnRegisters*, void*) {}

class CrashLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // The code has to be placed before declared() runs, because declared() copies its expected
        // bytes from what place() recorded as shipped.
        game.place(0x200, kBranching);
        owner = game.registry->add_owner("alpha");
        ASSERT_EQ(
            game.registry->hook_function(owner, game.declared(0x200, 17),
                                         reinterpret_cast<uint64_t>(&pass_through), &cell, &id),
            0u);
        // Taken last, since the registry has no site until the hook is made.
        site = &game.site();
    }

    RegionInfo find(uint64_t address) {
        RegionInfo info;
        // Success means that the lookup could be made, not that a change was found: an address
        // that belongs to nothing also gives true, with kind none.
        EXPECT_TRUE(game.registry->find_region(address, info));
        return info;
    }

    GameFixture game;
    uint32_t owner = 0;
    uint64_t cell = 0, id = 0;
    const ChangeSite* site = nullptr;
};

TEST_F(CrashLookup, NamesTheChangeBehindAnAddress) {
    const uint64_t base = game.image.address();
    const uint64_t trampoline = site->hook->trampoline();
    const uint64_t slot = reinterpret_cast<uint64_t>(game.change(1).jump_slot);
    struct Case {
        const char* name;
        uint64_t address;
        RegionKind kind;
        uint64_t site_address;
        uint64_t original_address;
        uint64_t total;
    };
    // The hook takes 5 bytes, so 0x203 is changed and 0x205 is not. In the trampoline the test
    // instruction fills bytes 0 to 2 and the widened je bytes 3 to 8. Offset 7 therefore maps back
    // to the je at 0x203, while offset 9 is the jump back, which has no original address.
    const Case cases[] = {
        {"changed bytes", base + 0x203, RegionKind::changed_bytes, base + 0x200, 0, 1},
        {"past them", base + 0x205, RegionKind::none, 0, 0, 0},
        {"trampoline, first instruction", trampoline + 1, RegionKind::trampoline, base + 0x200,
         base + 0x201, 1},
        {"trampoline, widened branch", trampoline + 7, RegionKind::trampoline, base + 0x200,
         base + 0x203, 1},
        {"trampoline, jump back", trampoline + 9, RegionKind::trampoline, base + 0x200, 0, 1},
        {"the change's jump slot", slot + 8, RegionKind::stub, base + 0x200, 0, 1},
        {"the site's entry slot", reinterpret_cast<uint64_t>(site->entry_slot), RegionKind::stub,
         base + 0x200, 0, 1},
        {"unused stub memory", slot + 0x1000, RegionKind::stub_memory, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegionInfo info = find(c.address);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.site_address, c.site_address);
        EXPECT_EQ(info.original_address, c.original_address);
        EXPECT_EQ(info.total, c.total);
        // Without a change at the address there is no id, label or symbol to compare.
        if (c.total == 0) continue;
        EXPECT_EQ(info.changes[0].id, id);
        EXPECT_STREQ(info.changes[0].label, "function hook rva 0x200");
        EXPECT_STREQ(info.changes[0].symbol, "Game::function");
        // The entry after the last listed change has an empty label.
        EXPECT_STREQ(info.changes[1].label, "");
    }
}

TEST_F(CrashLookup, ListsEightChangesAndCountsThemAll) {
    for (int i = 0; i < 8; ++i) {
        uint64_t more = 0;
        const uint32_t other = game.registry->add_owner("plugin" + std::to_string(i));
        ASSERT_EQ(
            game.registry->hook_function(other, game.declared(0x200, 17),
                                         reinterpret_cast<uint64_t>(&pass_through), &more, nullptr),
            0u);
    }
    // Eight new hooks join the one from SetUp, so nine changes share the address: the list stops
    // at 8 while the total goes on to 9.
    const RegionInfo info = find(game.image.address(0x200));
    EXPECT_EQ(info.listed, 8u);
    EXPECT_EQ(info.total, 9u);
}

TEST_F(CrashLookup, FindsTheDispatchReturnOfTheContextStub) {
    ASSERT_EQ(
        game.registry->mid_hook(owner, game.declared(0x200, 17), &no_callback, nullptr, nullptr),
        0u);
    const std::vector<uint8_t*>& stubs = RegistryInternals::context_stubs(*game.registry);
    ASSERT_EQ(stubs.size(), 1u);
    const uint64_t context = reinterpret_cast<uint64_t>(stubs[0]);
    RegionInfo info = find(context + kContextStubDispatchReturn);
    EXPECT_EQ(info.kind, RegionKind::stub);
    EXPECT_TRUE(info.dispatch_return);
    // An address inside the same stub but away from the return point must not be taken for the
    // dispatch return.
    EXPECT_FALSE(find(context + 10).dispatch_return);
    // This lookup starts from the site's holder instead of an address. The total of 2 is the
    // function hook from SetUp plus the mid hook made here.
    ASSERT_TRUE(game.registry->find_mid_hook_site(site->holder.get(), info));
    EXPECT_EQ(info.site_address, game.image.address(0x200));
    EXPECT_EQ(info.total, 2u);
}

// A crash on the thread that holds the table lock looks up its address too: the lookup must
// answer "busy" to its own thread as to any other, never wait or misbehave.
TEST_F(CrashLookup, NeverWaitsForTheTableLock) {
    const uint64_t changed = game.image.address(0x200);
    struct Case {
        const char* name;
        bool other_thread;
    };
    const Case cases[] = {{"held by another thread", true}, {"held by the looking thread", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionInfo info;
        // Filled with a wrong kind on purpose, so the check for none passes only if the refused
        // lookup resets it.
        info.kind = RegionKind::stub;
        bool found = true, found_site = true;
        {
            const TableHold held = game.registry->hold();
            auto look = [&] {
                found = game.registry->find_region(changed, info);
                RegionInfo ignored;
                found_site = game.registry->find_mid_hook_site(nullptr, ignored);
            };
            if (c.other_thread) {
                // Joined while the lock is still held: a lookup that waited for the lock would
                // hang the test here.
                std::thread(look).join();
            } else {
                look();
            }
        }
        EXPECT_FALSE(found);
        EXPECT_FALSE(found_site);
        EXPECT_EQ(info.kind, RegionKind::none);
        // Released again: the next lookup finds the change.
        EXPECT_EQ(find(changed).kind, RegionKind::changed_bytes);
    }
}

TEST(AddressText, SaysRvaInsideTheImageAndAtOutside) {
    // The image covers 0x10000 bytes from 0x140000000. Its end address 0x140010000 still counts as
    // inside, and one byte further on, or one before the base, does not.
    ChangeRegistry registry(0x140000000, 0x10000);
    EXPECT_EQ(registry.describe_address(0x140000000), "rva 0x0");
    EXPECT_EQ(registry.describe_address(0x140010000), "rva 0x10000");
    EXPECT_EQ(registry.describe_address(0x13FFFFFFF), "at 0x13FFFFFFF");
    EXPECT_EQ(registry.describe_address(0x140010001), "at 0x140010001");
}

}  // namespace
}  // namespace trevn
