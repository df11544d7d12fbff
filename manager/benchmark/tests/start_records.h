#pragma once
// Start records made as the loader makes them: its own record type and writer, read back
// by the manager's reader. Series tests script their starts from these.
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "loader/benchmark/benchmark_record.h"
#include "manager/benchmark/benchmark_series.h"
#include "manager/benchmark/start_record.h"

namespace trevn::manager::test {

inline constexpr std::int32_t W = kArmWithout;
inline constexpr std::int32_t H = kArmWith;
inline constexpr char kCompared[] = "fast-map";
inline constexpr std::uint32_t kProcessId = 4242;
inline constexpr std::uint64_t kCreation = 133800000000000000;

// A participant with two fields (a count and an enum) and their values.
inline BenchmarkParticipant participant(std::string id, std::optional<BenchmarkOpenCost> cost) {
    BenchmarkParticipant result;
    result.id = std::move(id);
    result.fields.push_back(BenchmarkFieldDecl{
        "tiles", TREVN_BENCHMARK_INT, TREVN_BENCHMARK_UNIT_COUNT, "Tiles drawn", {}});
    result.fields.push_back(BenchmarkFieldDecl{
        "cache", TREVN_BENCHMARK_ENUM, TREVN_BENCHMARK_UNIT_NONE, "", {"cold", "warm"}});
    result.values.push_back(std::int64_t{812});
    result.values.push_back(std::uint32_t{1});
    result.done = true;
    result.open_cost = cost;
    return result;
}

// The record of a start of the arm that took `ms` to the menu: the game plugin loaded, the
// compared plugin loaded and taking part (arm "with") or turned off by the arm ("without"),
// and the game's own first opens of 200 files in 20 ms (warm by the game's measure).
inline BenchmarkRecord loader_record(std::int32_t arm, double ms) {
    BenchmarkRecord record;
    record.write = "end";
    record.loader_version = "1.27.0";
    record.arm_with = arm == kArmWith;
    record.arm_plugin = kCompared;
    record.process_id = kProcessId;
    record.qpc_frequency = 10000000;
    record.entry_qpc = 5000000;
    record.ready_qpc = record.entry_qpc + std::llround(ms * 10000.0);
    record.creation_filetime = kCreation;
    record.entry_filetime = kCreation;

    BenchmarkPluginEntry game;
    game.id = "trevn-game";
    game.version = "1.27.0";
    game.state = PluginState::loaded;
    record.plugins.push_back(game);

    BenchmarkPluginEntry compared;
    compared.id = kCompared;
    if (arm == kArmWith) {
        compared.version = "2.1.0";
        compared.state = PluginState::loaded;
        compared.participant = participant(kCompared, BenchmarkOpenCost{10, 0.3});
    } else {
        compared.state = PluginState::disabled;
        compared.by_arm = true;
    }
    record.plugins.push_back(compared);
    record.game_first_opens = BenchmarkGameOpens{200, 20.0};
    record.first_start_since_boot = false;
    record.definitions_changed = false;
    record.input_during_start = false;
    return record;
}

inline BenchmarkPluginEntry* loader_entry(BenchmarkRecord& record, std::string_view id) {
    for (BenchmarkPluginEntry& entry : record.plugins) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// The loader's text read back; a record the reader refuses fails the test that uses it.
inline StartRecord read_back(const BenchmarkRecord& record) {
    std::string error;
    std::optional<StartRecord> parsed = parse_start_record(benchmark_record_json(record), error);
    if (!parsed) throw std::runtime_error("the loader's record does not read back: " + error);
    return std::move(*parsed);
}

inline StartOutcome outcome_of(const BenchmarkRecord& record) {
    StartOutcome outcome;
    outcome.record = read_back(record);
    return outcome;
}

// A start of the arm that reached the menu and quit by itself, classified warm.
inline StartOutcome warm_start(std::int32_t arm, double ms) {
    return outcome_of(loader_record(arm, ms));
}

// The same start with the game's first opens of 200 files in 400 ms: cold.
inline StartOutcome cold_start(std::int32_t arm, double ms) {
    BenchmarkRecord record = loader_record(arm, ms);
    record.game_first_opens = BenchmarkGameOpens{200, 400.0};
    if (BenchmarkPluginEntry* compared = loader_entry(record, kCompared); compared->participant) {
        compared->participant->open_cost = BenchmarkOpenCost{10, 5.0};
    }
    return outcome_of(record);
}

// A game that crashed before its menu: no record, a crash report.
inline StartOutcome crash_before_menu() {
    StartOutcome outcome;
    outcome.crash = StartCrash{"plugin", "fast-map", true};
    return outcome;
}

}  // namespace trevn::manager::test
