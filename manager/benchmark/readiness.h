#pragma once
// Whether a benchmark series may start: the conditions the Benchmark page lists before the
// start, each with a verdict and what the player can do.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "manager/benchmark/benchmark_environment.h"

namespace trevn::manager {

struct Diagnosis;

// The loader the benchmark needs at least: the first that writes start records.
inline constexpr const char kBenchmarkLoaderVersion[] = "1.4.0";

struct Readiness {
    bool steam_game = false;  // not a GOG install: Steam matters only then
    bool steam_running = false;
    bool game_running = false;    // some eu4.exe runs
    bool safe_mode_next = false;  // the next start would be a safe-mode start
    bool on_battery = false;
    std::string loader_version;     // the installed loader's; empty when none is installed
    bool trevn_game_loads = false;  // in the planned starts of both arms
    std::string plugin_id;
    std::optional<BenchmarkPlugin> plugin;  // the comparable plugin with that id
};

struct CheckRow {
    std::string text;  // translated
    bool ok = false;
    bool blocking = true;  // a row that fails keeps the series from starting
    std::string hint;      // translated: what the player can do
};

// The facts of the game folder and its diagnosis, and of the machine now: one process list,
// one power status, the start history and two start plans.
Readiness readiness_facts(const std::filesystem::path& game_folder, const Diagnosis& diagnosis,
                          const std::string& loader_version, const std::string& plugin_id);
std::vector<CheckRow> readiness_rows(const Readiness& readiness);
// No blocking row fails; also true for no rows.
bool readiness_clear(const std::vector<CheckRow>& rows);

}  // namespace trevn::manager
