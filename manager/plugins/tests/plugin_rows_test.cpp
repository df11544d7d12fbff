// The manager's Plugins-tab rows from a diagnosis made with the core's own inventory, choices
// and plan over a game folder on disk, with mod plugins set by hand.
#include "manager/plugins/plugin_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/image/game_image.h"
#include "core/plan/inventory.h"
#include "core/plan/player_choices.h"
#include "core/tests/temp_folder.h"
#include "manager/cli/plugin_file_checks.h"
#include "manager/cli/tests/check_fixtures.h"

namespace trevn::manager {
namespace {

using test::TempFolder;

// The extra text lands after the top-level keys, and in TOML a key after a table header belongs to
// that table. So extra must give its own top-level keys first and its [[...]] tables last, as
// kAlphaExtra does.
std::string manifest_text(const std::string& id, const std::string& extra = {}) {
    return "id = \"" + id + "\"\nname = \"Plugin " + id +
           "\"\nversion = \"1.2.0\"\napi = 2\nentry = \"plugin.dll\"\naffects_gameplay = false\n" +
           extra;
}

// beta is a required dependency, gamma an optional one that no test installs. The gameplay flag
// sits on the borders module alone, since manifest_text sets the plugin's own flag to false; that
// is how the tests tell a plugin that changes the game itself from one that does so through a
// module.
constexpr const char* kAlphaExtra = R"(description = "Does alpha things"
allow_ironman = "opt-in"
settings = "settings.toml"

[[dependencies]]
id = "beta"

[[dependencies]]
id = "gamma"
optional = true

[[modules]]
id = "borders"
name = "Borders"
group = "Map"
affects_gameplay = true
allow_ironman = "opt-in"

[[modules]]
id = "quiet"
name = "Quiet"
affects_gameplay = false
default = false
)";

// The tests address these settings by position, in the order written here: 0 speed, 1 mode, 2
// show. Adding or moving a table shifts those indexes. Only mode belongs to a module, so it alone
// takes its gameplay flag from borders.
constexpr const char* kAlphaSettings = R"([setting.speed]
type = "int"
default = 3
label = "Speed"
group = "Motion"

[setting.mode]
type = "enum"
default = "a"
values = [{ name = "a" }, { name = "b", label = "Bee" }]
module = "borders"
advanced = true
label = "Mode"

[setting.show]
type = "bool"
default = true
label = "Show"
)";

// (folder, English) -> the English in brackets, with the folder's last part for checking.
std::string translate(const std::filesystem::path& folder, const std::string& english) {
    // A text that skipped translation shows up without brackets, and one looked up for the wrong
    // folder shows a different prefix: "Speed" of alpha must come out as "[alpha:Speed]".
    return "[" + utf8_from_wide(folder.filename().wstring()) + ":" + english + "]";
}

// The fixture has the same name as the struct that build_plugin_rows returns. Inside a TEST_F body
// the plain name means the fixture, so the tests have to write manager::PluginRows for the result.
class PluginRows : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so a test may overwrite or add files
    // here without touching the others.
    TempFolder game;

    void SetUp() override {
        game.write(L"eu4.exe", "MZ");
        // A list entry is a plugin id or "plugin.module". Here alpha stays on with ironman
        // allowed, its borders module is off but allowed in ironman, and quiet is switched on
        // against its default of false.
        game.write(L"trevn/trevn.toml",
                   "disabled_plugins = [\"beta\"]\n"
                   "allow_ironman = [\"alpha\", \"alpha.borders\"]\n"
                   "enabled_modules = [\"alpha.quiet\"]\n"
                   "disabled_modules = [\"alpha.borders\"]\n");
        // DLLs a game can load: a plugin whose DLL no game loads does not load.
        const std::string dll = cli::test::entry_dll();
        game.write(L"trevn/plugins/alpha/plugin.toml", manifest_text("alpha", kAlphaExtra));
        game.write(L"trevn/plugins/alpha/plugin.dll", dll);
        game.write(L"trevn/plugins/alpha/settings.toml", kAlphaSettings);
        // One stored value of each sort: speed overrides its default of 3, mode names an option
        // the schema lacks, and show is missing, so it must come from the default.
        game.write(L"trevn/data/alpha/settings.toml", "speed = 7\nmode = \"zzz\"\n");
        game.write(L"trevn/plugins/beta/plugin.toml", manifest_text("beta"));
        game.write(L"trevn/plugins/beta/plugin.dll", dll);
        game.write(L"trevn/plugins/trevn-game/plugin.toml", manifest_text("trevn-game"));
        game.write(L"trevn/plugins/trevn-game/plugin.dll", dll);
        game.write(L"trevn/plugins/trevn-map/plugin.toml", manifest_text("trevn-map"));
        game.write(L"trevn/plugins/trevn-map/plugin.dll", dll);
        // This is not valid TOML, and the folder has no DLL. It must still produce a row, so it
        // counts towards kFolderRows.
        game.write(L"trevn/plugins/trevn-inspector/plugin.toml", "id = = broken");
    }

    // Takes a snapshot of the folder: inventory first, then the choices read against it, then the
    // plan made from both. Files written after the call are not in the result, so a test writes
    // its plugin folders first. Mod plugins are not part of it; tests add those and their plan
    // entries afterwards.
    Diagnosis diagnose() {
        Diagnosis diagnosis;
        diagnosis.inventory = take_inventory(game / L"trevn", {}, GameImage{});
        diagnosis.choices = load_player_choices(diagnosis.inventory);
        diagnosis.plan = plan_start(diagnosis.inventory, diagnosis.choices, StartConditions{});
        // Runs the file check for each local plugin, the unreadable one included, and files the
        // report under the folder's name, because a broken manifest has no id to offer.
        for (const LocalPlugin& local : diagnosis.inventory.local_plugins) {
            FolderPluginCheck check;
            check.name = utf8_from_wide(local.folder.filename().wstring());
            cli::CheckOptions options;
            options.folder = local.folder;
            options.write_lock = false;
            options.check_translations = false;
            check.report = cli::check_plugin_files(local.entry, options, nullptr);
            diagnosis.folder_plugins.push_back(std::move(check));
        }
        return diagnosis;
    }

    // trevn-inspector is listed although its manifest is broken, which lets a test show that being
    // on this list is not enough to be grouped as standard.
    const std::vector<std::string> standard{"trevn-game", "trevn-map", "trevn-inspector"};
    // The number of plugin folders SetUp writes. Rows from mods come after the folder rows, so
    // this is also the index of the first mod row; a folder added to SetUp must be counted here.
    static constexpr std::size_t kFolderRows = 5;
};

// Throws for an unknown id, which GoogleTest reports as a failure of that test, where following
// the null pointer would end the whole run. The reference points into the view, so the view must
// outlive it.
const ui::PluginRow& row_of(const ui::PluginsView& view, std::string_view id) {
    const ui::PluginRow* row = ui::row_by_id(view, id);
    if (row == nullptr) throw std::runtime_error("no row " + std::string(id));
    return *row;
}

TEST_F(PluginRows, FolderPluginsFromManifestsSettingsAndTheirPlan) {
    const Diagnosis diagnosis = diagnose();
    ASSERT_EQ(diagnosis.folder_plugins.size(), kFolderRows);
    const manager::PluginRows rows = build_plugin_rows(game.path(), diagnosis, standard, translate);
    ASSERT_EQ(rows.view.rows.size(), kFolderRows);
    // Rows and records run in parallel: one index serves both, which is why the index found in the
    // view below is also used on the records. draw_setting_editor depends on the same pairing.
    ASSERT_EQ(rows.records.size(), kFolderRows);
    EXPECT_EQ(rows.view.game, ui::GameKind::none);

    const std::size_t a = ui::index_by_id(rows.view, "alpha");
    const ui::PluginRow& alpha = rows.view.rows[a];
    const PluginRecord& alpha_record = rows.records[a];
    EXPECT_EQ(alpha.name, "[alpha:Plugin alpha]") << alpha.reason;
    EXPECT_EQ(alpha.description, "[alpha:Does alpha things]");
    EXPECT_EQ(alpha.version, "1.2.0");
    EXPECT_EQ(alpha.group, ui::RowGroup::yours);
    EXPECT_TRUE(alpha.changes_game);  // through its module
    EXPECT_TRUE(alpha.allows_ironman);
    EXPECT_FALSE(alpha.allows_multiplayer);
    // The first value is the on switch and the second the ironman one. alpha is in no disabled
    // list and is named in allow_ironman, hence true and true; nothing in trevn.toml sets the
    // third.
    EXPECT_EQ(alpha.next, (ui::Switches{true, true, false}));
    // Without a record of the last start, what is in effect is taken to equal what is chosen.
    // apply_last_start is what makes the two differ.
    EXPECT_EQ(alpha.now, alpha.next);
    // Its own need and the one every gameplay plugin has.
    EXPECT_EQ(alpha.needs, (std::vector<std::string>{"beta", "trevn-game"}));
    // gamma is not among the needs above because it is optional. beta is installed but switched
    // off, which gives the state needs; a plugin that is not installed gives needs_missing.
    EXPECT_EQ(alpha.state, ui::RowState::needs) << alpha.reason;  // beta is off
    EXPECT_EQ(alpha.needed, "beta");
    EXPECT_FALSE(alpha.loads);
    ASSERT_EQ(alpha.modules.size(), 2u);
    EXPECT_EQ(alpha.modules[0].name, "[alpha:Borders]");
    EXPECT_EQ(alpha.modules[0].group, "[alpha:Map]");
    EXPECT_TRUE(alpha.modules[0].allows_ironman);
    // Off through disabled_modules, yet its ironman permission is kept: the switches are read
    // independently of each other.
    EXPECT_EQ(alpha.modules[0].next, (ui::Switches{false, true, false}));
    EXPECT_EQ(alpha.modules[1].name, "[alpha:Quiet]");
    EXPECT_FALSE(alpha.modules[1].on_by_default);
    EXPECT_TRUE(alpha.modules[1].next.on);

    ASSERT_EQ(alpha.settings.size(), 3u);
    EXPECT_EQ(alpha.settings[0].label, "[alpha:Speed]");
    EXPECT_EQ(alpha.settings[0].section, "[alpha:Motion]");
    EXPECT_EQ(alpha.settings[0].default_value, "3");
    EXPECT_EQ(alpha.settings[0].value, "7");
    EXPECT_EQ(alpha.settings[0].value_now, "7");
    EXPECT_EQ(alpha.settings[1].key, "mode");
    EXPECT_EQ(alpha.settings[1].label, "[alpha:Mode]");
    EXPECT_EQ(alpha.settings[1].module, "borders");
    EXPECT_TRUE(alpha.settings[1].advanced);
    EXPECT_TRUE(alpha.settings[1].changes_game);   // its module changes the game
    // The value is held as TOML text, so an enum or string carries its quotes. The same form is
    // expected of the values passed to set_value.
    EXPECT_EQ(alpha.settings[1].value, "\"a\"");   // the unknown option gave way to the default
    EXPECT_FALSE(alpha.settings[2].changes_game);  // the plugin itself does not
    EXPECT_EQ(alpha.settings[2].value, "true");
    EXPECT_EQ(alpha_record.id, "alpha");
    EXPECT_TRUE(alpha_record.schema);
    // One value per declared setting, in schema order, including show, which the values file
    // leaves out. draw_setting_editor draws nothing for a record with fewer values than settings.
    EXPECT_EQ(alpha_record.values.size(), 3u);
    EXPECT_EQ(alpha_record.values[0].integer, 7);
    // The schema lies in the plugin's own folder, the player's values under trevn/data in a folder
    // named after the id.
    EXPECT_EQ(alpha_record.values_path, game / L"trevn/data/alpha/settings.toml");
    // The one problem is mode = "zzz". A missing value such as show is not a problem.
    EXPECT_EQ(alpha_record.value_problems.size(), 1u);
    EXPECT_FALSE(alpha_record.standard);

    const ui::PluginRow& beta = row_of(rows.view, "beta");
    EXPECT_EQ(beta.state, ui::RowState::off);
    EXPECT_FALSE(beta.next.on);
    EXPECT_TRUE(beta.settings.empty());

    const std::size_t m = ui::index_by_id(rows.view, "trevn-map");
    EXPECT_EQ(rows.view.rows[m].group, ui::RowGroup::standard);
    EXPECT_TRUE(rows.records[m].standard);
    EXPECT_EQ(rows.view.rows[m].state, ui::RowState::loads);
    EXPECT_TRUE(rows.view.rows[m].loads);

    // A standard plugin whose manifest cannot be read: its folder's name, group 0, still
    // switchable, and its plan's reason.
    const std::size_t b = ui::index_by_id(rows.view, "trevn-inspector");
    // Stops the test here if the row is missing, because npos as an index would read far outside
    // the vectors.
    ASSERT_NE(b, ui::npos);
    const ui::PluginRow& broken = rows.view.rows[b];
    EXPECT_EQ(broken.name, "trevn-inspector");
    // Although its folder name is in the standard list, the row goes to the player's own group, as
    // no manifest could be read.
    EXPECT_EQ(broken.group, ui::RowGroup::yours);
    EXPECT_FALSE(rows.records[b].standard);
    EXPECT_TRUE(broken.next.on);
    EXPECT_EQ(broken.state, ui::RowState::cannot_load);
    EXPECT_FALSE(broken.reason.empty());
    // An empty module name addresses the plugin itself, as in edit_target. One edit shows that the
    // player can still switch off a plugin that cannot be read.
    EXPECT_EQ(ui::toggle_edits(broken, "", 0, false).size(), 1u);
}

// All six kinds get the same missing id, chain and reason text. This shows that the id and the
// chain are passed on for each of them, while the reason text survives for cannot_load alone.
TEST_F(PluginRows, PlanKindsBecomeRowStates) {
    struct Case {
        PlanKind kind;
        std::int32_t state;
    };
    const Case cases[] = {{PlanKind::loads, ui::RowState::loads},
                          {PlanKind::off, ui::RowState::off},
                          {PlanKind::needs, ui::RowState::needs},
                          {PlanKind::not_installed, ui::RowState::needs_missing},
                          {PlanKind::approval, ui::RowState::waits_for_approval},
                          {PlanKind::cannot_load, ui::RowState::cannot_load}};
    for (const Case& c : cases) {
        PlannedPlugin entry;
        entry.kind = c.kind;
        entry.missing_id = "x";
        entry.missing_chain = {"y"};
        entry.reason_text = "why";
        const PlanInfo info = plan_info(entry);
        EXPECT_EQ(info.state, c.state) << plan_kind_name(c.kind);
        EXPECT_EQ(info.loads, c.kind == PlanKind::loads);
        EXPECT_EQ(info.needed, "x");
        EXPECT_EQ(info.through, std::vector<std::string>{"y"});
        EXPECT_EQ(info.reason, c.kind == PlanKind::cannot_load ? "why" : "");
    }

    // A reason wrapped in a "from_mod" message holds the plugin, the mod and the inner reason as
    // its three arguments; the row shows just the third.
    PlannedPlugin from_mod;
    from_mod.kind = PlanKind::cannot_load;
    from_mod.reason =
        i18n::coded_message("from_mod", {i18n::literal_message("p"), i18n::literal_message("m"),
                                         i18n::literal_message("the inner reason")});
    EXPECT_EQ(plan_info(from_mod).reason, "the inner reason");
    // With two arguments left there is no inner reason to take out. The lookup must cope with the
    // short list and give some other text.
    from_mod.reason.args.pop_back();
    EXPECT_NE(plan_info(from_mod).reason, "the inner reason");
}

TEST_F(PluginRows, ModPluginsWithTheirApprovals) {
    Diagnosis diagnosis = diagnose();
    game.write(L"mods/m1/trevn/modded/plugin.toml", manifest_text("modded"));

    // An update waits while an older version is approved: the row must show 1.1.0 as its version
    // and 1.2.0 as the update, and stay approved.
    ModPluginRow update;
    update.id = "modded";
    update.mod = "mod/m1.mod";
    update.mod_name = "Mod One";
    update.state = ApprovalState::update_pending;
    update.version = "1.2.0";
    update.approved_version = "1.1.0";
    update.approved_hash = "ABC";
    update.copy_folder_text = "copy";
    update.update_report.emplace();
    // The manifest is put in the update's report alone, so the translated name expected below can
    // come from nowhere else.
    update.update_report->manifest = load_manifest(game / L"mods/m1/trevn/modded").manifest;
    ASSERT_TRUE(update.update_report->manifest);

    // Approval must follow the state and not the hash: this plugin has a hash but is pending, so
    // it counts as not approved.
    ModPluginRow never;
    never.id = "fresh";
    never.mod = "mod/m2.mod";
    never.state = ApprovalState::pending;
    never.version = "0.1.0";
    never.approved_hash = "OLD";  // of another mod's approval, say
    never.status_text = "waits for your approval";

    // Gets no plan entry at all, so its state and reason have to come from the approval state and
    // status_message. The differing status_text shows which of the two texts is used.
    ModPluginRow plain;
    plain.id = "plain";
    plain.mod = "mod/m3.mod";
    plain.state = ApprovalState::invalid;
    plain.status_message = i18n::literal_message("folder is broken");
    plain.status_text = "English only";

    // The mod_index of a plan entry is a position in this vector, and the records built below keep
    // pointers to its elements. It must be complete before build_plugin_rows and stay unchanged
    // while the rows are in use.
    diagnosis.mod_plugins = {update, never, plain};
    PlannedPlugin planned;
    planned.id = "modded";
    planned.mod_index = 0;
    planned.kind = PlanKind::loads;
    diagnosis.plan.load.push_back(planned);
    PlannedPlugin waiting;
    waiting.id = "fresh";
    waiting.mod_index = 1;
    waiting.kind = PlanKind::approval;
    // Plugins that load go into plan.load, the others into plan.skipped with their kind. The rows
    // must find their entry in either list.
    diagnosis.plan.skipped.push_back(waiting);

    const manager::PluginRows rows = build_plugin_rows(game.path(), diagnosis, standard, translate);
    ASSERT_EQ(rows.view.rows.size(), kFolderRows + 3);
    const ui::PluginRow& modded = rows.view.rows[kFolderRows];
    EXPECT_EQ(rows.records[kFolderRows].mod_plugin, &diagnosis.mod_plugins[0]);
    // A mod plugin's record is tied to its source by the pointer and leaves the id empty.
    EXPECT_TRUE(rows.records[kFolderRows].id.empty());
    EXPECT_EQ(modded.group, ui::RowGroup::from_mods);
    EXPECT_EQ(modded.name, "[modded:Plugin modded]");
    EXPECT_EQ(modded.version, "1.1.0");
    EXPECT_EQ(modded.update_version, "1.2.0");
    EXPECT_TRUE(modded.approved_next);
    EXPECT_TRUE(modded.approved_now);
    EXPECT_EQ(modded.state, ui::RowState::loads);
    const ui::RowStatus status = ui::row_status(rows.view, modded);
    EXPECT_EQ(status.icon, 2);
    EXPECT_EQ(status.summary.label, 7);

    const ui::PluginRow& fresh = rows.view.rows[kFolderRows + 1];
    EXPECT_EQ(fresh.name, "fresh");  // no manifest anywhere: the id
    EXPECT_EQ(fresh.version, "0.1.0");
    EXPECT_FALSE(fresh.approved_next);
    EXPECT_EQ(fresh.state, ui::RowState::waits_for_approval);

    const ui::PluginRow& broken = rows.view.rows[kFolderRows + 2];
    EXPECT_EQ(broken.state, ui::RowState::cannot_load);  // no plan entry
    EXPECT_EQ(broken.reason, "folder is broken");
    // The waiting update and the first approval count; the broken plugin does not, as there is
    // nothing to approve.
    EXPECT_EQ(ui::count_waiting(rows.view), 2u);
}

// A plugin whose DLL no player's game can load fails as the game starts, whatever the plan
// says: its row says it cannot load and why, with the error icon, and the plugins that need it
// do not load either. The player's switches stay as he set them.
TEST_F(PluginRows, APluginWhoseDllNoGameLoadsCannotLoad) {
    const std::string arm64 = cli::test::built_for(cli::test::entry_dll(), 0xAA64);
    const std::string arm64_reason =
        "plugin.dll is built for ARM64 Windows, not for x64 Windows like the game, so Trevn "
        "cannot load the plugin.";
    // The folders form a chain: user needs broken, and user-of-user needs user. optional-user
    // names broken as an optional dependency, so it must load regardless.
    game.write(L"trevn/plugins/broken/plugin.toml", manifest_text("broken"));
    game.write(L"trevn/plugins/broken/plugin.dll", arm64);
    game.write(L"trevn/plugins/user/plugin.toml",
               manifest_text("user", "[[dependencies]]\nid = \"broken\"\n"));
    game.write(L"trevn/plugins/user/plugin.dll", cli::test::entry_dll());
    game.write(L"trevn/plugins/user-of-user/plugin.toml",
               manifest_text("user-of-user", "[[dependencies]]\nid = \"user\"\n"));
    game.write(L"trevn/plugins/user-of-user/plugin.dll", cli::test::entry_dll());
    game.write(
        L"trevn/plugins/optional-user/plugin.toml",
        manifest_text("optional-user", "[[dependencies]]\nid = \"broken\"\noptional = true\n"));
    game.write(L"trevn/plugins/optional-user/plugin.dll", cli::test::entry_dll());
    // Switched off by the player, whose DLL is broken too.
    game.write(L"trevn/plugins/beta/plugin.dll", arm64);
    // A problem a player's machine may not have keeps nothing out.
    game.write(L"trevn/plugins/runtime/plugin.toml", manifest_text("runtime"));
    // This DLL imports a runtime library that may be missing on some machines. Such a finding must
    // not turn the row into cannot_load.
    game.write(L"trevn/plugins/runtime/plugin.dll",
               cli::test::entry_dll({"KERNEL32.dll", "libstdc++-6.dll"}));
    // Has to come after the writes above, since the inventory and the file checks read the folders
    // at this moment.
    Diagnosis diagnosis = diagnose();

    // Two approved plugins from mods, as the diagnosis reports them: the DLL of one cannot load;
    // the other's approved copy loads while only its waiting update is broken.
    const cli::CheckProblem not_a_dll{
        "plugin.dll",
        0,
        "cannot load plugin.dll (error 193)",
        {"{0} is not a DLL, so Trevn cannot load the plugin.", {"plugin.dll"}}};
    ModPluginRow modded;
    modded.id = "modded";
    modded.mod = "mod/m1.mod";
    modded.state = ApprovalState::approved;
    modded.approved_hash = "H1";
    // The problem is in the report of the approved copy, the one that would be loaded, so the row
    // must say cannot_load.
    modded.report.problems = {not_a_dll};
    ModPluginRow updated;
    updated.id = "updated";
    updated.mod = "mod/m2.mod";
    updated.state = ApprovalState::update_pending;
    updated.version = "2.0.0";
    updated.approved_version = "1.0.0";
    updated.approved_hash = "H2";
    updated.update_report.emplace();
    // The same problem, but in the update's report: the approved 1.0.0 is unaffected and still
    // loads.
    updated.update_report->problems = {not_a_dll};
    diagnosis.mod_plugins = {modded, updated};
    // Both are planned as loading on purpose, so that a cannot_load row can come only from the
    // report.
    for (std::int32_t i = 0; i < 2; ++i) {
        PlannedPlugin planned;
        planned.id = diagnosis.mod_plugins[i].id;
        planned.mod_index = i;
        planned.kind = PlanKind::loads;
        diagnosis.plan.load.push_back(planned);
    }

    const manager::PluginRows rows = build_plugin_rows(game.path(), diagnosis, standard, translate);
    struct Case {
        const char* id;
        bool on;  // the player's switch
        std::int32_t state;
        std::string needed;
        std::vector<std::string> through;
        std::string reason;
        int icon;
        std::int32_t label;
    };
    const std::string not_a_dll_reason =
        "plugin.dll is not a DLL, so Trevn cannot load the plugin.";
    // For user-of-user, needed names the plugin at the root of the trouble, broken, and through
    // lists the step between, user. user depends on broken directly, so its chain is empty. beta
    // has a broken DLL too but stays plain off without a reason, because the player's switch comes
    // first.
    const Case cases[] = {
        {"broken", true, ui::RowState::cannot_load, "", {}, arm64_reason, 3, 4},
        {"user", true, ui::RowState::needs, "broken", {}, "", 2, 2},
        {"user-of-user", true, ui::RowState::needs, "broken", {"user"}, "", 2, 2},
        {"optional-user", true, ui::RowState::loads, "", {}, "", 0, 0},
        {"beta", false, ui::RowState::off, "", {}, "", 1, 1},
        {"runtime", true, ui::RowState::loads, "", {}, "", 0, 0},
        {"trevn-map", true, ui::RowState::loads, "", {}, "", 0, 0},
        {"modded", true, ui::RowState::cannot_load, "", {}, not_a_dll_reason, 3, 4},
        {"updated", true, ui::RowState::loads, "", {}, "", 2, 7},
    };
    for (const Case& c : cases) {
        const ui::PluginRow& row = row_of(rows.view, c.id);
        EXPECT_EQ(row.next.on, c.on) << c.id;
        EXPECT_EQ(row.state, c.state) << c.id << ": " << row.reason;
        EXPECT_EQ(row.loads, c.state == ui::RowState::loads) << c.id;
        EXPECT_EQ(row.needed, c.needed) << c.id;
        EXPECT_EQ(row.through, c.through) << c.id;
        EXPECT_EQ(row.reason, c.reason) << c.id;
        const ui::RowStatus status = ui::row_status(rows.view, row);
        EXPECT_EQ(status.icon, c.icon) << c.id;
        EXPECT_EQ(status.summary.label, c.label) << c.id;
    }
}

// Compares the choices for the next start with a record of the last one. Two mod plugins share the
// id "modded" and differ in their mod, to show that an approval is matched by both.
TEST_F(PluginRows, TheLastStartGivesWhatIsInEffect) {
    Diagnosis diagnosis = diagnose();
    ModPluginRow mod_plugin;
    mod_plugin.id = "modded";
    mod_plugin.mod = "mod/m1.mod";
    diagnosis.mod_plugins = {mod_plugin, mod_plugin};
    diagnosis.mod_plugins[1].mod = "mod/m2.mod";
    manager::PluginRows rows = build_plugin_rows(game.path(), diagnosis, standard, translate);

    LastStartRecord last;
    last.disabled_plugins = {"alpha"};
    last.allow_ironman = {"alpha.borders"};
    // The record has no enabled_modules, so quiet counts as off in the last start, by its default.
    last.disabled_modules = {"alpha.borders"};
    last.approvals = {{"modded", "mod/m2.mod", "1.0.0", "H"}};
    apply_last_start(rows.view, rows.records, last);

    const std::size_t a = ui::index_by_id(rows.view, "alpha");
    const ui::PluginRow& alpha = rows.view.rows[a];
    ASSERT_EQ(alpha.settings.size(), 3u);
    // Three switches differ from the next start: alpha's on, alpha's ironman and quiet's on.
    // borders was off and allowed in ironman both times, so it adds nothing.
    EXPECT_EQ(alpha.now, (ui::Switches{false, false, false}));
    EXPECT_TRUE(alpha.next.on);
    // on and ironman of the plugin, and the quiet module that was off by default then.
    EXPECT_EQ(ui::pending_count(alpha), 3u);
    // The record holds no settings for alpha yet. A setting without a recorded value must not be
    // shown as a pending change.
    for (const ui::SettingRow& setting : alpha.settings) EXPECT_FALSE(setting.is_pending());
    EXPECT_EQ(alpha.modules[0].now, alpha.modules[0].next);
    EXPECT_FALSE(rows.view.rows[kFolderRows].approved_now);
    EXPECT_TRUE(rows.view.rows[kFolderRows + 1].approved_now);

    last.settings["alpha"] = {{"speed", "4"}};
    // Applied a second time to the same rows: the values in effect are set anew and the earlier
    // differences are not counted twice.
    apply_last_start(rows.view, rows.records, last);
    EXPECT_EQ(rows.view.rows[a].settings[0].value_now, "4");
    EXPECT_EQ(rows.view.rows[a].settings[2].value_now, "true");
    // The three switches from before plus speed, which was 4 at the last start and is 7 for the
    // next.
    EXPECT_EQ(ui::pending_count(rows.view.rows[a]), 4u);
}

// The cases share one record and run in order, so the expected speed and mode carry over from case
// to case: after "b" is stored, mode stays 1 through the refused edits that follow.
TEST_F(PluginRows, SetValueAndReload) {
    const Diagnosis diagnosis = diagnose();
    manager::PluginRows rows = build_plugin_rows(game.path(), diagnosis, standard, translate);
    const std::size_t a = ui::index_by_id(rows.view, "alpha");
    PluginRecord& record = rows.records[a];
    ui::PluginRow& row = rows.view.rows[a];
    ASSERT_EQ(row.settings.size(), 3u);

    struct Case {
        const char* what;
        std::string key;
        std::string value;
        bool stored;
        std::string error;
        std::int64_t speed;
        std::int64_t mode;
    };
    const Case cases[] = {
        {"a new value", "speed", "9", true, "", 9, 0},
        {"the current value", "speed", "9", true, "", 9, 0},
        {"the default's text", "speed", "3", true, "", 3, 0},
        {"an option", "mode", "\"b\"", true, "", 3, 1},
        {"an unknown option", "mode", "\"zzz\"", false, "unknown value \"zzz\" for mode", 3, 1},
        {"not a number", "speed", "fast", false, "unknown value fast for speed", 3, 1},
        {"an undeclared setting", "colour", "1", false, "no setting colour", 3, 1},
    };
    for (const Case& c : cases) {
        ui::Edit edit = ui::make_setting_edit(row, row.settings[0], c.value);
        // The edit is built from the speed row and then given the case's key, which also allows a
        // key the schema does not declare.
        edit.key = c.key;
        std::string error;
        // True means the value was accepted, even if it equals the current one. A refused edit
        // sets the error and leaves the values as they were.
        EXPECT_EQ(record.set_value(edit, error), c.stored) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(record.values[0].integer, c.speed) << c.what;
        EXPECT_EQ(record.values[1].integer, c.mode) << c.what;
    }

    // A default record has no schema, so the edit is refused before its key matters.
    PluginRecord without;
    std::string error;
    EXPECT_FALSE(without.set_value(ui::make_switch_edit("x", "", 0, true), error));
    EXPECT_EQ(error, "the plugin has no settings");

    // The host saved a value: the row's next-start value follows, the value in effect stays.
    game.write(L"trevn/data/alpha/settings.toml", "speed = 5\n");
    row.settings[0].value_now = "7";
    // Reads all values afresh from the file. Mode was set to 1 in memory but is not in the file,
    // so it returns to its default, 0. draw_setting_editor uses this to drop an edit whose save
    // was refused.
    record.reload_values(row);
    EXPECT_EQ(row.settings[0].value, "5");
    EXPECT_EQ(row.settings[0].value_now, "7");
    EXPECT_EQ(record.values[0].integer, 5);
    EXPECT_EQ(record.values[1].integer, 0);
    // The problems are replaced along with the values: the new file no longer holds "zzz", so the
    // old entry has to go.
    EXPECT_TRUE(record.value_problems.empty());
}

TEST_F(PluginRows, AnIdThatIsNoPluginIdGetsNoSettingsAndABadSchemaIsKept) {
    Manifest manifest = *load_manifest(game / L"trevn/plugins/alpha").manifest;
    // A path built from this id would lead out of trevn/data. The row must therefore get neither a
    // values path nor a schema, although the settings.toml in the plugin's folder is valid.
    manifest.id = "..\\..\\evil";
    ui::PluginRow row;
    PluginRecord record;
    fill_row_from_manifest(row, record, manifest, TrevnToml{}, translate);
    // Gets no manifest of its own and works from what fill_row_from_manifest left in the row and
    // record, so that call has to come first.
    fill_row_settings(row, record, game.path(), translate);
    EXPECT_TRUE(row.settings.empty());
    EXPECT_TRUE(record.values_path.empty());
    EXPECT_FALSE(record.schema);

    // Valid TOML but not a valid schema, as type must be a name such as "int".
    game.write(L"trevn/plugins/alpha/settings.toml", "[setting.x]\ntype = 5\n");
    manifest.id = "alpha";
    ui::PluginRow second;
    PluginRecord second_record;
    fill_row_from_manifest(second, second_record, manifest, TrevnToml{}, translate);
    fill_row_settings(second, second_record, game.path(), translate);
    EXPECT_TRUE(second.settings.empty());
    EXPECT_FALSE(second_record.schema_error.empty());
    // The id is good again, so the values path is set even though the schema failed; the two do
    // not depend on each other.
    EXPECT_EQ(second_record.values_path, game / L"trevn/data/alpha/settings.toml");
}

}  // namespace
}  // namespace trevn::manager
