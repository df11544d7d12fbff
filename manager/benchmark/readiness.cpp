/*
 * Collects the facts that decide whether a series may start, words them as rows with a verdict and
 * a hint, and reduces the rows to one yes or no. readiness_facts asks the machine and the game
 * folder; readiness_rows works from the resulting struct and the current language alone, so the
 * same facts can be worded again without another look at the system. readiness_clear sees only the
 * rows, so a new condition takes effect by getting a blocking row.
 */
#include "manager/benchmark/readiness.h"

#include <windows.h>

#include <algorithm>

#include "core/formats/version.h"
#include "core/image/build_identity.h"
#include "core/plan/start_history.h"
#include "core/plan/start_plan.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/process_list.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// trevn-game loads in a planned start of the arm: it tells when the game is ready, and ends
// a benchmark start.
bool game_plugin_loads(const Diagnosis& diagnosis, bool with, const std::string& plugin_id) {
    StartConditions conditions;
    conditions.benchmark = BenchmarkArm{with, plugin_id};
    const StartPlan plan = plan_start(diagnosis.inventory, diagnosis.choices, conditions);
    const PlannedPlugin* game = plan.find("trevn-game");
    // A plugin absent from the plan counts as not loading, as does one planned in another way than
    // loads.
    return game != nullptr && game->kind == PlanKind::loads;
}

// Windows reports 0 for battery, 1 for mains and 255 for unknown. Unknown and a failed call both
// count as not on battery, so they give no warning.
bool on_battery() {
    SYSTEM_POWER_STATUS status{};
    return GetSystemPowerStatus(&status) && status.ACLineStatus == 0;
}

bool new_enough(const std::string& loader_version) {
    const std::optional<Version> installed = Version::parse(loader_version);
    return installed && Version::compare(*installed, *Version::parse(kBenchmarkLoaderVersion)) >= 0;
}

// A row blocks unless its caller passes false.
CheckRow row(std::string text, bool ok, std::string hint, bool blocking = true) {
    return CheckRow{std::move(text), ok, blocking, std::move(hint)};
}

}  // namespace

Readiness readiness_facts(const std::filesystem::path& game_folder, const Diagnosis& diagnosis,
                          const std::string& loader_version, const std::string& plugin_id) {
    Readiness readiness;
    readiness.steam_game = !is_gog_install(game_folder);
    readiness.steam_running = steam_running();
    readiness.game_running = process_running(L"eu4.exe");
    readiness.safe_mode_next = read_start_history(game_folder / L"trevn").safe_mode;
    readiness.on_battery = on_battery();
    readiness.loader_version = loader_version;
    readiness.plugin_id = plugin_id;
    // Both arms are planned, since a plugin choice that is fine in one arm could still keep
    // trevn-game out of the other.
    readiness.trevn_game_loads = game_plugin_loads(diagnosis, true, plugin_id) &&
                                 game_plugin_loads(diagnosis, false, plugin_id);
    // The matching entry is moved out and the search stops there. Without a match the plugin stays
    // empty, which readiness_rows words as not loading.
    for (BenchmarkPlugin& plugin : benchmark_plugins(diagnosis)) {
        if (plugin.id == plugin_id) {
            readiness.plugin = std::move(plugin);
            break;
        }
    }
    return readiness;
}

// Hints are filled in for passing rows too, so whoever shows the rows has to look at ok first.
std::vector<CheckRow> readiness_rows(const Readiness& readiness) {
    using i18n::format;
    using i18n::tr;
    std::vector<CheckRow> rows;
    const std::string& version = readiness.loader_version;
    rows.push_back(row(version.empty() ? tr("Trevn is not installed")
                                       : format("Trevn {0} is installed", {version}),
                       new_enough(version),
                       format("Install this Manager's Trevn on the Trevn page (the benchmark "
                              "needs Trevn {0} or newer).",
                              {kBenchmarkLoaderVersion})));
    rows.push_back(row(tr("trevn-game loads"), readiness.trevn_game_loads,
                       tr("Repair Trevn on the Trevn page.")));
    // Without Steam the row is left out rather than passed: seven rows instead of eight.
    if (readiness.steam_game) {
        rows.push_back(
            row(readiness.steam_running ? tr("Steam is running") : tr("Steam is not running"),
                readiness.steam_running,
                tr("Start Steam and sign in: the game starts with Steam, as you usually play.")));
    }
    rows.push_back(row(readiness.game_running ? tr("EU4 is running") : tr("EU4 is not running"),
                       !readiness.game_running, tr("Close the game.")));
    rows.push_back(row(readiness.safe_mode_next ? tr("The next start would be in safe mode")
                                                : tr("The next start is not in safe mode"),
                       !readiness.safe_mode_next,
                       tr("Start EU4 once with Play EU4 and reach the menu: that start is the "
                          "safe one, the next is normal.")));
    const std::string name =
        readiness.plugin_id.empty() ? tr("The compared plugin") : readiness.plugin_id;
    const std::optional<BenchmarkPlugin>& plugin = readiness.plugin;
    rows.push_back(row(plugin ? format("{0} {1} is enabled and loads", {name, plugin->version})
                              : format("{0} does not load", {name}),
                       plugin.has_value(), tr("Turn it on, or approve it, on the Plugins page.")));
    // Without a plugin this row passes, but the row before it has failed then, so the series stays
    // blocked.
    const bool update_waits = plugin && plugin->update_waits;
    rows.push_back(row(update_waits ? format("A Workshop update of {0} waits for approval", {name})
                                    : tr("No Workshop update waits for approval"),
                       !update_waits, tr("Approve or keep the update on the Plugins page first.")));
    // The one row that only warns: it can fail while readiness_clear still says yes.
    rows.push_back(row(
        readiness.on_battery ? tr("Running on battery: starts may be slower") : tr("Plugged in"),
        !readiness.on_battery, tr("Plug the computer in for times like your usual ones."), false));
    return rows;
}

bool readiness_clear(const std::vector<CheckRow>& rows) {
    return std::none_of(rows.begin(), rows.end(),
                        [](const CheckRow& row) { return row.blocking && !row.ok; });
}

}  // namespace trevn::manager
