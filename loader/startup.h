#pragma once
// Start-up: everything the loader does on the game's main thread before the game's own
// code runs, and the one process-wide state record that later stages read.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/deferred_closes.h"
#include "core/formats/benchmark_arm.h"
#include "core/image/build_identity.h"
#include "core/plan/crash_summaries.h"
#include "core/plan/inventory.h"
#include "core/plan/mod_plugins.h"
#include "core/plan/safe_mode.h"
#include "core/plan/start_plan.h"
#include "core/plan/trust_toml.h"
#include "loader/benchmark/benchmark_state.h"
#include "loader/changes/change_registry.h"
#include "loader/plugin_handle.h"
#include "loader/plugin_manager.h"
#include "loader/services.h"
#include "loader/session_gate.h"
#include "trevn/trevn.h"

namespace trevn {

class ControlState;

// The loader reports the same version that plugins are planned against.
inline constexpr const char* kLoaderVersion = kTrevnVersionText;
inline constexpr uint32_t kPluginInterfaceVersion = 2;

// What the control service needs to know about plugins from mods at this start.
struct ControlPreparation {
    ModDiscovery mod_discovery;            // the inventory's
    std::vector<Approval> approvals;       // of trust.toml as this start read it
    std::vector<ModPlugin> mod_plugins;    // the plan's, with their approval states
    std::vector<std::string> start_notes;  // the inventory's problems, then the plan's warnings
};

struct LoaderState {
    std::wstring game_folder;                 // the folder of eu4.exe
    std::wstring loader_folder;               // game folder joined with "trevn"
    std::wstring executable_path;             // of the game module
    std::string executable_name;              // file name of the executable path
    std::string last_start_text;              // as written at this start; empty when not
    ImageIdentity identity;                   // the game image's header fields
    const KnownBuild* known_build = nullptr;  // the known build the identity matches, or null
    // What plugins learn about the game; its SHA-256 is set once the file has been checked.
    TrevnGameInfo game_info{};
    std::unique_ptr<ChangeRegistry> change_registry;
    // The plugin files the inventory read, closed by the main-phase thread once the game runs.
    DeferredCloses inventory_files;
    bool profile = false;  // profile = true in trevn.toml
    ServiceRegistry services;
    std::unique_ptr<SessionGate> session_gate;  // the ironman and multiplayer gate
    HostContext host_context;                   // the registry, the services and the game module
    TrevnHost host_table{};                     // the one table every plugin gets
    std::unique_ptr<PluginManager> plugin_manager;
    std::optional<BenchmarkArm> benchmark_arm;  // set only when TREVN_BENCHMARK parsed
    // Armed while this start still counts as one that has not seen the game become ready.
    StartMarker start_marker;
    UnfinishedStarts unfinished;
    std::vector<std::string> crash_reports;       // names of the reports in trevn/crashes
    std::vector<CrashSummary> safe_mode_crashes;  // the newest reports, in safe mode only
    std::filesystem::path user_folder;            // the game's user folder for this start
    ControlPreparation control_preparation;
    std::unique_ptr<PluginInventory> inventory;
    std::unique_ptr<ControlState> control_state;  // what trevn.control reads
    // Why the approved copy of a mod plugin could not be made, by its index among the plan's
    // mod plugins; a plugin from it fails to load with copy_failed.
    std::map<std::int32_t, std::string> copy_errors;
    int64_t start_counter = 0;  // performance counter, first thing in start-up
    int64_t counter_frequency = 0;
    uint64_t start_time = 0;  // FILETIME, right after the counter
    uint64_t start_ticks64 = 0;
    uint32_t start_ticks32 = 0;
    std::atomic<bool> main_phase_done{false};  // written by the main-phase thread
    BenchmarkState benchmark;                  // the service, and a benchmark start's timings
};

// The state of this process; null until start-up has begun (and for good when it never
// ran). Never freed.
LoaderState* loader_state();

// The sequence itself; may throw.
void startup_impl(const std::wstring& game_folder);
// Runs start-up for the game in this folder and catches every exception, logging it; the
// game's own entry runs afterwards whatever happened here. The sequence is startup_impl but
// in the tests of that promise.
void startup(const std::wstring& game_folder,
             void (*sequence)(const std::wstring& game_folder) = startup_impl);

// The build line of the log: "game build: " + the known build id or "unknown" + the four
// header fields.
std::string game_build_line(const ImageIdentity& identity, const KnownBuild* known_build);

// The note on the stack guarantee that new threads get because the processor state of an
// exception does not fit the default one (`size` in bytes); empty when there is none.
std::string stack_guarantee_line(uint32_t size);

// The folder of the loader's own data: trevn/data/trevn.
std::filesystem::path loader_data_folder(const LoaderState& state);

// Whether the plan loads the text plugin "oru"; only then may the player's language be
// Chinese, Japanese or Korean because the store client or Windows says so.
bool loads_text_plugin(const StartPlan& plan);

// Milliseconds since start-up began, and their text ("12.3 ms").
double ms_since_start();
std::string ms_text();

// A debug line "start-up: <step> at <ms>": with log_level = "debug" the log shows where the
// time of a slow start goes.
void log_step(std::string_view step);

}  // namespace trevn
