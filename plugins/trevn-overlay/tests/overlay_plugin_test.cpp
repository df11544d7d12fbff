/*
 * Loads the overlay plugin against a fake host and checks what the load leaves behind: its result,
 * the log lines, the subscriptions, the replaced imports and the plugin's shared state. A test
 * first sets the host's services and settings, then calls load(), and may go on to tell the plugin
 * of a changed setting or a published event and read the state again. Some tests run a table of
 * cases in one body, so each round has to clear what the round before left in the host and the
 * state. The language table skips load() and calls apply_language() on a state it fills itself.
 */
#include "overlay_plugin.h"

#include <gtest/gtest.h>

#include <functional>

#include "d3d9_hooks.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "ui/i18n/texts.h"

namespace overlay::testing {
namespace {

using trevn::i18n::Language;

// The texts are compared with the plugin's log, so a change of wording there has to be made here
// too. The level is padded to six characters, hence two blanks after "info" and one after "ERROR".
const std::string kNeedsControl =
    "ERROR load() failed: needs the core service trevn.control v1, which this Trevn does not "
    "offer";
const std::string kNoGame =
    "info  trevn-game is not loaded: notices start with the first frame, without session notices";
const std::string kNoMenu = "info  this trevn-game does not report the main menu: no badge there";

using PluginLoad = OverlayTest;

// Runs first in the program, before any test loads d3d9.dll.
TEST_F(PluginLoad, WithoutDirect3D9NothingIsHookedAndTheKeyIsNamed) {
    // A module once loaded can stay in the process for the tests that follow, so this holds only
    // while the test runs first. It asserts, as the checks below mean nothing with the library
    // present.
    ASSERT_EQ(GetModuleHandleW(L"d3d9.dll"), nullptr)
        << "this test runs before the tests that load d3d9.dll";
    // A missing Direct3D 9 is no failure: the load succeeds and only the hooks are left out.
    EXPECT_EQ(host.load(), TREVN_OK);
    EXPECT_TRUE(logged("info  d3d9.dll is not loaded: no Direct3D 9, the overlay stays off"));
    EXPECT_TRUE(logged("info  no Direct3D 9 hooks; panel key Ctrl+Shift+F12"));
    EXPECT_TRUE(lines_with("hooked;").empty());
    EXPECT_TRUE(host.hooked.empty());
    // The game's key polling is followed all the same.
    EXPECT_EQ(host.replaced_imports,
              (std::vector<std::string>{"USER32.dll!GetAsyncKeyState", "USER32.dll!GetKeyState"}));
}

TEST_F(PluginLoad, TheControlServiceMustHoldEverySlot) {
    struct Case {
        const char* name;
        bool offered;
        std::uint64_t size;
        TrevnResult expected;
    };
    // The limit is 272 bytes, tried one byte below and exactly on it. 272 shifted up by 32 bits
    // leaves zero in the low half, so that table counts as empty although the 64-bit number is far
    // larger than 272.
    for (const Case& c : {Case{"absent", false, 272, TREVN_ERROR_UNSUPPORTED},
                          Case{"271 bytes", true, 271, TREVN_ERROR_UNSUPPORTED},
                          // Only the low 32 bits count as the size.
                          Case{"272 in the high half", true, 272ull << 32, TREVN_ERROR_UNSUPPORTED},
                          Case{"272 bytes", true, 272, TREVN_OK}}) {
        SCOPED_TRACE(c.name);
        // The state and the host's records are cleared apart from each other. Without this, a log
        // line or an import from one round would answer the checks of the next.
        reset_overlay();
        host.clear_lines();
        host.replaced_imports.clear();
        // Lives for one round only, while the host keeps a pointer to its table, so each round
        // replaces or erases the entry before it loads.
        FakeControl sized(c.size);
        if (c.offered) {
            host.services[{TREVN_CONTROL_SERVICE, TREVN_CONTROL_VERSION}] = &sized.table;
        } else {
            host.services.erase({TREVN_CONTROL_SERVICE, TREVN_CONTROL_VERSION});
        }
        EXPECT_EQ(host.load(), c.expected);
        // Checked both ways: the message has to appear in the refused cases and has to be missing
        // when the load succeeds.
        EXPECT_EQ(logged(kNeedsControl), c.expected != TREVN_OK);
        // A refused load changes nothing.
        EXPECT_EQ(host.replaced_imports.empty(), c.expected != TREVN_OK);
        EXPECT_EQ(state().control.load() != nullptr, c.expected == TREVN_OK);
    }
}

TEST_F(PluginLoad, TheGamePluginsTableDecidesTheBadgeAndTheEvents) {
    struct Case {
        const char* name;
        std::uint64_t size;  // 0: no trevn-game
        std::vector<std::string> events;
        bool menu_api;
        // Right after the load. With no game plugin to report readiness the game counts as ready
        // at once; with one it stays unready until the event comes.
        bool game_ready;
        // Empty means that neither notice may be logged, as both comparisons below are then false.
        std::string line;
    };
    // A table of 63 bytes is still used for readiness and sessions, but its main menu slot is one
    // byte short, so neither that event nor menu_api is taken. At 64 bytes both are.
    for (const Case& c : {
             Case{"absent", 0, {}, false, true, kNoGame},
             Case{
                 "63 bytes", 63, {"trevn-game.ready", "trevn-game.session"}, false, false, kNoMenu},
             Case{"64 bytes",
                  64,
                  {"trevn-game.ready", "trevn-game.session", "trevn-game.main_menu"},
                  true,
                  false,
                  ""},
         }) {
        SCOPED_TRACE(c.name);
        reset_overlay();
        host.clear_lines();
        host.event_subscriptions.clear();
        FakeGame game(c.size);
        if (c.size != 0) {
            offer_game(game);
        } else {
            host.services.erase({"trevn-game.game", 1});
        }
        ASSERT_EQ(host.load(), TREVN_OK);
        std::vector<std::string> events;
        for (const EventSubscription& subscription : host.event_subscriptions) {
            events.push_back(subscription.event);
        }
        // The exit's subscription comes first, whatever the game plugin offers.
        std::vector<std::string> expected{"trevn.exit"};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(events, expected);
        EXPECT_EQ(state().menu_api.load() != nullptr, c.menu_api);
        EXPECT_EQ(state().game.load() != nullptr, c.size != 0);
        EXPECT_EQ(state().game_ready.get(), c.game_ready);
        EXPECT_EQ(logged(kNoGame), c.line == kNoGame);
        EXPECT_EQ(logged(kNoMenu), c.line == kNoMenu);
    }
}

TEST_F(PluginLoad, ARefusedSettingSubscriptionEndsTheLoadWithItsCode) {
    // The badge's setting is the third to be subscribed, so exactly two subscriptions are on
    // record when the refusal ends the load. That no import was replaced shows that the imports
    // come after the settings.
    host.setting_refusals[kMenuBadge] = TREVN_ERROR_WRONG_PHASE;
    EXPECT_EQ(host.load(), TREVN_ERROR_WRONG_PHASE);
    EXPECT_TRUE(logged("ERROR load() failed: subscribe_setting menu_badge: wrong phase"));
    // The subscriptions before it were made, in their order; nothing after it.
    ASSERT_EQ(host.setting_subscriptions.size(), 2u);
    EXPECT_EQ(host.setting_subscriptions[0].id, kReleaseCheck);
    EXPECT_EQ(host.setting_subscriptions[1].id, kPanelKey);
    EXPECT_TRUE(host.replaced_imports.empty());
}

TEST_F(PluginLoad, ReadsTheSettingsAndNamesAnEmptyPanelKey) {
    host.ints[kPanelKey] = 0x27B;  // Ctrl+F12
    // The key has a number and a text, set apart here. The number is stored as it is, while the
    // log shows the text, with "(none)" for an empty one.
    host.strings[kPanelKey] = "";
    host.bools[kNotifications] = false;
    host.ints[kNotificationSeconds] = 45;
    host.floats[kScale] = 1.25;
    host.bools[kMenuBadge] = false;
    host.ints[kReleaseCheck] = 2;
    ASSERT_EQ(host.load(), TREVN_OK);
    const State& s = state();
    EXPECT_EQ(s.panel_key.load(), 0x27B);
    EXPECT_FALSE(s.notifications.load());
    EXPECT_EQ(s.notification_seconds.load(), 45);
    EXPECT_DOUBLE_EQ(s.scale.load(), 1.25);
    EXPECT_FALSE(s.menu_badge.load());
    EXPECT_EQ(s.release_check.load(), 2);
    EXPECT_EQ(s.release_check_index, 6);
    EXPECT_EQ(s.data_dir, L"C:\\game\\trevn\\data\\trevn-overlay");
    EXPECT_EQ(lines_with("panel key").back(), "info  no Direct3D 9 hooks; panel key (none)");
    // Subscribed in this order.
    std::vector<TrevnSetting> order;
    for (const SettingSubscription& subscription : host.setting_subscriptions) {
        order.push_back(subscription.id);
    }
    EXPECT_EQ(order,
              (std::vector<TrevnSetting>{kReleaseCheck, kPanelKey, kMenuBadge, kNotifications,
                                         kNotificationSeconds, kLanguage, kScale}));
}

using Language_ = OverlayTest;

TEST_F(Language_, TheSettingTheLoaderAndTheEnvironment) {
    struct Case {
        const char* name;
        const char* loader;
        std::int64_t option;  // of the `language` setting
        const wchar_t* environment;
        std::uint64_t control_size;
        Language expected;
    };
    // Option 0 follows the loader, 2 is French. With TREVN_LANGUAGE set to pl the result is
    // German: the variable only switches the setting off, and the language still comes from the
    // loader's de. Option 12 is past the list and falls back to the loader's ja. The slot for the
    // loader's language ends at byte 160, so a table of 159 bytes gives English whatever the
    // loader's code.
    for (const Case& c : {
             Case{"fr beats the loader's de", "de", 2, nullptr, 272, Language::french},
             Case{"game follows the loader", "de", 0, nullptr, 272, Language::german},
             Case{"TREVN_LANGUAGE ignores the setting", "de", 2, L"pl", 272, Language::german},
             Case{"an unknown loader code is English", "xx", 0, nullptr, 272, Language::english},
             Case{"an option past the list is ignored", "ja", 12, nullptr, 272, Language::japanese},
             Case{"a table without the language slot", "de", 0, nullptr, 159, Language::english},
             Case{"a table with it", "ko", 0, nullptr, 160, Language::korean},
         }) {
        SCOPED_TRACE(c.name);
        FakeControl::code = c.loader;
        control.table.size = c.control_size;
        // Stored by hand because load() is not called here; apply_language() finds the table
        // through the state.
        state().control.store(&control.table);
        host.ints[kLanguage] = c.option;
        // A null value deletes the variable, so the pl of one case does not reach the next.
        SetEnvironmentVariableW(L"TREVN_LANGUAGE", c.environment);
        // Cleared first, so that the flag checked below can only come from apply_language().
        state().dirty.clear();
        apply_language();
        EXPECT_EQ(trevn::i18n::current_language(), c.expected);
        EXPECT_TRUE(state().dirty.get());
    }
    // The environment belongs to the whole process; later tests must find the variable unset
    // whichever case came last.
    SetEnvironmentVariableW(L"TREVN_LANGUAGE", nullptr);
}

TEST_F(Language_, ChangingTheSettingSwitchesAtOnce) {
    FakeControl::code = "es";
    ASSERT_EQ(host.load(), TREVN_OK);
    EXPECT_EQ(trevn::i18n::current_language(), Language::spanish);
    host.ints[kLanguage] = 8;  // ko
    host.change_setting(kLanguage);
    EXPECT_EQ(trevn::i18n::current_language(), Language::korean);
    // Back at 0 the loader's es counts again, so the choice of Korean leaves nothing behind.
    host.ints[kLanguage] = 0;
    host.change_setting(kLanguage);
    EXPECT_EQ(trevn::i18n::current_language(), Language::spanish);
}

using SettingCallbacks = OverlayTest;

TEST_F(SettingCallbacks, EachReadsItsSettingAgainAndAllButThePanelKeyRedraw) {
    ASSERT_EQ(host.load(), TREVN_OK);
    State& s = state();
    struct Case {
        const char* name;
        TrevnSetting id;
        std::function<void()> change;
        std::function<bool()> taken;
        bool dirty;
        bool release_check_changed;
    };
    // Each new value has to differ from the one in effect after the load, or the check before the
    // change is told would fail.
    const Case cases[] = {
        {"panel_key", kPanelKey, [&] { host.ints[kPanelKey] = 0x41; },
         [&] { return s.panel_key.load() == 0x41; }, false, false},
        {"notifications", kNotifications, [&] { host.bools[kNotifications] = false; },
         [&] { return !s.notifications.load(); }, true, false},
        {"notification_seconds", kNotificationSeconds, [&] { host.ints[kNotificationSeconds] = 0; },
         [&] { return s.notification_seconds.load() == 0; }, true, false},
        {"scale", kScale, [&] { host.floats[kScale] = 2.5; }, [&] { return s.scale.load() == 2.5; },
         true, false},
        {"menu_badge", kMenuBadge, [&] { host.bools[kMenuBadge] = false; },
         [&] { return !s.menu_badge.load(); }, true, false},
        {"release_check", kReleaseCheck, [&] { host.ints[kReleaseCheck] = 1; },
         [&] { return s.release_check.load() == 1; }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.dirty.clear();
        s.release_check_changed.clear();
        c.change();
        // The host's value has changed but the plugin's copy has not: it is the callback that
        // reads the setting again.
        EXPECT_FALSE(c.taken()) << "read before the change was told";
        host.change_setting(c.id);
        EXPECT_TRUE(c.taken());
        EXPECT_EQ(s.dirty.get(), c.dirty);
        EXPECT_EQ(s.release_check_changed.get(), c.release_check_changed);
    }
}

using GameEvents = OverlayTest;

TEST_F(GameEvents, ReadinessSessionsAndTheMainMenu) {
    // The full table, so that the main menu's event is subscribed along with the other two.
    FakeGame game(sizeof(TrevnGameApi));
    offer_game(game);
    ASSERT_EQ(host.load(), TREVN_OK);
    State& s = state();
    EXPECT_FALSE(s.game_ready.get());

    host.publish("trevn-game.ready");
    EXPECT_TRUE(s.game_ready.get());
    // Readiness also counts as a change of session, before any session event has come.
    EXPECT_TRUE(s.session_changed.take());
    EXPECT_TRUE(s.dirty.take());
    // No device was found before the game was ready.
    EXPECT_TRUE(
        logged("info  off: the game is ready without a Direct3D 9 device (the OpenGL renderer?)"));

    host.publish("trevn-game.session");
    EXPECT_TRUE(s.session_changed.take());
    EXPECT_TRUE(s.dirty.take());

    // Set before the event is published, as the event is sent by name alone and the handler asks
    // the game's table. The same event therefore serves for entering the menu and for leaving it.
    FakeGame::in_menu = 1;
    host.publish("trevn-game.main_menu");
    EXPECT_TRUE(s.in_main_menu.get());
    EXPECT_TRUE(s.dirty.take());
    FakeGame::in_menu = 0;
    host.publish("trevn-game.main_menu");
    EXPECT_FALSE(s.in_main_menu.get());
}

}  // namespace
}  // namespace overlay::testing
