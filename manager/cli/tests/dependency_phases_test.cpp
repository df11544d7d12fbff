/*
 * Runs the whole plugin check on small folder trees to see when a dependency's phase is reported.
 * Each case writes the checked plugin `early` and, beside it or under the game's folder, perhaps a
 * folder `late`, then compares the problems and the status. The helpers build the manifests as
 * text, so that a case needs to state only its phase, dependency and place.
 */
#include "manager/cli/dependency_phases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/cli/plugin_check.h"
#include "manager/cli/tests/check_fixtures.h"

namespace trevn::cli {
namespace {

using test::listed;
using test::TempFolder;

std::string plugin_toml(const std::string& id, const std::string& phase,
                        const std::string& extra = "") {
    // `extra` has to come last: it holds [[dependencies]] tables, and a top-level key after one
    // would belong to that table. The fixed version 1.2.0 is what the `>=2.0.0` case fails to
    // match.
    return "id = \"" + id + "\"\nname = \"" + id + "\"\nversion = \"1.2.0\"\napi = 2\nentry = \"" +
           id + ".dll\"\naffects_gameplay = false\nphase = \"" + phase + "\"\n" + extra;
}

std::string dependency(const std::string& id, const std::string& version = "*",
                       bool optional = false) {
    return "[[dependencies]]\nid = \"" + id + "\"\nversion = \"" + version + "\"\noptional = " +
           (optional ? "true" : "false") + "\n";
}

TEST(CheckDependencyPhases, RefusesAnEarlyPluginNeedingAMainPhaseOneWhereTheLoaderFindsIt) {
    // `~` is the root of the temporary folder, which holds both the plugins and the game, so the
    // path goes on with plugins/early.
    const std::string refused =
        "~/plugins/early/plugin.toml:0: early plugin cannot depend on main-phase plugin 'late': "
        "the loader skips this plugin; load it in the main phase, or make the dependency optional";
    struct Case {
        const char* what;
        std::string phase;           // of the checked plugin
        std::string dependencies;    // its [[dependencies]]
        std::string late_beside;     // plugin.toml of plugins/late; empty: none
        std::string late_in_game;    // plugin.toml of game/trevn/plugins/late; empty: none
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"beside it", "early", dependency("late"), plugin_toml("late", "main"), "", {refused}},
        {"in the game's plugins", "early", dependency("late"), "", plugin_toml("late", "main"),
         {refused}},
        {"early on early", "early", dependency("late"), plugin_toml("late", "early"), "", {}},
        {"a main-phase plugin may", "main", dependency("late"), plugin_toml("late", "main"), "",
         {}},
        {"an optional dependency", "early", dependency("late", "*", true),
         plugin_toml("late", "main"), "", {}},
        {"another version: the loader refuses it for that", "early", dependency("late", ">=2.0.0"),
         plugin_toml("late", "main"), "", {}},
        {"nowhere to be found", "early", dependency("late"), "", "", {}},
        {"a folder holding another plugin", "early", dependency("late"),
         plugin_toml("other", "main"), "", {}},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps a `late` written by one from being found by the next.
        TempFolder folder;
        folder.write(L"plugins\\early\\plugin.toml", plugin_toml("early", c.phase, c.dependencies));
        // The DLL exports the load function and imports only KERNEL32.dll, so it adds no problem
        // of its own to the exact list compared below.
        folder.write(L"plugins\\early\\early.dll", test::entry_dll());
        if (!c.late_beside.empty()) folder.write(L"plugins\\late\\plugin.toml", c.late_beside);
        if (!c.late_in_game.empty()) {
            folder.write(L"game\\trevn\\plugins\\late\\plugin.toml", c.late_in_game);
        }
        CheckOptions options;
        options.folder = folder / L"plugins\\early";
        // eu4.exe lies in the folder that holds trevn\plugins, which leads the check to the game's
        // own plugins.
        options.exe = folder.write(L"game\\eu4.exe", "not read: the plugin has no symbols");
        options.check_translations = false;
        const CheckReport report = check_plugin(options);
        EXPECT_EQ(listed(report.problems, folder.path()), c.problems) << c.what;
        EXPECT_EQ(report.status, c.problems.empty() ? CheckStatus::passed : CheckStatus::problems)
            << c.what;
    }
}

}  // namespace
}  // namespace trevn::cli
