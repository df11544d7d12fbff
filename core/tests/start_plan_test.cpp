/*
 * Tests plan_start, which turns an inventory of plugins, the player's choices and the conditions
 * of this start into lists of what loads, what is skipped and why, and which approved copies to
 * make or remove. Helpers build the inventory in memory with made-up paths and hashes. Most
 * situations are rows of one table, where summary_of flattens a plan to text lines that are
 * compared as a whole. Later tests look at what those lines leave out, such as module switches,
 * retired settings and the entry a plugin is taken from.
 */
#include "core/plan/start_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/plan/approved_copies.h"
#include "core/plan/inventory.h"
#include "core/plan/plugin_folder.h"

namespace {

using trevn::ApprovalState;
using trevn::Manifest;
using trevn::PlanKind;
using trevn::PlannedPlugin;
using trevn::PluginEntry;
using trevn::PluginInventory;

// These paths are put together and compared as values. The folders need not exist.
const std::filesystem::path kTrevn = L"C:\\g\\trevn";
// 64 characters is the length of a SHA-256 in hex. The summaries print just the first four, so
// kHashA shows as aaaa.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');

// A manifest with the fields the planner looks at. Name and entry are derived from the id, and
// each name in needs becomes a dependency that accepts any version.
Manifest manifest_of(const std::string& id, const std::vector<std::string>& needs = {},
                     const char* version = "1.0.0") {
    Manifest manifest;
    manifest.id = id;
    manifest.name = id;
    // The parse result is dereferenced unchecked, so a version passed in here has to be valid.
    manifest.version = *trevn::Version::parse(version);
    manifest.api = 2;
    manifest.entry = id + ".dll";
    for (const std::string& required : needs) {
        manifest.dependencies.push_back({required, *trevn::VersionReq::parse("*"), false, false});
    }
    return manifest;
}

// Wraps a manifest as if it had been read from a plugin.toml without problems. The manifest is
// copied, so its folder must be set before this call.
PluginEntry entry_of(const Manifest& manifest) {
    PluginEntry entry;
    entry.manifest.manifest = manifest;
    return entry;
}

// Puts the plugin under plugins in a folder named after its id. Because the manifest is taken by
// value, the folder set here does not reach the caller's manifest.
void add_local(PluginInventory& inventory, Manifest manifest) {
    manifest.folder = kTrevn / L"plugins" / trevn::wide_from_utf8(manifest.id);
    trevn::LocalPlugin local;
    local.folder = manifest.folder;
    local.name = manifest.id;
    local.entry = entry_of(manifest);
    inventory.local_plugins.push_back(std::move(local));
}

// A local folder without a readable plugin.toml.
void add_broken_local(PluginInventory& inventory, const std::string& name) {
    trevn::LocalPlugin local;
    local.folder = kTrevn / L"plugins" / trevn::wide_from_utf8(name);
    local.name = name;
    // The same fault is recorded as a flag, as the manifest's error and as the first problem. The
    // manifest itself stays empty, so the folder name is what identifies this entry in the plan.
    local.entry.plugin_toml_missing = true;
    local.entry.manifest.error = "plugin.toml not found";
    local.entry.first_problem = trevn::i18n::literal_message("plugin.toml not found");
    inventory.local_plugins.push_back(std::move(local));
}

// Adds a plugin found inside an enabled mod. The returned reference points into the mod_plugins
// vector, so it can dangle once another mod plugin is added: change the plugin through it before
// the next call.
trevn::ModPlugin& add_mod_plugin(PluginInventory& inventory, Manifest manifest,
                                 const std::string& mod_name, const std::string& hash,
                                 const std::string& workshop_id = "") {
    trevn::InventoryModPlugin added;
    // Refers into added, which is moved into the inventory at the end. Nothing may use this name
    // after that move.
    trevn::ModPlugin& plugin = added.plugin;
    plugin.id = manifest.id;
    // approve builds the same "mod/<name>.mod" text. An approval fits this plugin when the mod,
    // the id and the hash all agree, so the two helpers have to change together.
    plugin.mod.entry = "mod/" + mod_name + ".mod";
    plugin.mod.name = mod_name;
    plugin.mod.workshop_id = workshop_id;
    plugin.mod.folder = L"C:\\user\\mod\\" + trevn::wide_from_utf8(mod_name);
    // The plugin lies in the mod's own folder. When it is approved, the plan loads it from the
    // approved copy instead, and the expected paths show that difference.
    plugin.folder = plugin.mod.folder / L"trevn" / trevn::wide_from_utf8(manifest.id);
    plugin.hash = hash;
    manifest.folder = plugin.folder;
    plugin.manifest = manifest;
    added.entry = entry_of(manifest);
    inventory.mod_plugins.push_back(std::move(added));
    return inventory.mod_plugins.back().plugin;
}

// Records the player's approval of one plugin from one mod with one hash. The version is stored as
// text, and the rows do not change it even when the mod moves on to 2.0.0.
void approve(trevn::PlayerChoices& choices, const std::string& id, const std::string& mod_name,
             const std::string& hash, const char* version = "1.0.0") {
    trevn::Approval approval;
    approval.id = id;
    approval.version = version;
    approval.mod = "mod/" + mod_name + ".mod";
    approval.mod_name = mod_name;
    approval.hash = hash;
    approval.approved = "2026-03-04T05:06:07Z";
    choices.trust.approvals.push_back(approval);
}

// An approved copy on disk; read when entry is given.
void add_copy(PluginInventory& inventory, const std::string& id, const std::string& hash,
              std::optional<Manifest> read_manifest) {
    // read_manifest is what the inventory found in the copy. Without it the entry stays empty: the
    // folder is known to exist, but its plugin.toml was not read.
    trevn::ApprovedCopy copy;
    copy.id = id;
    copy.hash = hash;
    // The path comes from the loader's own function, so the copy sits where the planner looks for
    // it.
    copy.folder = trevn::approved_copy_path(kTrevn, id, hash);
    if (read_manifest) {
        // The copy is a source of its own, so its manifest must name the copy's folder and not the
        // mod's.
        read_manifest->folder = copy.folder;
        copy.entry = entry_of(*read_manifest);
    }
    const std::filesystem::path id_folder =
        trevn::approved_root(kTrevn) / trevn::wide_from_utf8(id);
    // approved_folders has one entry for each id, while approved_copies has one for each hash. Two
    // copies of m therefore share a folder entry, and adding it twice could report one stale
    // folder twice.
    if (std::find(inventory.approved_folders.begin(), inventory.approved_folders.end(),
                  id_folder) == inventory.approved_folders.end()) {
        inventory.approved_folders.push_back(id_folder);
    }
    inventory.approved_copies.push_back(std::move(copy));
}

// One line for one planned plugin. A loading one shows version, folder, the start of its hash and
// whether its copy is made now. A skipped one shows kind, reason class, the flags that are set,
// the missing dependency with its chain, and the reason text.
std::string summary_of(const PlannedPlugin& planned, bool loads) {
    std::string text = loads ? "load " : "";
    text += planned.id;
    if (loads) {
        text += " " + (planned.manifest ? planned.manifest->version.to_string() : "?") + " " +
                trevn::generic_path_text(planned.folder);
        if (!planned.approved_hash.empty()) text += " hash=" + planned.approved_hash.substr(0, 4);
        if (planned.copy_made_now) text += " copy-now";
        return text;
    }
    text += std::string(" ") + trevn::plan_kind_name(planned.kind) + " " +
            trevn::reason_class_name(planned.reason_class);
    if (planned.off) text += " off";
    if (planned.waits_for_approval) text += " waits";
    if (planned.benchmark_left_out) text += " by-arm";
    if (!planned.missing_id.empty()) text += " missing=" + planned.missing_id;
    for (const std::string& link : planned.missing_chain) text += " via=" + link;
    return text + ": " + planned.reason_text;
}

// The order of these loops is the order of the expected lines in the table: load, skipped, copies
// to make, stale folders, notes. A row that expects no "make copy" or "stale" line thus also
// proves that there is none.
std::vector<std::string> summary_of(const trevn::StartPlan& plan) {
    std::vector<std::string> lines;
    for (const PlannedPlugin& planned : plan.load) lines.push_back(summary_of(planned, true));
    for (const PlannedPlugin& planned : plan.skipped) lines.push_back(summary_of(planned, false));
    for (const trevn::CopyToMake& copy : plan.copies_to_make) {
        lines.push_back("make copy " + copy.id + " " + copy.hash.substr(0, 4));
    }
    for (const std::filesystem::path& stale : plan.stale_copies) {
        lines.push_back("stale " + trevn::generic_path_text(stale));
    }
    for (const std::string& note : plan.notes) lines.push_back("note " + note);
    return lines;
}

// The three inputs of plan_start in one object, so that a row changes just what its situation
// needs.
struct PlanSetup {
    PluginInventory inventory;
    trevn::PlayerChoices choices;
    trevn::StartConditions conditions;
};

struct StartPlanCase {
    const char* name;
    std::function<void(PlanSetup&)> setup;
    std::vector<std::string> expected;
};

// Built from kHashA, so it has to stay below it: variables at namespace scope in one file are
// initialized from top to bottom.
const std::string kCopyA = "C:/g/trevn/data/trevn/approved/m/" + kHashA;

// Each row starts from an empty setup, lets its lambda add plugins, choices and conditions, and
// states all lines of the resulting plan in order.
TEST(StartPlan, PlansFromInventoryChoicesAndConditions) {
    const std::vector<StartPlanCase> cases = {
        {"enabled = false turns every candidate off and touches no copy",
         [](PlanSetup& s) {
             // The broken folder keeps its own problem and comes first, while a and m get the
             // general reason. The copy old has no approval and m has one without a copy, which
             // would otherwise give a stale line and a copy to make.
             add_local(s.inventory, manifest_of("a"));
             add_broken_local(s.inventory, "b");
             add_mod_plugin(s.inventory, manifest_of("m"), "M", kHashA);
             approve(s.choices, "m", "M", kHashA);
             add_copy(s.inventory, "old", kHashB, std::nullopt);
             s.choices.trevn_toml.enabled = false;
         },
         {"b cannot-load other off: plugin.toml not found",
          "a off other off: trevn.toml has enabled = false: no plugins load",
          "m off other off: trevn.toml has enabled = false: no plugins load"}},
        {"no plugins at this start: every candidate off, no copy made or removed",
         [](PlanSetup& s) {
             add_local(s.inventory, manifest_of("a"));
             add_broken_local(s.inventory, "b");
             add_mod_plugin(s.inventory, manifest_of("m"), "M", kHashA);
             approve(s.choices, "m", "M", kHashA);
             add_copy(s.inventory, "old", kHashB, std::nullopt);
             // The same inventory as in the row above, switched off by the start and not by
             // trevn.toml. The reason text is the one thing that changes.
             s.conditions.no_plugins = true;
         },
         {"b cannot-load other off: plugin.toml not found",
          "a off other off: no plugins load at this start",
          "m off other off: no plugins load at this start"}},
        {"enabled = false names trevn.toml even when the start loads no plugins",
         [](PlanSetup& s) {
             // Both causes apply at once. The setting in trevn.toml is named because it would
             // still keep plugins off at the next start.
             add_local(s.inventory, manifest_of("a"));
             s.choices.trevn_toml.enabled = false;
             s.conditions.no_plugins = true;
         },
         {"a off other off: trevn.toml has enabled = false: no plugins load"}},
        {"a trevn.toml that does not parse",
         [](PlanSetup& s) {
             add_local(s.inventory, manifest_of("a"));
             // With the file unreadable nobody knows which plugins the player disabled, so none
             // loads. The line number is passed on into the reason.
             s.choices.trevn_toml.error = "expected a value";
             s.choices.trevn_toml.error_line = 7;
         },
         {"a off other off: trevn.toml cannot be read (line 7): no plugins load until it is "
          "fixed"}},
        {"safe mode keeps two plugins and skips the one a crash blames",
         [](PlanSetup& s) {
             // Safe mode lets trevn-game and trevn-overlay through and holds back x and the
             // approved mod plugin m. The crash report involves trevn-game, so that one is skipped
             // as well, with the report's summary and name in its reason.
             add_local(s.inventory, manifest_of("trevn-game"));
             add_local(s.inventory, manifest_of("trevn-overlay"));
             add_local(s.inventory, manifest_of("x"));
             add_mod_plugin(s.inventory, manifest_of("m"), "M", kHashA);
             approve(s.choices, "m", "M", kHashA);
             add_copy(s.inventory, "m", kHashA, std::nullopt);
             s.conditions.safe_mode = true;
             trevn::CrashSummary crash;
             crash.name = "r1";
             crash.level = "in_plugin_code";
             crash.summary = "in plugin trevn-game's code";
             // This list links the report to the plugin by id. The summary is text for the reason
             // line.
             crash.plugins_involved = {"trevn-game"};
             s.conditions.crashes = {crash};
         },
         {"load trevn-overlay 1.0.0 C:/g/trevn/plugins/trevn-overlay",
          "trevn-game cannot-load safe_mode: safe mode; the crash before it was in plugin "
          "trevn-game's code (report r1)",
          "x cannot-load safe_mode: safe mode",
          "m cannot-load safe_mode: from mod 'M' (local mod): safe mode"}},
        {"a plugin from a mod waiting for approval",
         [](PlanSetup& s) { add_mod_plugin(s.inventory, manifest_of("m"), "M", kHashA, "123"); },
         {"m approval approval waits: from mod 'M' (Workshop 123): waiting for approval (hash "
          "aaaaaaaa\u2026)"}},
        {"approved for another mod",
         [](PlanSetup& s) {
             add_mod_plugin(s.inventory, manifest_of("m"), "M", kHashA);
             // Id and hash agree with the plugin, and the mod alone differs. An approval belongs
             // to one mod, so the plugin still waits.
             approve(s.choices, "m", "Other", kHashA);
         },
         {"m approval approval waits: from mod 'M' (local mod): approved for another mod "
          "('Other'); approve it for this mod to use it"}},
        {"two mods with one plugin and no approval",
         [](PlanSetup& s) {
             // With no approval to choose by, neither of the two loads. Each gets its own line,
             // and both reasons name both mods.
             add_mod_plugin(s.inventory, manifest_of("m"), "M1", kHashA);
             add_mod_plugin(s.inventory, manifest_of("m"), "M2", kHashB);
         },
         {"m cannot-load conflict waits: from mod 'M1' (local mod): 2 enabled mods have a "
          "plugin 'm' ('M1', 'M2') and none is approved for it, so none loads; approve the one "
          "to use",
          "m cannot-load conflict waits: from mod 'M2' (local mod): 2 enabled mods have a "
          "plugin 'm' ('M1', 'M2') and none is approved for it, so none loads; approve the one "
          "to use"}},
        {"a mod plugin that cannot be a plugin",
         [](PlanSetup& s) {
             // The problem is set through the returned reference, before anything else is added.
             // The reason names the fault and not the approval, and the line has no waits flag.
             trevn::ModPlugin& plugin = add_mod_plugin(s.inventory, manifest_of("m"), "M", kHashA);
             plugin.set_problem(trevn::i18n::coded_with_texts("entry_missing", {"m.dll"}));
         },
         {"m cannot-load other: from mod 'M' (local mod): entry m.dll not found"}},
        {"a local plugin shadows the mod's",
         [](PlanSetup& s) {
             // The approval would need a copy made, but the local plugin of the same id wins, so
             // the plan has no copy to make and no line for the mod's plugin.
             add_local(s.inventory, manifest_of("m"));
             add_mod_plugin(s.inventory, manifest_of("m"), "M", kHashA);
             approve(s.choices, "m", "M", kHashA);
         },
         {"load m 1.0.0 C:/g/trevn/plugins/m"}},
        {"approved with its copy in place",
         [](PlanSetup& s) {
             add_mod_plugin(s.inventory, manifest_of("m"), "M", kHashA);
             approve(s.choices, "m", "M", kHashA);
             // The copy has no entry, yet the plugin loads: the mod's plugin has the same hash as
             // the copy, so its manifest serves, and 1.0.0 is read from there.
             add_copy(s.inventory, "m", kHashA, std::nullopt);
         },
         {"load m 1.0.0 " + kCopyA + " hash=aaaa"}},
        {"approved, the copy made at this start",
         [](PlanSetup& s) {
             // The plan already names the folder the copy will have, so the loading step relies on
             // the copy from copies_to_make being in place first.
             add_mod_plugin(s.inventory, manifest_of("m"), "M", kHashA);
             approve(s.choices, "m", "M", kHashA);
         },
         {"load m 1.0.0 " + kCopyA + " hash=aaaa copy-now", "make copy m aaaa"}},
        {"an update waits: the older approved copy loads",
         [](PlanSetup& s) {
             // The mod now holds 2.0.0 with hash B, but the approval is for hash A. The approved
             // copy loads as 1.0.0 from its own manifest, which is why this row has to pass one to
             // add_copy.
             add_mod_plugin(s.inventory, manifest_of("m", {}, "2.0.0"), "M", kHashB);
             approve(s.choices, "m", "M", kHashA);
             add_copy(s.inventory, "m", kHashA, manifest_of("m"));
         },
         {"load m 1.0.0 " + kCopyA + " hash=aaaa"}},
        {"an update waits but the approved copy was not read",
         [](PlanSetup& s) {
             add_mod_plugin(s.inventory, manifest_of("m", {}, "2.0.0"), "M", kHashB);
             approve(s.choices, "m", "M", kHashA);
             // As above but without the copy's manifest. The mod's 2.0.0 manifest describes other
             // content, so it cannot stand in and the plugin does not load.
             add_copy(s.inventory, "m", kHashA, std::nullopt);
         },
         {"m cannot-load other: from mod 'M' (local mod): its approved copy: the approved copy "
          "was not checked; restart the game"}},
        {"copies that trust.toml no longer names are stale",
         [](PlanSetup& s) {
             // gone has no approval at all, so its whole folder is stale. For m hash B is
             // approved, so just the folder of hash A is named and the one beside it stays.
             add_copy(s.inventory, "gone", kHashA, std::nullopt);
             add_copy(s.inventory, "m", kHashA, std::nullopt);
             add_copy(s.inventory, "m", kHashB, std::nullopt);
             approve(s.choices, "m", "M", kHashB);
         },
         {"stale C:/g/trevn/data/trevn/approved/gone",
          "stale C:/g/trevn/data/trevn/approved/m/" + kHashA}},
        {"a trust.toml that does not parse removes no copy",
         [](PlanSetup& s) {
             add_copy(s.inventory, "gone", kHashA, std::nullopt);
             // With trust.toml unreadable it is unknown which copies are approved. Treating that
             // as no approvals would mark gone as stale, so the plan carries a note instead.
             s.choices.trust.error = "bad";
             s.choices.trust.line = 3;
             s.choices.trust.present = true;
         },
         {"note " + trevn::trust_problem_note([] {
              // The expected note is made by the same function from the same values. The row
              // checks that the note appears, not how it is worded.
              trevn::TrustToml trust;
              trust.error = "bad";
              trust.line = 3;
              trust.present = true;
              return trust;
          }())}},
        {"a missing dependency traced through a chain",
         [](PlanSetup& s) {
             // a needs b, and b needs e, which is not there. Both lines name e as missing, and a
             // also shows the way to it through b. The reason of a still speaks of its direct
             // requirement b.
             add_local(s.inventory, manifest_of("a", {"b"}));
             add_local(s.inventory, manifest_of("b", {"e"}));
         },
         {"b not-installed dependency missing=e: requires plugin 'e' (*), which is not loaded",
          "a not-installed dependency missing=e via=b: requires plugin 'b' (*), which is not "
          "loaded"}},
        {"a dependency that is installed but disabled",
         [](PlanSetup& s) {
             add_local(s.inventory, manifest_of("a", {"b"}));
             add_local(s.inventory, manifest_of("b"));
             // b is installed, so a has the kind needs and not not-installed, and the search for
             // what is missing stops at b without a chain.
             s.choices.trevn_toml.disabled_plugins = {"b"};
         },
         {"b off other off: disabled in trevn.toml",
          "a needs dependency missing=b: requires plugin 'b' (*), which is not loaded"}},
        {"a dependency from a mod that waits for approval",
         [](PlanSetup& s) {
             // A plugin that waits for approval counts as present but not loaded, so a gets the
             // same kind as with a disabled dependency.
             add_local(s.inventory, manifest_of("a", {"m"}));
             add_mod_plugin(s.inventory, manifest_of("m"), "M", kHashA);
         },
         {"m approval approval waits: from mod 'M' (local mod): waiting for approval (hash "
          "aaaaaaaa\u2026)",
          "a needs dependency missing=m: requires plugin 'm' (*), which is not loaded"}},
        {"a disabled plugin whose entry DLL is missing is off",
         [](PlanSetup& s) {
             add_local(s.inventory, manifest_of("a"));
             // back() is the plugin added just above, so this has to follow its add_local
             // directly.
             s.inventory.local_plugins.back().entry.entry_problem =
                 trevn::i18n::coded_with_texts("entry_missing", {"a.dll"});
             add_local(s.inventory, manifest_of("b"));
             s.inventory.local_plugins.back().entry.entry_problem =
                 trevn::i18n::coded_with_texts("entry_missing", {"b.dll"});
             // Both plugins lack their DLL. The disabled a is reported as off and keeps the
             // missing DLL as its reason, while b, which should load, is reported as cannot-load.
             s.choices.trevn_toml.disabled_plugins = {"a"};
         },
         {"a off other off: entry a.dll not found", "b cannot-load other: entry b.dll not found"}},
        {"the benchmark leaves one plugin out",
         [](PlanSetup& s) {
             add_local(s.inventory, manifest_of("a"));
             add_local(s.inventory, manifest_of("b"));
             // With false the named plugin is left out and the others load as usual. The by-arm
             // flag sets it apart from a plugin the player disabled.
             s.conditions.benchmark = trevn::BenchmarkArm{false, "b"};
         },
         {"load a 1.0.0 C:/g/trevn/plugins/a",
          "b off other off by-arm: left out by the start-up benchmark "
          "(TREVN_BENCHMARK=without:b)"}},
    };
    for (const StartPlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new setup for each row, so nothing carries over from one row to the next.
        PlanSetup setup;
        // Set before the row's lambda runs, because the planner derives the paths of copies from
        // this folder.
        setup.inventory.trevn_folder = kTrevn;
        setup.inventory.plugins_folder = kTrevn / L"plugins";
        c.setup(setup);
        const trevn::StartPlan plan =
            trevn::plan_start(setup.inventory, setup.choices, setup.conditions);
        EXPECT_EQ(summary_of(plan), c.expected);
    }
}

// The reason is a tree of coded messages, not a finished sentence. The outer from_mod holds the
// mod's name, where the mod comes from and, as a third argument, the actual reason, so each part
// can be worded separately.
TEST(StartPlan, ModPluginReasonKeepsItsParts) {
    PluginInventory inventory;
    inventory.trevn_folder = kTrevn;
    add_mod_plugin(inventory, manifest_of("m"), "M", kHashA, "123");
    const trevn::StartPlan plan = trevn::plan_start(inventory, {}, {});
    ASSERT_EQ(plan.skipped.size(), 1u);
    const PlannedPlugin& planned = plan.skipped[0];
    EXPECT_EQ(planned.reason.code, "from_mod");
    ASSERT_EQ(planned.reason.args.size(), 3u);
    EXPECT_EQ(planned.reason.args[0], trevn::i18n::literal_message("M"));
    EXPECT_EQ(planned.reason.args[1], trevn::i18n::coded_with_texts("workshop_item", {"123"}));
    EXPECT_EQ(planned.reason.args[2].code, "waiting_approval");
    // The index ties the planned plugin to its place in the inventory's mod_plugins, and
    // find_mod_plugin searches by that number. An index that no plugin has gives null.
    EXPECT_EQ(planned.mod_index, 0);
    EXPECT_EQ(planned.mod_name, "M");
    EXPECT_EQ(plan.mod_plugins.at(0).state, ApprovalState::pending);
    EXPECT_EQ(plan.find_mod_plugin(0), &planned);
    EXPECT_EQ(plan.find_mod_plugin(1), nullptr);
}

// A module starts from its default, then the enabled list switches it on and the disabled list
// off. Disabled wins when a module is in both, as in-both shows.
TEST(StartPlan, ModuleSwitchesFollowTheLists) {
    PluginInventory inventory;
    inventory.trevn_folder = kTrevn;
    Manifest manifest = manifest_of("a");
    for (const char* id : {"on-default", "off-default", "listed-on", "in-both"}) {
        trevn::ModuleDecl module;
        module.id = id;
        module.default_on = std::string(id) == "on-default";
        manifest.modules.push_back(module);
    }
    add_local(inventory, manifest);
    trevn::PlayerChoices choices;
    // The lists name a module as plugin id, dot, module id, so modules of different plugins cannot
    // be mixed up.
    choices.trevn_toml.enabled_modules = {"a.listed-on", "a.in-both"};
    choices.trevn_toml.disabled_modules = {"a.in-both"};
    const trevn::StartPlan plan = trevn::plan_start(inventory, choices, {});
    ASSERT_EQ(plan.load.size(), 1u);
    // The switches are in the order of the manifest's modules and are matched by position, without
    // ids.
    EXPECT_EQ(plan.load[0].module_switches, (std::vector<bool>{true, false, true, false}));
}

// A plugin's retired setting switches its module at this start: the plan's copy of the
// lists and the module switches show it, and start-up gets the move to write.
TEST(StartPlan, RetiredSettingsSwitchModulesAtThisStart) {
    PluginInventory inventory;
    inventory.trevn_folder = kTrevn;
    Manifest manifest = manifest_of("a");
    // The declaration leaves the default alone, which is on: the plan without old values further
    // down switches the module on.
    trevn::ModuleDecl module;
    module.id = "m";
    manifest.modules.push_back(module);
    add_local(inventory, manifest);
    trevn::SettingsSchema schema =
        trevn::parse_settings_schema("[retired.old]\nmodule = \"m\"\noff = [false]\n");
    ASSERT_TRUE(schema.ok) << schema.error;
    inventory.local_plugins[0].entry.settings = schema;

    trevn::PlayerChoices choices;
    // The old file says old = false, and false is in the off list, so module m is to be switched
    // off.
    choices.settings_texts["a"] = std::string("old = false\n");

    const trevn::StartPlan plan = trevn::plan_start(inventory, choices, {});
    ASSERT_EQ(plan.load.size(), 1u);
    EXPECT_EQ(plan.load[0].module_switches, (std::vector<bool>{false}));
    EXPECT_EQ(plan.trevn_toml.disabled_modules, (std::vector<std::string>{"a.m"}));
    // The plan changes its own copy of the lists and leaves the caller's alone. The plans below
    // can therefore start from the same choices.
    EXPECT_TRUE(choices.trevn_toml.disabled_modules.empty());
    // The move is left for start-up to carry out after planning. It names the values file and
    // whether that file has to be rewritten without the old key.
    ASSERT_EQ(plan.retired_moves.size(), 1u);
    EXPECT_EQ(plan.retired_moves[0].id, "a");
    EXPECT_EQ(plan.retired_moves[0].values_path, kTrevn / L"data" / L"a" / L"settings.toml");
    EXPECT_TRUE(plan.retired_moves[0].decision.rewrite_values);
    EXPECT_TRUE(plan.plugin_notes.empty());

    // A benchmark start switches the module too but writes nothing: only notes.
    trevn::StartConditions benchmark;
    // With true the plugin named by the arm loads, unlike in the table row that leaves it out.
    benchmark.benchmark = trevn::BenchmarkArm{true, "a"};
    const trevn::StartPlan measured = trevn::plan_start(inventory, choices, benchmark);
    EXPECT_EQ(measured.load.at(0).module_switches, (std::vector<bool>{false}));
    EXPECT_TRUE(measured.retired_moves.empty());
    ASSERT_EQ(measured.plugin_notes.size(), 2u);
    EXPECT_EQ(measured.plugin_notes[0].id, "a");

    // The values file is gone but a record is left: start-up drops the record.
    choices.settings_texts["a"] = std::nullopt;
    choices.retired_moved["a"] = {{"old", "false"}};
    const trevn::StartPlan done = trevn::plan_start(inventory, choices, {});
    EXPECT_TRUE(done.retired_moves.empty());
    EXPECT_EQ(done.retired_records_done, (std::vector<std::string>{"a"}));
    EXPECT_EQ(done.load.at(0).module_switches, (std::vector<bool>{true}));

    // A values file that is there but cannot be read is not a missing one: nothing is decided,
    // the record stays, and the log says why.
    choices.settings_unreadable["a"] = "it cannot be read (error 32)";
    const trevn::StartPlan unread = trevn::plan_start(inventory, choices, {});
    EXPECT_TRUE(unread.retired_moves.empty());
    EXPECT_TRUE(unread.retired_records_done.empty());
    ASSERT_EQ(unread.plugin_notes.size(), 1u);
    EXPECT_EQ(unread.plugin_notes[0].id, "a");
    // A warning, and the reason given for the unreadable file is repeated word for word at the end
    // of the note.
    EXPECT_EQ(unread.plugin_notes[0].level, trevn::kNoteWarning);
    EXPECT_EQ(unread.plugin_notes[0].text,
              "retired settings not moved from settings.toml: it cannot be read (error 32)");
}

// Which folders below the approved root are stale goes by the names the file system would
// match: Map-Tools is the folder of map-tools, a hash in capitals names the same copy, and a
// name that stands for no plugin id or no fingerprint is not the loader's to remove.
TEST(StartPlan, StaleCopiesAreJudgedByTheNamesTheFileSystemMatches) {
    PluginInventory inventory;
    inventory.trevn_folder = kTrevn;
    const std::filesystem::path root = trevn::approved_root(kTrevn);
    // Adds an id folder with its subfolders as a scan of the disk would. Ids and hashes go through
    // approved_folder_key for comparing, while folder keeps the spelling on disk, since that is
    // the path to remove.
    const auto add_folder = [&](const std::wstring& id_name, std::vector<std::wstring> names) {
        const std::filesystem::path id_folder = root / id_name;
        inventory.approved_folders.push_back(id_folder);
        for (const std::wstring& name : names) {
            trevn::ApprovedCopy copy;
            copy.id = trevn::approved_folder_key(trevn::utf8_from_wide(id_name));
            copy.hash = trevn::approved_folder_key(trevn::utf8_from_wide(name));
            copy.folder = id_folder / name;
            inventory.approved_copies.push_back(std::move(copy));
        }
    };
    // kHashA in capitals. The approval below has it in small letters and still has to protect this
    // folder.
    std::wstring upper_a(64, L'A');
    add_folder(L"Map-Tools", {upper_a, std::wstring(64, L'b'), L"notes", L".new-12-345"});
    add_folder(L"My Plugins", {std::wstring(64, L'c')});
    add_folder(L"gone", {std::wstring(64, L'd')});
    trevn::PlayerChoices choices;
    approve(choices, "map-tools", "M", kHashA);

    const trevn::StartPlan plan = trevn::plan_start(inventory, choices, {});
    // Under Map-Tools just the unapproved hash b goes: the a folder is approved, and notes and
    // .new-12-345 are no hashes. My Plugins is no plugin id and stays with all it holds, while
    // gone is removed as a whole.
    EXPECT_EQ(plan.stale_copies, (std::vector<std::filesystem::path>{
                                     root / L"Map-Tools" / std::wstring(64, L'b'),
                                     root / L"gone",
                                 }));
}

// Start-up takes the symbols and settings of each loading plugin from these entries: while an
// update waits, that is the approved copy that loads, not the mod's newer folder.
TEST(StartPlan, SourceOfAPlannedPlugin) {
    PluginInventory inventory;
    inventory.trevn_folder = kTrevn;
    add_local(inventory, manifest_of("a"));
    // The mod offers 2.0.0 with hash B while the approval and the copy are for hash A, so there
    // are two possible entries for m and the test shows which one is chosen.
    add_mod_plugin(inventory, manifest_of("m", {}, "2.0.0"), "M", kHashB);
    add_copy(inventory, "m", kHashA, manifest_of("m"));
    trevn::PlayerChoices choices;
    approve(choices, "m", "M", kHashA);

    const trevn::StartPlan plan = trevn::plan_start(inventory, choices, {});
    ASSERT_EQ(plan.load.size(), 2u);
    // The result is compared by address: source_of has to hand out the entry inside the inventory.
    // The inventory must therefore outlive the pointer and not grow while it is in use.
    EXPECT_EQ(trevn::source_of(inventory, plan, plan.load[0]), &inventory.local_plugins[0].entry);
    EXPECT_EQ(trevn::source_of(inventory, plan, plan.load[1]),
              &*inventory.approved_copies[0].entry);
    // A planned plugin that refers to no plugin of the inventory has no source, and the answer is
    // null.
    EXPECT_EQ(trevn::source_of(inventory, plan, PlannedPlugin{}), nullptr);
    // Before classification a mod plugin is pending and answers its own folder's entry.
    EXPECT_EQ(trevn::mod_source(inventory, inventory.mod_plugins[0].plugin, 0),
              &inventory.mod_plugins[0].entry);
}

// The names are part of the text summary_of compares. A loading plugin has an empty name, and so
// does a number without a name of its own, which gives an empty string and not null.
TEST(StartPlan, KindNames) {
    EXPECT_STREQ(trevn::plan_kind_name(PlanKind::loads), "");
    EXPECT_STREQ(trevn::plan_kind_name(PlanKind::not_installed), "not-installed");
    EXPECT_STREQ(trevn::plan_kind_name(PlanKind::cannot_load), "cannot-load");
    EXPECT_STREQ(trevn::plan_kind_name(static_cast<PlanKind>(6)), "");
}

}  // namespace
