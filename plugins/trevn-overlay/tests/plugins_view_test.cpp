// The Plugins tab's view built from a scripted trevn.control: which rows there are and how the
// loader's answers fill them.
#include "plugins_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay_fixture.h"
#include "overlay_state.h"
#include "scripted_control.h"

namespace overlay::testing {
namespace {

using trevn::ui::PluginRow;
using trevn::ui::RowGroup;
using trevn::ui::RowState;

// Checks how the loader's scripted answers become rows of the Plugins tab. The fixture puts its
// scripted control table into the overlay state; a test fills the script first and then calls
// build(), which reads status, plugins and mod plugins back through that state and hands them to
// build_plugins_view. The result holds two lists matched by index: what a row shows, and which
// loader entries and settings stand behind it. The next-start, game-kind and module-id helpers are
// also tested directly, without building a view.
class PluginsView : public OverlayTest {
protected:
    // The state keeps the address of the table, not a copy, so a test can still change the script
    // after this and build() sees the change.
    PluginsView() { state().control.store(&scripted.table); }

    // Reads everything anew on each call, so whatever a test scripts must be in place before it
    // calls this.
    BuiltView build() {
        const State& s = state();
        return build_plugins_view(s, s.read_status(), s.read_plugins(), s.read_mod_plugins(),
                                  standard_plugin_ids());
    }

    // The default name matters: a plugin with an empty name gets a row that cannot load or be
    // switched, so tests about anything else need a name here.
    static ScriptedPlugin plugin(const char* id, const char* name = "Named") {
        ScriptedPlugin p;
        p.id = id;
        p.name = name;
        return p;
    }
    static ScriptedModPlugin mod_plugin(const char* id, const char* mod) {
        ScriptedModPlugin p;
        p.id = id;
        p.name = id;
        p.mod_name = mod;
        return p;
    }

    ScriptedControl scripted;
};

// Four plugins of this start and three mod plugins make six rows, not seven, because "shared" from
// Mod A appears in both lists and is merged into one row.
TEST_F(PluginsView, RowsOfThisStartAndOfMods) {
    ScriptedPlugin from_mod = plugin("shared");
    from_mod.mod_name = "Mod A";
    from_mod.version = "1.0";
    from_mod.off_next_start = true;
    scripted.plugins = {plugin("sample"), plugin("trevn-map"), from_mod, plugin("bare", "")};
    ScriptedModPlugin pending_update = mod_plugin("shared", "Mod A");
    pending_update.approval = "update-pending";
    pending_update.version = "1.1";
    pending_update.approved_version = "1.0";
    pending_update.approved_hash = "FEED";
    // Mod B reuses the id "shared" to show that a match needs the mod name as well as the id. Mod
    // C reuses a standard id to show that a mod's copy stays in the mods group and is not joined
    // to the standard plugin's row.
    scripted.mod_plugins = {pending_update, mod_plugin("shared", "Mod B"),
                            mod_plugin("trevn-map", "Mod C")};
    // Keyed by plugin id, which both "shared" rows have; only the row joined to the loaded plugin
    // may become switchable through it.
    scripted.switches[{"shared", 0}] = TrevnControlSwitch{0, 1, 0, 1, nullptr};

    const BuiltView built = build();
    // Fatal checks, since the loop and the fixed indexes below would read past the end of a
    // shorter list.
    ASSERT_EQ(built.view.rows.size(), 6u);
    ASSERT_EQ(built.rows.size(), 6u);
    const std::vector<PluginRow>& rows = built.view.rows;
    struct Expected {
        const char* id;
        std::int32_t group;
        bool has_plugin;
        bool has_mod_plugin;
    };
    // Rows without a mod come first in loader order, then the mod plugins in theirs. So "bare",
    // scripted after "shared", still lands before it.
    const Expected expected[] = {{"sample", RowGroup::yours, true, false},
                                 {"trevn-map", RowGroup::standard, true, false},
                                 {"bare", RowGroup::yours, true, false},
                                 {"shared", RowGroup::from_mods, true, true},
                                 {"shared", RowGroup::from_mods, false, true},
                                 {"trevn-map", RowGroup::from_mods, false, true}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].group, expected[i].group);
        EXPECT_EQ(built.rows[i].plugin_index.has_value(), expected[i].has_plugin);
        EXPECT_EQ(built.rows[i].mod_plugin_index.has_value(), expected[i].has_mod_plugin);
    }
    // The plugin of this start from Mod A lives in Mod A's row: the approved version loads,
    // the update waits, its switches are the loaded plugin's.
    EXPECT_EQ(built.rows[3].plugin_index, 2u);
    EXPECT_EQ(rows[3].version, "1.0");
    EXPECT_EQ(rows[3].update_version, "1.1");
    EXPECT_TRUE(rows[3].approved_now);
    EXPECT_TRUE(rows[3].approved_next);
    EXPECT_TRUE(built.rows[3].can_switch);
    EXPECT_FALSE(rows[3].next.on);
    // Mod B's copy matches no plugin of this start: on, nothing to switch.
    EXPECT_FALSE(built.rows[4].can_switch);
    EXPECT_TRUE(rows[4].next.on);
    EXPECT_TRUE(rows[4].allows_ironman);
    // Without a manifest name: the id shows, no switch, cannot load.
    EXPECT_EQ(rows[2].name, "bare");
    EXPECT_FALSE(built.rows[2].can_switch);
    EXPECT_EQ(rows[2].state, RowState::cannot_load);
}

TEST_F(PluginsView, NextStartStates) {
    struct Case {
        const char* kind;
        bool loads;
        std::int32_t state;
    };
    for (const Case& c : {Case{"off", false, RowState::off}, Case{"needs", false, RowState::needs},
                          Case{"not-installed", false, RowState::needs_missing},
                          Case{"approval", false, RowState::waits_for_approval},
                          Case{"cannot-load", false, RowState::cannot_load},
                          Case{"loads", true, RowState::loads}}) {
        SCOPED_TRACE(c.kind);
        NextStartFacts facts;
        facts.kind = c.kind;
        facts.loads = c.loads;
        // Both texts are set for every kind, so the checks below show what is filtered: the needed
        // plugin is always copied, the reason only when the row cannot load.
        facts.reason_code = "why";
        facts.needed = "base";
        PluginRow row;
        next_start_fields(row, facts);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.loads, c.loads);
        EXPECT_EQ(row.needed, "base");
        EXPECT_EQ(row.reason, c.state == RowState::cannot_load ? "why" : "");
    }
}

TEST_F(PluginsView, FallbackStatesWithoutANextStartAnswer) {
    struct Case {
        bool has_name;
        bool off_next;
        bool from_mod;
        const char* state_text;
        bool off_now;
        std::int32_t state;
    };
    // The cases follow precedence. A missing name wins over everything, then being off for the
    // next start, even for a mod's plugin. A skipped plugin from a mod waits for approval; any
    // other skipped one cannot load, unless it was off now, which explains the skip and lets it
    // load next time.
    for (const Case& c : {Case{false, false, false, "loaded", false, RowState::cannot_load},
                          Case{true, true, true, "loaded", false, RowState::off},
                          Case{true, false, true, "skipped", false, RowState::waits_for_approval},
                          Case{true, false, false, "skipped", false, RowState::cannot_load},
                          Case{true, false, false, "skipped", true, RowState::loads},
                          Case{true, false, false, "loaded", false, RowState::loads}}) {
        PluginFacts plugin;
        plugin.off_next = c.off_next;
        plugin.from_mod = c.from_mod;
        plugin.state = c.state_text;
        plugin.off_now = c.off_now;
        plugin.reason = "broken";
        PluginRow row;
        fallback_next_start_fields(row, plugin, c.has_name);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.loads, c.state == RowState::loads);
        // A nameless plugin also ends in cannot_load, but "broken" is not passed on for it.
        EXPECT_EQ(row.reason, c.has_name && c.state == RowState::cannot_load ? "broken" : "");
    }
}

TEST_F(PluginsView, LiveSettingsShowTheSavedValueInEffect) {
    ScriptedPlugin p = plugin("sample");
    ScriptedModule module;
    module.key = "sample.extra";
    p.modules = {module};
    scripted.plugins = {p};
    ScriptedSetting live;
    live.name = "live";
    live.type = 1;
    live.value_now = "3";
    live.value_saved = "5";
    live.value_default = "1";
    live.module = 0;
    // A copy with the same values, 3 now and 5 saved, so the differing results below come from the
    // restart flag: the live setting shows 5 with 3 as its live value, the restart one keeps 3 as
    // now and has no live value.
    ScriptedSetting restart = live;
    restart.name = "restart";
    restart.restart = true;
    restart.module = 7;  // past the modules: the plugin's own
    scripted.settings["sample"] = {live, restart};

    const BuiltView built = build();
    ASSERT_EQ(built.view.rows.size(), 1u);
    const auto& settings = built.view.rows[0].settings;
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0].value_now, "5");
    EXPECT_EQ(settings[0].live_value, "3");
    EXPECT_EQ(settings[0].module, "extra");
    EXPECT_EQ(settings[1].value_now, "3");
    EXPECT_EQ(settings[1].value, "5");
    EXPECT_EQ(settings[1].live_value, "");
    EXPECT_EQ(settings[1].module, "");
    EXPECT_EQ(settings[1].default_value, "1");
    ASSERT_EQ(built.rows[0].settings.size(), 2u);
    EXPECT_EQ(built.rows[0].settings[1].index, 1);
}

TEST_F(PluginsView, NeededPluginsOnceAndRequiredOnly) {
    scripted.plugins = {plugin("sample")};
    // "base" is listed twice and "extra" has its third field set; the row keeps the first "base",
    // drops "extra" and leaves the order as it was.
    scripted.dependencies["sample"] = {{"base"}, {"extra", "*", true}, {"base"}, {"core"}};
    const BuiltView built = build();
    ASSERT_EQ(built.view.rows.size(), 1u);
    EXPECT_EQ(built.view.rows[0].needs, (std::vector<std::string>{"base", "core"}));
}

TEST_F(PluginsView, WithoutSwitchSlotsTheServiceDecides) {
    // Must be cleared before build(), which goes through this same table.
    scripted.table.switch_state = nullptr;
    ScriptedPlugin off = plugin("off-next");
    off.off_next_start = true;
    ScriptedModule module;
    module.key = "off-next.part";
    module.on = false;
    off.modules = {module};
    ScriptedPlugin from_mod = plugin("shared");
    from_mod.mod_name = "Mod A";
    scripted.plugins = {off, from_mod};
    scripted.mod_plugins = {mod_plugin("shared", "Mod A")};
    scripted.switches[{"off-next", 1}] = TrevnControlSwitch{0, 1, 1, 1, nullptr};

    const BuiltView built = build();
    ASSERT_EQ(built.view.rows.size(), 2u);
    const PluginRow& row = built.view.rows[0];
    EXPECT_FALSE(row.next.on);
    EXPECT_TRUE(row.now.on);
    EXPECT_FALSE(row.next.ironman);
    ASSERT_EQ(row.modules.size(), 1u);
    EXPECT_EQ(row.modules[0].id, "part");
    EXPECT_FALSE(row.modules[0].next.on);
    // The mod row is joined to its loaded plugin, as in the first test, yet with no switch slot it
    // offers nothing to switch.
    EXPECT_FALSE(built.rows[1].can_switch);
}

TEST_F(PluginsView, GameKinds) {
    struct Case {
        std::uint32_t size;
        bool ironman;
        bool multiplayer;
        std::int32_t kind;
    };
    // The first case sets both flags but a size of 0, and still gives kind 1: the flags count only
    // when the status has its full size. With both set in a full status, multiplayer wins over
    // ironman.
    for (const Case& c : {Case{0, true, true, 1}, Case{sizeof(TrevnControlStatus), false, false, 1},
                          Case{sizeof(TrevnControlStatus), true, false, 2},
                          Case{sizeof(TrevnControlStatus), false, true, 3},
                          Case{sizeof(TrevnControlStatus), true, true, 3}}) {
        TrevnControlStatus status{};
        status.size = c.size;
        status.ironman = c.ironman ? 1 : 0;
        status.multiplayer = c.multiplayer ? 1 : 0;
        EXPECT_EQ(game_kind(status), c.kind);
    }
}

TEST(ModuleShortId, TextAfterTheFirstDot) {
    EXPECT_EQ(module_short_id("sample.extra"), "extra");
    // Only the first dot splits, so later dots stay in the short id; a key without a dot comes
    // back whole.
    EXPECT_EQ(module_short_id("sample.extra.more"), "extra.more");
    EXPECT_EQ(module_short_id("plain"), "plain");
}

}  // namespace
}  // namespace overlay::testing
