/*
 * Checks how a Host and the generated sym:: and cfg:: names turn questions about symbols and
 * settings into loader calls, and which handle goes with them. Tests fill the fake's maps by id,
 * ask through the host, and compare the answer or the exact code and text of the Error. The
 * fixture loads the fake first; the last test leaves it unloaded on purpose, to see that the host
 * refuses before any call reaches the loader.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sdk/tests/fake_host.h"
#include "sdk/tests/generated_names.h"
#include "sdk/tests/test_plugin.h"
#include "trevn/trevn.hpp"

namespace trevn::testing {
namespace {

// Passes just when the call throws an Error with this code and exactly this text. ADD_FAILURE
// records the failure without throwing, so the catch below does not swallow it; an exception of
// another type goes on to the test framework.
template <class Call>
void expect_error(Call call, int code, const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "no error, expected " << text;
    } catch (const Error& error) {
        EXPECT_EQ(error.code, code) << text;
        EXPECT_EQ(std::string(error.what()), text);
    }
}

class Symbols : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fake.load(), TREVN_OK); }
    FakeHost fake;
    Host host;
};

TEST_F(Symbols, AnAbsentSymbolIsNotThereWithoutNoiseButItsAddressIsAnError) {
    // has() may be asked freely about a symbol that is absent: it answers false and logs nothing.
    // address_of() treats the same absence as an Error.
    EXPECT_FALSE(host.has(sym::camera_pan));
    EXPECT_TRUE(fake.lines().empty());
    expect_error([&] { host.address_of(sym::camera_pan); }, TREVN_ERROR_NOT_DECLARED,
                 "address_of camera_pan: not declared, or absent on this game build");

    // The address is compared and never read, so it need not point at real memory.
    void* address = reinterpret_cast<void*>(0x140001000);
    fake.addresses[sym::camera_pan.id] = address;
    EXPECT_TRUE(host.has(sym::camera_pan));
    EXPECT_EQ(host.address_of(sym::camera_pan), address);
}

TEST_F(Symbols, ValuesAreCheckedUnderTheSymbolAndValueName) {
    // Values are found by the pair of symbol id and value name, so "position" below is missing
    // although frame itself has a value.
    fake.values[{sym::frame.id, "size"}] = 0x10;
    EXPECT_EQ(host.symbol_value(sym::frame, "size"), 0x10u);
    expect_error([&] { host.symbol_value(sym::frame, "position"); }, TREVN_ERROR_NOT_DECLARED,
                 "symbol_value frame.position: not declared in symbols.toml or settings.toml");
}

TEST_F(Symbols, DataIsAtTheImageBasePlusItsValueOrAtTheSymbol) {
    // The value is an offset: the expected 0x140002F00 less 0x2F00 leaves 0x140000000 as the image
    // base.
    fake.values[{3, "ready_flag"}] = 0x2F00;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(symbol_address(sym::ready_flag)), 0x140002F00u);
    // Checked at compile time: the pointer already has the type of the data, so callers need no
    // cast.
    static_assert(std::is_same_v<decltype(symbol_address(sym::ready_flag)), uint8_t*>);

    // With the value gone the lookup has to throw, not return the bare image base. The text says
    // "(unnamed symbol)" where the tests above have a symbol name.
    fake.values.clear();
    expect_error([&] { symbol_address(sym::ready_flag); }, TREVN_ERROR_NOT_DECLARED,
                 "symbol_value (unnamed symbol).ready_flag: not declared in symbols.toml or "
                 "settings.toml");

    // ready_store takes the other path: its error comes from address_of, and its address is used
    // as it is, with no image base added.
    expect_error([&] { symbol_address(sym::ready_store); }, TREVN_ERROR_NOT_DECLARED,
                 "address_of (unnamed symbol): not declared, or absent on this game build");
    uint8_t store = 0;
    fake.addresses[3] = &store;
    EXPECT_EQ(symbol_address(sym::ready_store), &store);
}

TEST_F(Symbols, SettingsReadTheirValueInEffect) {
    fake.setting_ints[cfg::enabled.id] = 1;
    fake.setting_ints[cfg::count.id] = -7;
    fake.setting_floats[cfg::scale.id] = 1.25;
    fake.setting_ints[cfg::mode.id] = 2;
    fake.setting_strings[cfg::title.id] = "Mine";
    fake.setting_ints[cfg::panel_key.id] = 0x37B;
    EXPECT_TRUE(cfg::enabled.get());
    EXPECT_EQ(cfg::count.get(), -7);
    EXPECT_EQ(cfg::scale.get(), 1.25);
    // The loader answers an enum setting with a number; here 2 has to come out as the generated
    // constant exact.
    EXPECT_EQ(cfg::mode.get(), cfg::mode.exact);
    EXPECT_EQ(cfg::title.get(), "Mine");
    EXPECT_EQ(cfg::panel_key.get(), cfg::panel_key.default_value);
    // TREVN_KEY_VK keeps the low part of the code: 0x37B gives 0x7B, and the 0x300 above it is
    // dropped.
    EXPECT_EQ(TREVN_KEY_VK(cfg::panel_key.get().code), 0x7B);

    // A loader that answers no text for an unknown id reads as empty.
    fake.setting_strings[cfg::title.id] = nullptr;
    EXPECT_EQ(cfg::title.get(), "");
}

// Which handle each operation passes from a module's Host: symbol and setting questions,
// services found, published events, the data folder and removals are the plugin's own;
// what the module does in its own name carries the module's handle.
TEST_F(Symbols, AModulesHostPassesTheHandleEachOperationNeeds) {
    Host module{kModuleHandle};
    fake.addresses[sym::camera_pan.id] = reinterpret_cast<void*>(0x140001000);
    fake.values[{sym::frame.id, "size"}] = 0x10;
    fake.values[{3, "ready_flag"}] = 1;
    Hook hook;
    PointerSwap swap;
    struct Case {
        const char* slot;
        std::function<void()> call;
        TrevnPlugin* handle;
    };
    // The order counts: hook and swap have to be installed by their own cases before the two
    // "remove" cases can reach the loader through them.
    const Case cases[] = {
        {"address_of", [&] { module.address_of(sym::camera_pan); }, kOwnHandle},
        {"address_of", [&] { module.has(sym::camera_pan); }, kOwnHandle},
        {"symbol_value", [&] { module.symbol_value(sym::frame, "size"); }, kOwnHandle},
        {"symbol_value", [&] { symbol_address(sym::ready_flag); }, kOwnHandle},
        {"get_service", [&] { module.get_service("trevn-game.game", 1); }, kOwnHandle},
        {"data_dir", [&] { module.data_dir(); }, kOwnHandle},
        {"publish", [&] { module.publish("sample.done", nullptr); }, kOwnHandle},
        {"setting_int", [&] { cfg::count.get(); }, kOwnHandle},
        {"subscribe", [&] { module.subscribe("trevn.plugins_loaded", [](const void*) {}); },
         kModuleHandle},
        {"subscribe_setting", [&] { module.subscribe_setting(cfg::count, [] {}); }, kModuleHandle},
        {"register_service", [&] { module.register_service("sample.api", 1, &fake); },
         kModuleHandle},
        {"hook_function", [&] { module.hook_function(hook, sym::frame, [](int f) { return f; }); },
         kModuleHandle},
        {"remove", [&] { hook.remove(); }, kOwnHandle},
        {"swap_pointer", [&] { module.swap_pointer(swap, sym::session_slot, &fake); },
         kModuleHandle},
        {"remove", [&] { swap.remove(); }, kOwnHandle},
        {"begin_group", [&] { module.change_group([] {}); }, kModuleHandle},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that front() is the first call this case made. Just that first
        // call is compared; an operation such as change_group may make more.
        fake.calls.clear();
        c.call();
        ASSERT_FALSE(fake.calls.empty()) << c.slot;
        EXPECT_EQ(fake.calls.front().slot, c.slot);
        EXPECT_EQ(fake.calls.front().handle, c.handle) << c.slot;
    }
    // Logging is checked through the recorded line and its handle, apart from the table of calls
    // above.
    module.log(TREVN_LOG_INFO, "module line");
    EXPECT_EQ(fake.lines().back().handle, kModuleHandle);
}

TEST(BeforeTheLoad, EveryHostOperationIsAWrongPhaseError) {
    FakeHost fake;  // not loaded
    Host host;
    Hook hook;
    const std::function<void()> calls[] = {
        [&] { Host::table(); },
        [&] { host.address_of(sym::camera_pan); },
        [&] { host.has(sym::camera_pan); },
        [&] { host.symbol_value(sym::frame, "size"); },
        [&] { symbol_address(sym::ready_flag); },
        [&] { cfg::enabled.get(); },
        [&] { cfg::title.get(); },
        [&] { host.subscribe("trevn.plugins_loaded", [](const void*) {}); },
        [&] { host.subscribe_setting(cfg::count, [] {}); },
        [&] { host.publish("sample.done", nullptr); },
        [&] { host.register_service("sample.api", 1, &fake); },
        [&] { host.get_service("sample.api", 1); },
        [&] { host.data_dir(); },
        [&] { host.module("panel"); },
        [&] { host.hook_function(hook, sym::frame, [](int f) { return f; }); },
        [&] { host.change_group([] {}); },
    };
    // One code and one text for all of these operations, whether they go through the Host object,
    // a setting or a free function.
    for (const auto& call : calls) {
        expect_error(call, TREVN_ERROR_WRONG_PHASE, "trevn::Host used before trevn_plugin_load");
    }
    EXPECT_TRUE(fake.calls.empty());
    // The failed hook_function left change at 0, so remove() has nothing to undo and must not call
    // a loader that is not there.
    EXPECT_EQ(hook.change.load(), 0u);
    hook.remove();
    EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
}  // namespace trevn::testing
