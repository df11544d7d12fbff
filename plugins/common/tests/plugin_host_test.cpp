// The test kit's host applies a plugin's changes to the test's memory as the loader applies
// them to the game's: the feature plugins' tests rely on it.
#include "plugins/common/tests/plugin_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "trevn/trevn.hpp"

namespace {

// The kit's own test program carries a plugin that does nothing.
class KitTestPlugin : public trevn::Plugin {
public:
    void load(trevn::Host&) override {}
};

}  // namespace

TREVN_PLUGIN(KitTestPlugin)

namespace trevn::kit::testing {
namespace {

// The tests need two functions at different addresses. Their bodies differ so that a linker which
// folds identical functions can't merge them; with one address, the checks before and after a
// change would pass without any change.
int first_target(int value) {
    return value + 1;
}
int second_target(int value) {
    return value + 2;
}

// The id is the key under which the test puts the value in the host's `ints`, here 1.
struct RepeatsSetting {
    static constexpr const char* setting_name = "repeats";
    TrevnSetting id;
};

struct SlotSymbol {
    static constexpr const char* symbol_name = "slot";
    TrevnSymbol id;
};

TEST(PluginHost, SwapsAndRedirectsOnTestMemoryAndPutsThemBack) {
    PluginHost host;
    alignas(8) void* slot = reinterpret_cast<void*>(&first_target);
    // An E8 call to first_target: the fake only rewrites its rel32, so a buffer of the
    // program's data (within 2 GB of its code) does.
    static unsigned char site[5] = {0xE8, 0, 0, 0, 0};
    // A call's rel32 counts from the end of its five bytes, so with the site at 0x1000 and the
    // target at 0x1805 it is 0x1805 - 0x1005 = 0x800.
    int32_t rel32 = static_cast<int32_t>(reinterpret_cast<intptr_t>(&first_target) -
                                         reinterpret_cast<intptr_t>(site + 5));
    // The operand starts one byte into the buffer, where an int32_t need not be aligned, so it is
    // copied bytewise.
    std::memcpy(site + 1, &rel32, 4);
    host.addresses[1] = &slot;
    host.addresses[2] = site;

    const TrevnHost& table = host.table;
    void* previous = nullptr;
    uint64_t swap = 0;
    ASSERT_EQ(table.swap_pointer(kOwnHandle, 1, reinterpret_cast<void*>(&second_target), &previous,
                                 &swap),
              TREVN_OK);
    EXPECT_EQ(previous, reinterpret_cast<void*>(&first_target));
    EXPECT_EQ(slot, reinterpret_cast<void*>(&second_target));

    uint64_t redirect = 0;
    // The swap left first_target here, the very value the redirect must report; without the reset
    // a redirect that reports nothing would pass.
    previous = nullptr;
    ASSERT_EQ(table.redirect_call(kOwnHandle, 2, reinterpret_cast<void*>(&second_target), &previous,
                                  &redirect),
              TREVN_OK);
    EXPECT_EQ(previous, reinterpret_cast<void*>(&first_target));
    int32_t now = 0;
    std::memcpy(&now, site + 1, 4);
    EXPECT_EQ(site + 5 + now, reinterpret_cast<unsigned char*>(&second_target));

    EXPECT_EQ(host.changes().size(), 2u);
    EXPECT_EQ(table.remove(kOwnHandle, swap), TREVN_OK);
    EXPECT_EQ(table.remove(kOwnHandle, redirect), TREVN_OK);
    EXPECT_EQ(slot, reinterpret_cast<void*>(&first_target));
    std::memcpy(&now, site + 1, 4);
    EXPECT_EQ(now, rel32);
    // An id is spent once its change is removed. Symbol 9 below has no entry in `addresses`, so
    // its swap is refused as not declared.
    EXPECT_EQ(table.remove(kOwnHandle, swap), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(table.swap_pointer(kOwnHandle, 9, nullptr, &previous, &swap),
              TREVN_ERROR_NOT_DECLARED);
}

TEST(PluginHost, AGroupAppliesAtItsCommitAndACancelDropsIt) {
    PluginHost host;
    alignas(8) void* slot = reinterpret_cast<void*>(&first_target);
    host.addresses[1] = &slot;
    // It is given no table: its calls reach the PluginHost above, which must be alive by then.
    const Host sdk;
    PointerSwap swap;

    sdk.change_group([&] {
        sdk.swap_pointer(swap, SlotSymbol{1}, &second_target);
        EXPECT_EQ(slot, reinterpret_cast<void*>(&first_target)) << "applied before the commit";
    });
    EXPECT_EQ(slot, reinterpret_cast<void*>(&second_target));
    EXPECT_EQ(swap.previous, reinterpret_cast<void*>(&first_target));
    // The slot must hold first_target again before the next group, whose check would otherwise
    // find second_target left from this one.
    swap.remove();
    EXPECT_EQ(slot, reinterpret_cast<void*>(&first_target));

    // The exception cancels the group and still reaches the caller. No group may stay open, or
    // later changes would wait for a commit that never comes.
    EXPECT_THROW(sdk.change_group([&] {
        sdk.swap_pointer(swap, SlotSymbol{1}, &second_target);
        throw Error(TREVN_ERROR_INTERNAL, "the plugin gives up");
    }),
                 Error);
    EXPECT_EQ(slot, reinterpret_cast<void*>(&first_target));
    EXPECT_TRUE(host.changes().empty());
    EXPECT_FALSE(host.group_open());
}

TEST(PluginHost, SettingChangesAndEventsReachTheirSubscribers) {
    PluginHost host;
    host.ints[1] = 10;
    const Host sdk;
    int64_t seen = 0;
    // The callback is handed no value and reads the setting again, so 25 shows that the new value
    // was in effect before the callback ran.
    sdk.subscribe_setting(RepeatsSetting{1},
                          [&] { seen = Host::table().setting_int(kOwnHandle, 1); });
    int events = 0;
    sdk.subscribe("trevn.plugins_loaded", [&](const void*) { ++events; });
    host.change_int(1, 25);
    EXPECT_EQ(seen, 25);
    host.deliver("trevn.plugins_loaded", nullptr);
    // Nobody subscribed to this event, so the count must stay at 1.
    host.deliver("trevn-game.frame", nullptr);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(host.setting_subscriptions(), std::vector<TrevnSetting>{1});
    EXPECT_EQ(host.event_subscriptions(), std::vector<std::string>{"trevn.plugins_loaded"});
}

}  // namespace
}  // namespace trevn::kit::testing
