// The start plan in the stand-in game: a game folder with a few plugins and a user folder
// with one enabled mod; start-up takes stock, plans, acts on the plan and logs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/plan/folder_fingerprint.h"
#include "core/tests/unix_links.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;

std::string manifest(const std::string& id, const std::string& extra = "") {
    return "id = \"" + id + "\"\nname = \"" + id + "\"\nversion = \"1.0.0\"\napi = 2\n" +
           "entry = \"plugin.dll\"\naffects_gameplay = false\n" + extra;
}

void add_plugin(const std::filesystem::path& folder, const std::string& id,
                const std::string& extra = "") {
    test::write_file(folder / L"plugin.toml", manifest(id, extra));
    test::write_file(folder / L"plugin.dll", "not loaded at this stage");
}

const char* kApproved = "2026-12-13T10:20:30Z";

// A game folder whose plugins cover each outcome of a plan, and a user folder with one
// enabled mod that carries three plugins.
struct PlannedGame {
    GameFolder game;
    test::TempFolder user;
    std::filesystem::path mod_folder;
    std::string approved_hash;

    PlannedGame() {
        const std::filesystem::path plugins = game.trevn() / L"plugins";
        add_plugin(plugins / L"a-loads", "a-loads", "settings = \"settings.toml\"\n");
        test::write_file(plugins / L"a-loads" / L"settings.toml",
                         "[setting.speed]\ntype = \"int\"\ndefault = 3\nlabel = \"Speed\"\n\n"
                         "[setting.window]\ntype = \"bool\"\ndefault = true\nlabel = \"Window\"\n");
        test::write_file(game.trevn() / L"data" / L"a-loads" / L"settings.toml", "speed = 7\n");
        add_plugin(plugins / L"b-off", "b-off");
        add_plugin(plugins / L"c-needs", "c-needs",
                   "\n[[dependencies]]\nid = \"d-missing\"\nversion = \"^1\"\n");
        add_plugin(plugins / L"e-shared", "e-shared");
        test::write_file(game.trevn() / L"trevn.toml", "disabled_plugins = [\"b-off\"]\n");

        test::write_file(user.path / L"dlc_load.json",
                         "{\"enabled_mods\":[\"mod/fixture.mod\"],\"disabled_dlcs\":[]}");
        test::write_file(user.path / L"mod" / L"fixture.mod",
                         "name=\"Fixture mod\"\npath=\"mod/fixture\"\n");
        mod_folder = user.path / L"mod" / L"fixture";
        test::write_file(mod_folder / L"descriptor.mod", "name=\"Fixture mod\"\n");
        add_plugin(mod_folder / L"trevn" / L"f-waits", "f-waits");
        add_plugin(mod_folder / L"trevn" / L"e-shared", "e-shared");
        add_plugin(mod_folder / L"trevn" / L"g-approved", "g-approved");
        // Approved with the folder as it is; its approved copy is still to be made.
        approved_hash = hash_plugin_folder(mod_folder / L"trevn" / L"g-approved").hash;
        test::write_file(game.trevn() / L"trust.toml",
                         "[[plugin]]\nid = \"g-approved\"\nversion = \"1.0.0\"\n"
                         "mod = \"mod/fixture.mod\"\nmod_name = \"Fixture mod\"\n"
                         "workshop_id = \"\"\nhash = \"" +
                             approved_hash + "\"\napproved = " + kApproved + "\n");
        // A copy of a plugin the player no longer approves.
        test::write_file(stale_copy() / L"plugin.toml", manifest("z-revoked"));
    }

    std::filesystem::path stale_copy() const {
        return game.trevn() / L"data" / L"trevn" / L"approved" / L"z-revoked" /
               std::filesystem::path(std::string(64, 'a'));
    }

    std::filesystem::path copy_folder() const {
        return game.trevn() / L"data" / L"trevn" / L"approved" / L"g-approved" /
               std::filesystem::path(approved_hash);
    }

    RunResult run(const std::wstring& more = L"") const {
        return game.run({}, L"-userdir=" + user.path.wstring() + more);
    }
};

// The entries from "discovered" to the player's language, with the time of the summary
// lines left out. (What the plugins' loading logs next is not the plan's.)
std::vector<std::string> plan_entries(const std::string& log) {
    std::vector<std::string> entries = test::log_entries(log);
    auto first = std::find_if(entries.begin(), entries.end(), [](const std::string& entry) {
        return entry.rfind("info  [trevn] discovered ", 0) == 0;
    });
    auto last = std::find_if(first, entries.end(), [](const std::string& entry) {
        return entry.rfind("info  [trevn] the player's language: ", 0) == 0;
    });
    if (last != entries.end()) ++last;
    std::vector<std::string> plan(first, last);
    const std::regex time(" at [0-9]+\\.[0-9] ms$");
    for (std::string& entry : plan) entry = std::regex_replace(entry, time, " at ? ms");
    return plan;
}

TEST(StartupPlan, LogsWhatLoadsWhatDoesNotAndWhy) {
    PlannedGame planned;
    const RunResult run = planned.run();
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> entries = plan_entries(planned.game.log());

    const std::string approved_prefix =
        "info  [trevn] g-approved from mod 'Fixture mod' (local mod): ";
    const std::string copy = utf8_from_wide(planned.copy_folder().wstring());
    ASSERT_EQ(entries.size(), 10u) << run.output;
    EXPECT_EQ(entries[0], "info  [trevn] discovered 4 plugin folder(s) in " +
                              utf8_from_wide((planned.game.trevn() / L"plugins").wstring()));
    EXPECT_EQ(entries[1], approved_prefix + "made the approved copy");
    // The approved plugin loads from its copy, whatever happens to the mod's folder.
    EXPECT_EQ(entries[2].rfind(approved_prefix, 0), 0u) << entries[2];
    EXPECT_NE(entries[2].find("; loads from " + copy), std::string::npos) << entries[2];
    EXPECT_EQ(entries[3],
              "info  [trevn] e-shared: the local plugin in trevn/plugins wins over the same id "
              "in mod(s) 'Fixture mod'");
    EXPECT_EQ(entries[4], "info  [trevn] found 3 plugin(s) in 1 enabled mod(s) at ? ms");
    const std::vector<std::string> skipped(entries.begin() + 5, entries.begin() + 8);
    const std::string waits =
        "WARN  [trevn] f-waits: skipped \u2014 from mod 'Fixture mod' "
        "(local mod): waiting for approval (hash " +
        short_hash(hash_plugin_folder(planned.mod_folder / L"trevn" / L"f-waits").hash) + ")";
    EXPECT_EQ(skipped,
              (std::vector<std::string>{
                  waits,
                  "WARN  [trevn] b-off: skipped \u2014 disabled in trevn.toml",
                  "WARN  [trevn] c-needs: skipped \u2014 requires plugin 'd-missing' (^1), "
                  "which is not loaded",
              }));
    EXPECT_EQ(entries[8], "info  [trevn] resolved 3 plugin(s) to load at ? ms");
    EXPECT_EQ(entries[9].rfind("info  [trevn] the player's language: ", 0), 0u) << entries[9];
    EXPECT_TRUE(std::filesystem::is_regular_file(planned.copy_folder() / L"plugin.toml"));
    EXPECT_FALSE(std::filesystem::exists(planned.stale_copy().parent_path()));
}

// A trust.toml that is there but cannot be read (another program holds it) approves nothing:
// no plugin from a mod loads, no approved copy is removed or made, and the log says why.
TEST(StartupPlan, AnUnreadableTrustFileRemovesNoCopyAndLoadsNoModPlugin) {
    PlannedGame planned;
    const std::filesystem::path trust = planned.game.trevn() / L"trust.toml";
    RunResult run;
    {
        const HANDLE held = CreateFileW(trust.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        run = planned.run();
        CloseHandle(held);
    }
    ASSERT_TRUE(run.finished) << run.output;
    const std::string log = planned.game.log();
    EXPECT_NE(log.find("WARN  [trevn] trevn/trust.toml does not parse (cannot read " +
                       utf8_from_wide(trust.wstring()) +
                       " (error 32)): no plugin from a mod is approved until it is fixed or "
                       "removed"),
              std::string::npos)
        << log;
    EXPECT_TRUE(std::filesystem::is_regular_file(planned.stale_copy() / L"plugin.toml"));
    EXPECT_FALSE(std::filesystem::exists(planned.copy_folder()));
    EXPECT_EQ(log.find("; loads from "), std::string::npos) << log;
    EXPECT_NE(log.find("WARN  [trevn] g-approved: skipped \u2014 from mod 'Fixture mod'"),
              std::string::npos)
        << log;
}

// The approved copies are judged by the names the file system matches: a folder G-Approved
// holds g-approved's copies and keeps the one in use; a stale copy goes; what stands for no
// plugin id or no fingerprint stays.
TEST(StartupPlan, RemovesOnlyStaleApprovedCopies) {
    PlannedGame planned;
    const std::filesystem::path root = planned.game.trevn() / L"data" / L"trevn" / L"approved";
    const std::filesystem::path in_use =
        root / L"G-Approved" / wide_from_utf8(planned.approved_hash);
    add_plugin(in_use, "g-approved");
    const std::filesystem::path stale = root / L"G-Approved" / std::wstring(64, L'b');
    add_plugin(stale, "g-approved");
    test::write_file(root / L"G-Approved" / L"notes" / L"mine.txt", "kept");
    test::write_file(root / L"My Plugins" / L"mine.txt", "kept");
    const RunResult run = planned.run();
    ASSERT_TRUE(run.finished) << run.output;
    const std::string log = planned.game.log();
    EXPECT_TRUE(std::filesystem::is_regular_file(in_use / L"plugin.toml")) << log;
    // Found intact, so not made again.
    EXPECT_EQ(log.find("made the approved copy"), std::string::npos) << log;
    EXPECT_NE(log.find("; loads from "), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(stale)) << log;
    EXPECT_FALSE(std::filesystem::exists(planned.stale_copy().parent_path())) << log;
    EXPECT_TRUE(std::filesystem::exists(root / L"G-Approved" / L"notes" / L"mine.txt"));
    EXPECT_TRUE(std::filesystem::exists(root / L"My Plugins" / L"mine.txt"));
}

// An approved root that is a link leads elsewhere: nothing behind it is removed, and the log
// says so. (Wine makes the link on its Unix side.)
TEST(StartupPlan, LeavesCopiesBehindALinkedApprovedRootAlone) {
    PlannedGame planned;
    const std::filesystem::path root = planned.game.trevn() / L"data" / L"trevn" / L"approved";
    const test::TempFolder elsewhere;
    const std::filesystem::path behind = elsewhere.path / L"z-revoked" / std::wstring(64, L'a');
    test::write_file(behind / L"plugin.toml", manifest("z-revoked"));
    std::filesystem::remove_all(root);
    if (!test::make_unix_symlink(root, elsewhere.path)) {
        GTEST_SKIP() << "no link can be made here (Unix links exist only under Wine)";
    }
    const RunResult run = planned.run();
    test::remove_unix_symlink(root);
    ASSERT_TRUE(run.finished) << run.output;
    const std::string log = planned.game.log();
    EXPECT_TRUE(std::filesystem::is_regular_file(behind / L"plugin.toml")) << log;
    EXPECT_NE(log.find("WARN  [trevn] stale approved copy: " + utf8_from_wide(root.wstring()) +
                       " is a link; approved copies behind it are left alone"),
              std::string::npos)
        << log;
}

// A trevn.toml that is there but cannot be read loads nothing and says why.
TEST(StartupPlan, AnUnreadableTrevnTomlLoadsNothing) {
    PlannedGame planned;
    const std::filesystem::path toml = planned.game.trevn() / L"trevn.toml";
    RunResult run;
    {
        const HANDLE held = CreateFileW(toml.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        run = planned.run();
        CloseHandle(held);
    }
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> entries = test::log_entries(planned.game.log());
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        "ERROR [trevn] trevn.toml cannot be read (line 0): File could not be "
                        "opened for reading (error 32); no plugins loaded until it is fixed"),
              entries.end())
        << planned.game.log();
    EXPECT_TRUE(plan_entries(planned.game.log()).empty()) << planned.game.log();
    EXPECT_TRUE(std::filesystem::exists(planned.stale_copy()));
}

TEST(StartupPlan, AnApprovedCopyThatCannotBeMadeIsAWarning) {
    PlannedGame planned;
    // A file where the plugin's folder of approved copies belongs.
    test::write_file(planned.copy_folder().parent_path(), "in the way");
    const RunResult run = planned.run(L" --until \"status:\"");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> entries = plan_entries(planned.game.log());
    ASSERT_GE(entries.size(), 2u) << planned.game.log();
    const std::string warning =
        "WARN  [trevn] g-approved from mod 'Fixture mod' (local mod): "
        "cannot make its approved copy: ";
    EXPECT_EQ(entries[1].rfind(warning, 0), 0u) << entries[1];
    EXPECT_GT(entries[1].size(), warning.size()) << "the reason is missing";
    EXPECT_TRUE(std::filesystem::is_regular_file(planned.copy_folder().parent_path()));
    // The plugin reaches the plugin manager with that reason and fails with it, the same text
    // after "not loaded; ", without its DLL being touched.
    const std::string reason =
        entries[1].substr(entries[1].find("cannot make its approved copy: "));
    const std::vector<std::string> all = test::log_entries(planned.game.log());
    EXPECT_NE(
        std::find(all.begin(), all.end(), "ERROR [trevn] g-approved 1.0.0: not loaded; " + reason),
        all.end())
        << planned.game.log();
}

TEST(StartupPlan, MovesRetiredSettingsIntoTrevnToml) {
    GameFolder game;
    const std::filesystem::path plugin = game.trevn() / L"plugins" / L"h-retired";
    add_plugin(plugin, "h-retired",
               "settings = \"settings.toml\"\n\n[[modules]]\nid = \"m\"\nname = \"M\"\n"
               "affects_gameplay = false\n");
    test::write_file(plugin / L"settings.toml",
                     "[setting.speed]\ntype = \"int\"\ndefault = 1\nlabel = \"Speed\"\n\n"
                     "[retired.mode]\nmodule = \"m\"\noff = [false]\non = [true]\n");
    const std::filesystem::path values = game.trevn() / L"data" / L"h-retired" / L"settings.toml";
    test::write_file(values, "mode = false\n");
    test::write_file(game.trevn() / L"trevn.toml",
                     "enabled = true\ndisabled_plugins = [\"nobody\"]\n"
                     "allow_ironman = [\"h-retired\"]\n");

    const RunResult run = game.run();
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> entries = plan_entries(game.log());
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        "info  [h-retired] removed the retired setting(s) mode = false from "
                        "settings.toml (nothing else was in it: the file is removed)"),
              entries.end())
        << game.log();
    EXPECT_FALSE(std::filesystem::exists(values));
    EXPECT_NE(test::read_file(game.trevn() / L"trevn.toml").find("\"h-retired.m\""),
              std::string::npos);
    // The record holds the player's lists as this start read them: the switch the retired
    // setting stood for is in trevn.toml now, but the player never set it.
    EXPECT_NE(test::read_file(game.trevn() / L"data" / L"trevn" / L"last-start.toml")
                  .find("\n[trevn_toml]\ndisabled_plugins = [\"nobody\"]\n"
                        "allow_ironman = [\"h-retired\"]\nallow_multiplayer = []\n"
                        "enabled_modules = []\ndisabled_modules = []\n"),
              std::string::npos)
        << test::read_file(game.trevn() / L"data" / L"trevn" / L"last-start.toml");
}

TEST(StartupPlan, WritesWhatThisStartUsedToLastStart) {
    PlannedGame planned;
    const RunResult run = planned.run();
    ASSERT_TRUE(run.finished) << run.output;
    const std::string text =
        test::read_file(planned.game.trevn() / L"data" / L"trevn" / L"last-start.toml");
    ASSERT_FALSE(text.empty()) << planned.game.log();
    const std::string expected_tail =
        "format = 1\n"
        "trevn = \"1.27.0\"\n";
    EXPECT_NE(text.find(expected_tail), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nwritten = \"20[0-9]{2}-[0-9]{2}-[0-9]{2}T"
                                                   "[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"\n")))
        << text;
    EXPECT_NE(text.find("safe_mode = false\n\n[trevn_toml]\ndisabled_plugins = [\"b-off\"]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n[[approval]]\nid = \"g-approved\"\nmod = \"mod/fixture.mod\"\n"
                        "version = \"1.0.0\"\nhash = \"" +
                        planned.approved_hash + "\"\n"),
              std::string::npos)
        << text;
    // Every setting of a plugin that loads: the player's value, else the default.
    EXPECT_NE(text.find("\n[settings.\"a-loads\"]\nspeed = 7\nwindow = true\n"), std::string::npos)
        << text;
}

TEST(StartupPlan, ASafeModeStartLoadsNothingAndSaysSoInLastStart) {
    PlannedGame planned;
    test::write_file(planned.game.trevn() / L"data" / L"trevn" / L"unfinished-starts.txt", "2\n");
    const RunResult run = planned.run();
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> entries = plan_entries(planned.game.log());
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        "info  [trevn] resolved 0 plugin(s) to load at ? ms"),
              entries.end())
        << planned.game.log();
    // No plugin from a mod is announced as loading.
    for (const std::string& entry : entries) {
        EXPECT_EQ(entry.find("; loads from "), std::string::npos) << entry;
    }
    const std::string text =
        test::read_file(planned.game.trevn() / L"data" / L"trevn" / L"last-start.toml");
    EXPECT_NE(text.find("safe_mode = true\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("[settings."), std::string::npos) << text;
}

// A mod may carry any bytes: a plugin.toml whose key path has a hundred thousand parts, which
// would overflow the stack in the TOML library, costs only that plugin its start.
TEST(StartupPlan, AModPluginWithADeepKeyPathIsSkippedWithItsReason) {
    std::string path = "a";
    for (int i = 1; i < 100000; ++i) path += ".a";
    const struct {
        const char* name;
        std::string text;
    } shapes[] = {
        {"header", "id = \"deep\"\n[" + path + "]\n"},
        {"key", "id = \"deep\"\n" + path + " = 1\n"},
    };
    for (const auto& shape : shapes) {
        PlannedGame planned;
        const std::filesystem::path deep = planned.mod_folder / L"trevn" / L"deep";
        test::write_file(deep / L"plugin.toml", shape.text);
        test::write_file(deep / L"plugin.dll", "not loaded at this stage");
        const RunResult run = planned.run();
        ASSERT_TRUE(run.finished) << shape.name << run.output;
        EXPECT_EQ(run.exit_code, 0u) << shape.name << run.output;
        const std::vector<std::string> entries = plan_entries(planned.game.log());
        const auto has = [&](const std::string& wanted) {
            return std::find(entries.begin(), entries.end(), wanted) != entries.end();
        };
        EXPECT_TRUE(
            has("WARN  [trevn] deep: skipped \u2014 from mod 'Fixture mod' (local mod): "
                "plugin.toml: key path with more than 64 parts (line 2)"))
            << shape.name << "\n"
            << planned.game.log();
        EXPECT_TRUE(has("info  [trevn] resolved 3 plugin(s) to load at ? ms"))
            << shape.name << "\n"
            << planned.game.log();
    }
}

}  // namespace
}  // namespace trevn
