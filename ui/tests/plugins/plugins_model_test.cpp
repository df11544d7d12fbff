// The Plugins tab's model: keys, status, search, filters, pending changes and the edit
// builders, on views built in code. This program links the model alone, without a UI library.
#include "ui/plugins_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevn::ui {
namespace {

// Exercises the model's free functions on views assembled in memory, with no drawing and no host.
// The row helpers set the planned state (`next`, `value`) and the running state (`now`,
// `value_now`) alike, so a fresh row has nothing pending until a test moves one side. Keys,
// status, search and counts are read straight from the view, while the builders return lists of
// edits that are compared whole, order included. Nothing here applies those edits, so a view stays
// as the test left it. No state is shared between tests, so each can run alone.
PluginRow plugin(std::string id, bool on = true) {
    PluginRow row;
    row.id = id;
    row.name = "Name of " + id;
    row.next.on = on;
    row.now.on = on;
    row.loads = on;
    row.state = on ? RowState::loads : RowState::off;
    return row;
}

// A value other than the default makes a setting changed, not pending: `setting("x", "2", "1")`
// already runs with "2". A test that wants it pending has to set `value_now` apart from `value`.
SettingRow setting(std::string key, std::string value = "1", std::string default_value = "1") {
    SettingRow row;
    row.key = key;
    row.label = "Label " + key;
    row.default_value = default_value;
    row.value = value;
    row.value_now = value;
    return row;
}

// The default is on whatever `on` says, so `module("m", false)` stands away from its default and a
// reset has to switch it back on. It is still not pending, because `next` and `now` agree.
ModuleRow module(std::string id, bool on = true, std::string group = {}) {
    ModuleRow row;
    row.id = id;
    row.name = "Module " + id;
    row.group = group;
    row.on_by_default = true;
    row.next.on = on;
    row.now.on = on;
    return row;
}

// Scope 0 is the on switch, 1 the ironman opt-in and 2 the multiplayer opt-in. An empty module
// means the switch belongs to the plugin itself.
Edit switch_edit(std::string plugin, std::string module, int scope, bool on) {
    return make_switch_edit(std::move(plugin), std::move(module), scope, on);
}

TEST(PluginsModel, RepeatedIdsHaveTheirOwnKeys) {
    PluginsView view;
    view.rows = {plugin("a"), plugin("b"), plugin("a"), plugin("a")};
    view.rows[1].settings = {setting("x", "2", "1")};
    // The plan holds "2" while "1" is in force. This difference, not the one from the default, is
    // what makes the setting pending.
    view.rows[1].settings[0].value_now = "1";
    view.rows[2].approved_next = true;  // an approval that waits, on the second "a"
    view.rows[2].next.on = false;       // a switch of a later row: not counted, not undone
    // Value and running value are both "5", so this setting is changed from its default but adds
    // nothing to the pending count.
    view.rows[2].settings = {setting("y", "5", "1")};

    EXPECT_EQ(row_key(view, 0), "a");
    EXPECT_EQ(row_key(view, 1), "b");
    // The first row of an id keeps the bare id as its key. The second and third "a" get "|2" and
    // "|3", so a selection can tell them apart.
    EXPECT_EQ(row_key(view, 2), "a|2");
    EXPECT_EQ(row_key(view, 3), "a|3");
    // `find_row` is the inverse of `row_key`: each key made above leads back to its own index. A
    // number past the last repeat, or an unknown id, gives `npos`.
    EXPECT_EQ(find_row(view, "a|2"), 2u);
    EXPECT_EQ(find_row(view, "a|3"), 3u);
    EXPECT_EQ(find_row(view, "a"), 0u);
    EXPECT_EQ(find_row(view, "a|4"), npos);
    EXPECT_EQ(find_row(view, "gone"), npos);
    // A lookup by plain id stops at the first row that has it. Later rows of the same id are
    // reached by their key alone.
    EXPECT_EQ(index_by_id(view, "a"), 0u);
    EXPECT_EQ(row_by_id(view, "a"), &view.rows[0]);
    EXPECT_EQ(row_by_id(view, "c"), nullptr);
    EXPECT_TRUE(first_of_id(view, 0));
    EXPECT_FALSE(first_of_id(view, 2));
    EXPECT_TRUE(is_duplicate(view, 3));
    EXPECT_FALSE(is_duplicate(view, 1));
    // An index past the end of the four rows is answered with false instead of being read.
    EXPECT_FALSE(is_duplicate(view, 9));

    // b's pending setting, and only the approval of the second a.
    EXPECT_EQ(total_pending(view), 2u);
    // Two changes are pending but one edit comes back, because an approval has no edit that undoes
    // it.
    const std::vector<Edit> undo = undo_edits(view);
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo[0].plugin, "b");
    // Undoing returns to the value in force, and `previous` carries the planned value that the
    // edit replaces: from "2" back to "1".
    EXPECT_EQ(undo[0].value, "1");
    EXPECT_EQ(undo[0].previous, "2");
}

TEST(PluginsModel, NamesOfFallBackToTheId) {
    PluginsView view;
    view.rows = {plugin("a"), plugin("a")};
    view.rows[1].name = "Second";
    // Names come from the first row of an id, so "Second" does not appear. An id without a row
    // stands for itself, and an id given twice is written twice.
    EXPECT_EQ(names_of(view, {"a", "zz", "a"}, ", "), "Name of a, zz, Name of a");
}

TEST(PluginsModel, StatusMatrix) {
    // One row of the matrix: the inputs that decide a status, then the expected result. `what` is
    // printed when a case fails.
    struct Case {
        const char* what;
        // 0 is the manager, outside a game; 1 is a normal game, 2 ironman and 3 multiplayer.
        std::int32_t game;
        std::int32_t state;
        std::string update_version;
        bool changes_game;
        bool has_modules;
        Switches now;
        bool loaded_here;
        bool failed_here;
        // 0 is shown for a plugin that runs, 1 for one that is off or kept out, 2 for a warning
        // and 3 for an error.
        std::int32_t icon;
        // The number picks the text of the row's summary, from 0 for on to 9 for kept out of
        // multiplayer. It is finer than the icon: needs (2), needs missing (3), waiting (6) and an
        // update (7) share icon 2.
        std::int32_t label;
        // Kept apart from the label, since one label can hide another fact: a plugin with a
        // waiting update that is also kept out shows the update, yet does not run here.
        bool runs_here;
    };
    // The order is on, ironman, multiplayer.
    const Switches on{true, false, false};
    const Switches on_ironman{true, true, false};
    // The cases fix the precedence. A failure in the game wins over the load state and over an
    // update, and an update wins over being kept out. Keeping out takes an ironman or multiplayer
    // game, a plugin that changes the game, no modules and no opt-in for that kind of game, so an
    // ironman opt-in does not help in multiplayer.
    const std::vector<Case> cases = {
        {"manager, loads", 0, RowState::loads, "", true, false, on, false, false, 0, 0, true},
        {"manager ignores failures here", 0, RowState::loads, "", false, false, on, false, true, 0,
         0, true},
        {"kept out of ironman", 2, RowState::loads, "", true, false, on, true, false, 1, 8, false},
        {"kept out of multiplayer", 3, RowState::loads, "", true, false, on_ironman, true, false, 1,
         9, false},
        {"opted in for ironman", 2, RowState::loads, "", true, false, on_ironman, true, false, 0, 0,
         true},
        {"a plugin with modules is never kept out", 2, RowState::loads, "", true, true, on, true,
         false, 0, 0, true},
        {"no gameplay, not kept", 3, RowState::loads, "", false, false, on, true, false, 0, 0,
         true},
        {"normal game", 1, RowState::loads, "", true, false, on, true, false, 0, 0, true},
        {"update waits", 0, RowState::loads, "2.0.0", false, false, on, false, false, 2, 7, true},
        {"update beats kept", 2, RowState::loads, "2.0.0", true, false, on, true, false, 2, 7,
         false},
        {"off", 0, RowState::off, "", false, false, on, false, false, 1, 1, false},
        {"needs", 0, RowState::needs, "", false, false, on, false, false, 2, 2, false},
        {"needs missing", 0, RowState::needs_missing, "", false, false, on, false, false, 2, 3,
         false},
        {"cannot load", 0, RowState::cannot_load, "", false, false, on, false, false, 3, 4, false},
        {"waits for approval", 0, RowState::waits_for_approval, "", false, false, on, false, false,
         2, 6, false},
        {"failed in the game, whatever the state", 1, RowState::off, "", false, false, on, false,
         true, 3, 5, false},
        {"failed beats an update", 1, RowState::loads, "2.0.0", false, false, on, false, true, 3, 5,
         false},
    };
    for (const Case& c : cases) {
        PluginsView view;
        view.game = c.game;
        PluginRow row = plugin("p");
        // `loads` has to agree with `state`, or the row would describe a plugin that cannot exist.
        row.loads = c.state == RowState::loads;
        row.state = c.state;
        row.update_version = c.update_version;
        row.changes_game = c.changes_game;
        // One module is enough: being kept out is then decided for each module, not for the plugin
        // as a whole.
        if (c.has_modules) row.modules = {module("m")};
        // Only `now` receives the opt-ins; `next` keeps none. The case opted in for ironman runs
        // all the same, so the status must follow what the game started with, not the plan.
        row.now = c.now;
        row.loaded_here = c.loaded_here;
        row.failed_here = c.failed_here;
        view.rows = {row};
        const RowStatus status = row_status(view, view.rows[0]);
        EXPECT_EQ(status.icon, c.icon) << c.what;
        EXPECT_EQ(status.summary.label, c.label) << c.what;
        EXPECT_EQ(status.runs_here, c.runs_here) << c.what;
        // Attention starts at the warning icon. Off and kept out, both icon 1, are normal states
        // and do not ask for it.
        EXPECT_EQ(status.needs_attention, c.icon >= 2) << c.what;
    }
}

TEST(PluginsModel, StatusArgumentsAndCounts) {
    PluginsView view;
    // "c" appears twice, on and off, so that the list of dependants has a row to pass over.
    view.rows = {plugin("a"), plugin("b"), plugin("c"), plugin("c", false)};
    view.rows[0].state = RowState::needs;
    view.rows[0].needed = "b";
    view.rows[1].state = RowState::needs_missing;
    view.rows[1].needed = "gone";
    // The same need listed twice must not name "b" twice in the answer for "a".
    view.rows[1].needs = {"a", "a"};
    view.rows[2].needs = {"a"};
    view.rows[3].needs = {"a"};  // off: does not count as needing
    view.rows[0].modules = {module("m1", true), module("m2", false)};
    view.rows[0].settings = {setting("s1", "2", "1"), setting("s2")};

    const RowStatus a = row_status(view, view.rows[0]);
    // The needed plugin is shown by its name when it has a row and by its bare id when it has
    // none, as with "gone" and "nobody" below.
    EXPECT_EQ(a.summary.argument, "Name of b");
    // Dependants are ids in row order, each once. "b" counts although it does not load itself,
    // because it is switched on.
    EXPECT_EQ(a.needed_by, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(a.summary.modules, 2u);
    EXPECT_EQ(a.summary.modules_on, 1u);
    EXPECT_EQ(a.summary.settings, 2u);
    // Of the two settings `s1` has "2" against a default of "1", while `s2` still has its default.
    EXPECT_EQ(a.summary.changed, 1u);
    EXPECT_EQ(a.changed_settings, 1u);
    EXPECT_EQ(row_status(view, view.rows[1]).summary.argument, "gone");

    // The state still says the need is installed, but no row has this id, so the text falls back
    // to the id.
    view.rows[0].needed = "nobody";
    EXPECT_EQ(row_status(view, view.rows[0]).summary.argument, "nobody");
}

// The search tries the plugin's name and id first, then its modules, then its settings. The best
// level gives the kind, from 1 to 3, and 0 means nothing matched.
TEST(PluginsModel, Search) {
    PluginRow row = plugin("map-tools");
    row.name = "Map Tools";
    row.modules = {module("borders"), module("rivers")};
    row.modules[0].name = "Borders and coasts";
    row.modules[1].name = "Rivers and coasts";
    row.settings = {setting("speed"), setting("colour"), setting("size")};
    row.settings[0].label = "Scroll speed";
    row.settings[1].label = "Coast colour";
    // The word stands in the description alone, and in capitals, so "coast" finds it only if
    // descriptions are searched and both sides are folded.
    row.settings[2].description = "How large the COASTS are";
    row.settings[2].label = "Size";

    struct Case {
        const char* text;
        std::int32_t kind;
        std::string hit_text;
        std::vector<std::string> modules;
        std::vector<std::string> settings;
    };
    // "coast" traces the middle level: two module names match, so the kind is 2 and the text is
    // the first of them, but the matching settings are collected too, "colour" by its label and
    // "size" by its description. An empty search matches every row as kind 1.
    const std::vector<Case> cases = {
        {"", 1, "", {}, {}},
        {"MAP", 1, "", {}, {}},
        {"tools", 1, "", {}, {}},
        {"-tool", 1, "", {}, {}},  // the id
        {"coast", 2, "Borders and coasts", {"borders", "rivers"}, {"colour", "size"}},
        {"SCROLL", 3, "Scroll speed", {}, {}},
        {"nothing", 0, "", {}, {}},
    };
    for (const Case& c : cases) {
        const SearchHit hit = search_hit(row, c.text);
        EXPECT_EQ(hit.kind, c.kind) << c.text;
        EXPECT_EQ(hit.text, c.hit_text) << c.text;
        EXPECT_EQ(hit.modules, c.modules) << c.text;
        // The table leaves the settings of a kind 3 hit empty, so that list has its own check
        // after the loop.
        if (c.kind != 3) {
            EXPECT_EQ(hit.settings, c.settings) << c.text;
        }
    }
    EXPECT_EQ(search_hit(row, "SCROLL").settings, std::vector<std::string>{"speed"});

    // A name hit beats a setting hit: nothing else is collected.
    row.settings[0].label = "Map scroll";
    const SearchHit name_hit = search_hit(row, "map");
    EXPECT_EQ(name_hit.kind, 1);
    EXPECT_TRUE(name_hit.modules.empty());
    EXPECT_TRUE(name_hit.settings.empty());

    // Only ASCII letters fold: an accented capital does not find its small form.
    PluginRow accented = plugin("x");
    accented.name = "\xC3\xA9t\xC3\xA9";                           // "été"
    EXPECT_EQ(search_hit(accented, "\xC3\x89T\xC3\x89").kind, 0);  // "ÉTÉ"
    // The "é" matches byte for byte and only the T has to fold.
    EXPECT_EQ(search_hit(accented, "\xC3\xA9T").kind, 1);          // "éT"
}

// Each row stands for other filters: "a" has a changed setting, "b" cannot load, "c" is off and
// "d" is only planned to be off. The first three change the game.
TEST(PluginsModel, FiltersCombine) {
    PluginsView view;
    view.rows = {plugin("a"), plugin("b"), plugin("c", false), plugin("d")};
    view.rows[0].changes_game = true;
    view.rows[0].settings = {setting("s", "2", "1")};
    view.rows[1].changes_game = true;
    view.rows[1].state = RowState::cannot_load;
    view.rows[2].changes_game = true;
    view.rows[3].next.on = false;  // pending, still loads as planned

    // No bits means no restriction, so all four rows count.
    EXPECT_EQ(count_matching_filter(view, 0), 4u);
    EXPECT_EQ(count_matching_filter(view, Filter::needs_attention), 1u);
    EXPECT_EQ(count_matching_filter(view, Filter::changes_game), 3u);
    EXPECT_EQ(count_matching_filter(view, Filter::changed_settings), 1u);
    EXPECT_EQ(count_matching_filter(view, Filter::waits_next_start), 1u);
    // The off filter goes by the row's state. "d" is planned off but its state still says that it
    // loads, so only "c" counts.
    EXPECT_EQ(count_matching_filter(view, Filter::off), 1u);
    // A bit that belongs to no filter matches no row, rather than being ignored.
    EXPECT_EQ(count_matching_filter(view, 32), 0u);

    // Joining the ids of the matching rows shows in one string which rows passed and in what
    // order.
    const auto matching = [&](std::string_view text, std::uint32_t bits) {
        std::string ids;
        for (const PluginRow& row : view.rows) {
            if (row_matches(view, row, text, bits)) ids += row.id;
        }
        return ids;
    };
    EXPECT_EQ(matching("", 0), "abcd");
    EXPECT_EQ(matching("", Filter::changes_game), "abc");
    // Bits narrow the result: a row needs all of them. Three rows change the game and one of these
    // has a changed setting, which leaves "a".
    EXPECT_EQ(matching("", Filter::changes_game | Filter::changed_settings), "a");
    EXPECT_EQ(matching("", Filter::changes_game | Filter::off), "c");
    EXPECT_EQ(matching("of B", Filter::changes_game), "b");
    // The text and the filters must both match. "of B" finds "b", which is not off, so nothing is
    // left.
    EXPECT_EQ(matching("of B", Filter::off), "");
    EXPECT_EQ(matching("zzz", 0), "");
}

TEST(PluginsModel, GroupCountsAndWaiting) {
    PluginsView view;
    view.rows = {plugin("a"), plugin("b"), plugin("c"), plugin("d")};
    // "a" keeps the group a new row starts with, so it is the one row counted under
    // `RowGroup::yours` below.
    view.rows[1].group = view.rows[2].group = view.rows[3].group = RowGroup::from_mods;
    view.rows[1].state = RowState::waits_for_approval;
    view.rows[2].update_version = "2.0.0";
    view.rows[3].state = RowState::cannot_load;
    const GroupCounts mods = group_counts(view, RowGroup::from_mods);
    EXPECT_EQ(mods.rows, 3u);
    // The approval and the update are warnings and also the two that wait; `cannot_load` is an
    // error and waits for nothing.
    EXPECT_EQ(mods.warnings, 2u);
    EXPECT_EQ(mods.errors, 1u);
    EXPECT_EQ(mods.waiting, 2u);
    EXPECT_EQ(group_counts(view, RowGroup::yours).rows, 1u);
    EXPECT_EQ(group_counts(view, RowGroup::standard).rows, 0u);
    EXPECT_EQ(count_waiting(view), 2u);
}

TEST(PluginsModel, PendingCountsSwitchesSettingsAndApprovals) {
    PluginRow row = plugin("p");
    EXPECT_EQ(pending_count(row), 0u);
    row.next.ironman = true;
    row.next.multiplayer = true;
    row.modules = {module("m")};
    row.modules[0].next.on = false;
    row.settings = {setting("s", "2"), setting("t", "3")};
    row.settings[0].value_now = "1";
    row.settings[1].value_now = "1";
    row.settings[1].locked = true;  // counted, never undone
    row.approved_next = true;
    // The six are the two opt-ins, the module's switch, the two settings and the approval.
    EXPECT_EQ(pending_count(row), 6u);

    const std::vector<Edit> undo = undo_row_edits(row);
    // Undo leaves out the approval and the locked setting, so six pending changes give four edits.
    // They come in a fixed order: the plugin's switches, the modules' switches, then the settings.
    const std::vector<Edit> expected = {
        switch_edit("p", "", 1, false), switch_edit("p", "", 2, false),
        switch_edit("p", "m", 0, true), make_setting_edit(row, row.settings[0], "1")};
    EXPECT_EQ(undo, expected);
    EXPECT_EQ(undo[3].previous, "2");
}

// The builders compare with `next` and return an edit only for a switch that would really change,
// so a repeated click sends nothing.
TEST(PluginsModel, SwitchBuilders) {
    PluginRow row = plugin("p");
    row.modules = {module("m", false)};
    row.modules[0].next.multiplayer = true;

    EXPECT_TRUE(toggle_edits(row, "", 0, true).empty());
    EXPECT_EQ(toggle_edits(row, "", 0, false), std::vector<Edit>{switch_edit("p", "", 0, false)});
    // An opt-in can be edited while its module is off, since the three switches are independent.
    EXPECT_EQ(toggle_edits(row, "m", 1, true), std::vector<Edit>{switch_edit("p", "m", 1, true)});
    EXPECT_TRUE(toggle_edits(row, "m", 2, true).empty());
    // An unknown module and a scope above 2 both give an empty list instead of an edit with no
    // target.
    EXPECT_TRUE(toggle_edits(row, "nope", 0, true).empty());
    EXPECT_TRUE(toggle_edits(row, "", 3, true).empty());

    struct Case {
        const char* what;
        std::string module;
        Switches current;
        std::int32_t choice;
        std::vector<Edit> edits;
    };
    // Each choice stands for a full set of three switches and the edits are the difference. From
    // {off, ironman, multiplayer} to normal, all three differ: on is set and both opt-ins are
    // cleared. Choosing off touches the on switch alone, so the opt-ins are there again when it is
    // switched back on.
    const std::vector<Case> cases = {
        {"off when off: nothing", "", {false, false, false}, WhereItRuns::off, {}},
        {"off keeps the opt-ins",
         "",
         {true, true, true},
         WhereItRuns::off,
         {switch_edit("p", "", 0, false)}},
        {"everywhere from on",
         "",
         {true, false, false},
         WhereItRuns::everywhere,
         {switch_edit("p", "", 1, true), switch_edit("p", "", 2, true)}},
        {"normal clears the opt-ins",
         "",
         {false, true, true},
         WhereItRuns::normal,
         {switch_edit("p", "", 0, true), switch_edit("p", "", 1, false),
          switch_edit("p", "", 2, false)}},
        {"ironman only",
         "",
         {true, false, true},
         WhereItRuns::ironman,
         {switch_edit("p", "", 1, true), switch_edit("p", "", 2, false)}},
        {"a module", "m", {}, WhereItRuns::multiplayer, {switch_edit("p", "m", 0, true)}},
        {"an unknown module", "nope", {}, WhereItRuns::everywhere, {}},
    };
    for (const Case& c : cases) {
        PluginRow r = row;
        // `current` applies to the plugin's own switches. The module cases start from "m" as built
        // above: off, with its multiplayer opt-in set, so choosing multiplayer needs one edit.
        if (c.module.empty()) r.next = c.current;
        EXPECT_EQ(where_it_runs_edits(r, c.module, c.choice), c.edits) << c.what;
    }
}

TEST(PluginsModel, ResetBuilders) {
    PluginRow row = plugin("p");
    row.next = {true, true, false};
    // "m" is off against a default of on, and "n" is on against a default of off, so a reset has
    // to move them in opposite directions.
    row.modules = {module("m", false), module("n", true)};
    row.modules[1].on_by_default = false;
    row.modules[1].next.ironman = true;
    row.settings = {setting("a", "2", "1"), setting("b", "x", "y"), setting("c"),
                    setting("d", "5", "1")};
    row.settings[1].module = "m";
    row.settings[3].locked = true;
    row.settings[3].module = "m";

    EXPECT_EQ(reset_setting_edits(row, "a"),
              std::vector<Edit>{make_setting_edit(row, row.settings[0], "1")});
    EXPECT_TRUE(reset_setting_edits(row, "c").empty());
    EXPECT_TRUE(reset_setting_edits(row, "zz").empty());
    // "b" and "d" both belong to "m" and are both changed, but "d" is locked and a reset skips it.
    EXPECT_EQ(reset_module_settings_edits(row, "m"),
              std::vector<Edit>{make_setting_edit(row, row.settings[1], "y")});

    // Settings come first, then the modules' switches, then the plugin's opt-ins. "n" takes two
    // edits, as its ironman opt-in is cleared besides its on switch. The plugin stays on.
    const std::vector<Edit> expected = {
        make_setting_edit(row, row.settings[0], "1"),
        make_setting_edit(row, row.settings[1], "y"),
        switch_edit("p", "m", 0, true),
        switch_edit("p", "n", 0, false),
        switch_edit("p", "n", 1, false),
        switch_edit("p", "", 1, false),
    };
    EXPECT_EQ(reset_plugin_edits(row), expected);

    // Never the plugin's own switch, either way.
    for (const bool on : {false, true}) {
        PluginRow r = plugin("q", on);
        for (const Edit& edit : reset_plugin_edits(r)) EXPECT_NE(edit.scope, 0) << on;
    }
}

TEST(PluginsModel, TurnOnPlans) {
    PluginsView view;
    view.rows = {plugin("first", false), plugin("second", false), plugin("on")};
    view.rows[0].needs = {"second", "on"};
    view.rows[1].needs = {"third"};
    view.rows[2].needs = {"third"};

    TurnOnPlan plan = plan_turn_on(view, "first");
    // Each entry pairs an id with the id that needs it, empty for the plugin asked for. Needs come
    // before the plugin that needs them, and "on" is left out because it is on already.
    EXPECT_EQ(plan.turn_on, (std::vector<std::pair<std::string, std::string>>{{"second", "first"},
                                                                              {"first", ""}}));
    EXPECT_EQ(plan.missing, std::vector<std::string>{"third"});  // needed twice, listed once
    // The edits keep the order of the plan, so a plugin is switched on after those it needs.
    EXPECT_EQ(turn_on_edits(view, plan), (std::vector<Edit>{switch_edit("second", "", 0, true),
                                                            switch_edit("first", "", 0, true)}));

    EXPECT_TRUE(plan_turn_on(view, "nobody").turn_on.empty());
    PluginsView all_on;
    all_on.rows = {plugin("x"), plugin("y")};
    all_on.rows[0].needs = {"y"};
    // When the plugin and its needs are all on, there is nothing to turn on and nothing missing.
    EXPECT_TRUE(plan_turn_on(all_on, "x").turn_on.empty());
    EXPECT_TRUE(plan_turn_on(all_on, "x").missing.empty());

    // A cycle stops at the repeated id.
    PluginsView cycle;
    cycle.rows = {plugin("a", false), plugin("b", false), plugin("c", false)};
    cycle.rows[0].needs = {"b"};
    cycle.rows[1].needs = {"c"};
    cycle.rows[2].needs = {"a"};
    EXPECT_EQ(plan_turn_on(cycle, "a").turn_on, (std::vector<std::pair<std::string, std::string>>{
                                                    {"c", "b"}, {"b", "a"}, {"a", ""}}));

    // Ids without a row give no edit.
    TurnOnPlan by_hand;
    // A plan written by hand can hold ids the view does not know. "gone" is passed over and "a"
    // still gets its edit.
    by_hand.turn_on = {{"gone", ""}, {"a", ""}};
    EXPECT_EQ(turn_on_edits(cycle, by_hand), std::vector<Edit>{switch_edit("a", "", 0, true)});

    // A long chain of plugins is walked without deep recursion.
    PluginsView chain;
    for (int i = 0; i < 5000; ++i) {
        chain.rows.push_back(plugin("p" + std::to_string(i), false));
        // Each plugin needs the next one, so p0 leads through all the others down to p4999, which
        // must be turned on first.
        if (i > 0) chain.rows[i - 1].needs = {"p" + std::to_string(i)};
    }
    const TurnOnPlan long_plan = plan_turn_on(chain, "p0");
    ASSERT_EQ(long_plan.turn_on.size(), 5000u);
    EXPECT_EQ(long_plan.turn_on.front().first, "p4999");
    EXPECT_EQ(long_plan.turn_on.back().first, "p0");
}

TEST(PluginsModel, SectionsAndSettingLists) {
    // The result is a list of indexes. Entries without a section lead, then sections follow in the
    // order they first appear, each keeping its entries in their order: A holds 1 and 4, B holds
    // 3.
    EXPECT_EQ(section_order({"", "A", "", "B", "A"}), (std::vector<std::size_t>{0, 2, 1, 4, 3}));
    EXPECT_TRUE(section_order({}).empty());

    PluginRow row = plugin("p");
    row.settings = {setting("a"), setting("b"), setting("c"), setting("d"), setting("e")};
    row.settings[0].section = "S";
    row.settings[1].advanced = true;
    row.settings[2].module = "m";
    row.settings[4].section = "S";
    row.settings[3].advanced = true;
    row.settings[3].section = "T";
    const SettingLists own = split_settings(row, "");
    // An empty module asks for the plugin's own settings, so "c", which belongs to "m", is in
    // neither list.
    EXPECT_EQ(own.ordinary, (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(own.advanced, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(split_settings(row, "m").ordinary, std::vector<std::size_t>{2});
    // Index 1 has no section and moves to the front, though it was given second. 4 and 0 share
    // section S and keep the order they were given in, not that of their indexes.
    EXPECT_EQ(group_by_section(row, {4, 1, 0}), (std::vector<std::size_t>{1, 4, 0}));
}

TEST(PluginsModel, ModuleGroupsAndGameStates) {
    PluginRow row = plugin("p");
    row.modules = {module("w", true, "A"), module("x", false), module("y", true, "A"),
                   module("z", true, "B")};
    const std::vector<ModuleGroup> groups = module_groups(row);
    // The modules without a group come first, although the first module listed has one. The named
    // groups follow in the order they appear.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "");
    EXPECT_EQ(groups[0].modules, std::vector<std::size_t>{1});
    EXPECT_EQ(groups[0].on, 0u);
    EXPECT_EQ(groups[1].name, "A");
    EXPECT_EQ(groups[1].modules, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(groups[1].on, 2u);
    EXPECT_EQ(groups[2].name, "B");

    PluginsView view;
    view.game = GameKind::ironman;
    row.changes_game = true;
    row.loaded_here = true;
    row.modules[0].changes_game = true;
    row.modules[2].changes_game = true;
    row.modules[2].now.ironman = true;
    view.rows = {row};
    // A reference into the view, so it also sees the changes made to that row further down.
    const PluginRow& r = view.rows[0];
    EXPECT_EQ(module_in_game(view, r, r.modules[0]), ModuleGameState::kept_out_ironman);
    EXPECT_EQ(module_in_game(view, r, r.modules[1]), ModuleGameState::off_here);
    EXPECT_EQ(module_in_game(view, r, r.modules[2]), ModuleGameState::runs);
    // "z" does not change the game, so it runs in ironman without an opt-in.
    EXPECT_EQ(module_in_game(view, r, r.modules[3]), ModuleGameState::runs);
    view.game = GameKind::multiplayer;
    // The opt-in of "y" is for ironman alone and does not carry over to multiplayer.
    EXPECT_EQ(module_in_game(view, r, r.modules[2]), ModuleGameState::kept_out_multiplayer);
    view.rows[0].loaded_here = false;
    // A plugin that is not loaded decides for all its modules, even for "z", which ran a moment
    // ago.
    EXPECT_EQ(module_in_game(view, view.rows[0], r.modules[3]), ModuleGameState::off_with_plugin);
}

TEST(PluginsModel, WhereItRunsAndOptIns) {
    // Off wins over the opt-ins, which may still be set.
    EXPECT_EQ(where_it_runs({false, true, true}), WhereItRuns::off);
    EXPECT_EQ(where_it_runs({true, false, false}), WhereItRuns::normal);
    EXPECT_EQ(where_it_runs({true, true, false}), WhereItRuns::ironman);
    EXPECT_EQ(where_it_runs({true, false, true}), WhereItRuns::multiplayer);
    EXPECT_EQ(where_it_runs({true, true, true}), WhereItRuns::everywhere);
    for (int choice = 0; choice <= 4; ++choice) {
        EXPECT_TRUE(allowed_in(true, true, choice)) << choice;
        // Choices 0 and 1, off and normal, need no permission from the author. Everywhere, the
        // last choice, needs both, so it is refused as soon as one is missing.
        EXPECT_EQ(allowed_in(false, false, choice), choice <= 1) << choice;
        EXPECT_EQ(allowed_in(true, false, choice), choice != 3 && choice != 4) << choice;
    }

    ModuleRow m = module("m", false);
    m.changes_game = true;
    m.next.ironman = true;
    m.next.multiplayer = true;
    m.allows_ironman = true;
    GameFlags kept = kept_opt_ins(m);
    EXPECT_TRUE(kept.ironman);
    EXPECT_FALSE(kept.multiplayer);  // the author does not allow it
    // The kept opt-ins are about a module that is off. Once it is planned on, none are reported,
    // though the switches are still set.
    m.next.on = true;
    kept = kept_opt_ins(m);
    EXPECT_FALSE(kept.ironman);

    PluginRow row = plugin("p");
    row.settings = {setting("a", "2"), setting("b", "2"), setting("c")};
    row.settings[1].module = "m";
    row.settings[2].module = "m";
    // "b" and "c" belong to "m" but "c" has its default value, which leaves one. The empty module
    // counts "a".
    EXPECT_EQ(changed_in_module(row, "m"), 1u);
    EXPECT_EQ(changed_in_module(row, ""), 1u);
}

TEST(PluginsModel, HttpsLinks) {
    struct Case {
        const char* text;
        bool kept;
    };
    const Case cases[] = {
        {"https://example.org/plugin", true},
        {"https://example.org", true},
        {"https://a", true},
        {"https://", false},
        {"https:///path", false},
        {"https://?q", false},
        {"http://example.org", false},
        {"HTTPS://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\"x", false},
        {"https://example.org/^x", false},
        {"https://example.org/`calc`", false},
        {"https://example.org/<x>", false},
        {"https://example.org/a|b", false},
        {"https://example.org/{x}", false},
        {"https://example.org\\x", false},
        {"https://example.org/\xC3\xA9", false},
        {"https://example.org/\t", false},
        {" https://example.org", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The link comes back unchanged or as an empty string; it is never repaired or shortened.
        EXPECT_EQ(https_link(c.text), c.kept ? std::string(c.text) : std::string()) << c.text;
    }
}

TEST(PluginsModel, SmallTextHelpers) {
    std::string text;
    append_part(text, "a");
    append_part(text, "b");
    // The middle dot stands between two parts, so the first part added to an empty text gets none.
    EXPECT_EQ(text, "a \xC2\xB7 b");
    // A note of 30 beside 60 fits into 100 and keeps its width. One of 50 would need 110, and 0
    // tells the caller that it does not fit.
    EXPECT_EQ(note_width_if_fits(100, 30, 60), 30);
    EXPECT_EQ(note_width_if_fits(100, 50, 60), 0);
    EXPECT_EQ(note_width_if_fits(100, 0, 10), 0);
}

TEST(PluginsModel, ApplyEachReportsTheFirstRefusalInBothModes) {
    const std::vector<Edit> edits = {make_switch_edit("a", {}, 0, true),
                                     make_switch_edit("b", {}, 0, true),
                                     make_switch_edit("c", {}, 0, true)};
    for (const OnRefusal mode : {OnRefusal::apply_rest, OnRefusal::stop_at_first}) {
        std::vector<std::string> sent;
        // An empty answer means the edit was accepted. Here "b" and "c" are both refused, so the
        // two modes can be told apart by what was sent.
        const std::string refusal = apply_each(edits, mode, [&](const Edit& edit) {
            sent.push_back(edit.plugin);
            return edit.plugin == "a" ? std::string() : "refused " + edit.plugin;
        });
        // With `apply_rest` the refusal of "c" comes later and must not replace that of "b".
        EXPECT_EQ(refusal, "refused b");
        const std::vector<std::string> expected = mode == OnRefusal::apply_rest
                                                      ? std::vector<std::string>{"a", "b", "c"}
                                                      : std::vector<std::string>{"a", "b"};
        EXPECT_EQ(sent, expected);
    }
    // With no refusal the result is empty, the same sign of success that the callback uses.
    EXPECT_EQ(apply_each(edits, OnRefusal::stop_at_first, [](const Edit&) { return ""; }), "");
}

}  // namespace
}  // namespace trevn::ui
