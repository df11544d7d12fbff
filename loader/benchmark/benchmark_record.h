#pragma once
// benchmark-start.json: the record of one benchmark start that the manager's benchmark reads
// after each start. Written when the game is ready ("ready") and when the start ends ("end").
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/benchmark/benchmark_service.h"
#include "loader/plugin_manager.h"

namespace trevn {

struct LoaderState;

struct BenchmarkPluginEntry {
    std::string id;
    std::string version;               // the manifest's, for a plugin the plan loads; else empty
    std::optional<PluginState> state;  // none while the plugin has no outcome yet
    bool by_arm = false;               // a plugin the plan left out: the arm did it
    std::string reason;                // a plugin the plan left out: its reason's class name
    std::optional<BenchmarkParticipant> participant;
};

struct BenchmarkGameOpens {
    uint64_t files = 0;
    double ms = 0.0;
};

struct BenchmarkRecord {
    std::string write;  // "ready" or "end"
    std::string loader_version;
    bool arm_with = false;
    std::string arm_plugin;
    uint32_t process_id = 0;
    int64_t qpc_frequency = 0;
    int64_t entry_qpc = 0;
    int64_t ready_qpc = 0;  // 0 while the game is not ready
    uint64_t entry_filetime = 0;
    uint64_t creation_filetime = 0;  // 0 when the process's creation time is unknown
    std::vector<BenchmarkPluginEntry> plugins;
    std::optional<BenchmarkGameOpens> game_first_opens;  // none when the opens were not timed
    std::optional<bool> first_start_since_boot;
    std::optional<bool> definitions_changed;
    std::optional<bool> input_during_start;
};

// trevn/data/trevn/benchmark-start.json of the state's loader folder.
std::filesystem::path benchmark_start_path(const LoaderState& state);

// One snapshot of the start as it stands now.
BenchmarkRecord make_benchmark_record(std::string_view write, const LoaderState& state);

// The file's exact text: JSON without blanks, a line feed before the timing, the plugins
// and each plugin entry, the first opens and the labels, and after the closing brace. Texts
// are written as valid UTF-8.
std::string benchmark_record_json(const BenchmarkRecord& record);

// Writes the record atomically; false with the error text on failure.
bool write_benchmark_record(const BenchmarkRecord& record, const std::filesystem::path& path,
                            std::string& error);

// A number as the record writes it: "-" for a set sign bit, then the shortest text that
// reads back to the same double, fixed or scientific, whichever is shorter.
std::string json_number(double value);

}  // namespace trevn
