#pragma once
// A benchmark series: timed game starts alternately without and with one plugin, each start
// classified as warm, cold or unclear from its start record, or discarded, until both arms
// have their warm starts or a rule stops the series. No threads and no I/O: the runner owns
// the live series and calls it between starts.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/benchmark/start_record.h"

namespace trevn::manager {

// Arms: the compared plugin turned off for the start, or left on.
inline constexpr std::int32_t kArmWithout = 0;
inline constexpr std::int32_t kArmWith = 1;

// The starts that may not count before a series stops: the fifth ends it.
inline constexpr std::int32_t kExtraStarts = 4;

// The file-opening cost a start was classified by.
struct StartOpenCost {
    bool by_plugin = false;  // a participant reported it; else the game's own first opens
    std::string plugin;      // the reporting participant; empty for the game's opens
    std::uint64_t files = 0;
    double ms = 0.0;
};

// What a crash report of the loader says of a crash during a start.
struct StartCrash {
    std::string attribution;  // the report's level
    std::string plugin;       // the first plugin involved, or empty
    bool before_menu = false;
};

// What one start left behind, as the start runner gathers it.
struct StartOutcome {
    std::optional<StartRecord> record;
    std::optional<StartCrash> crash;
    bool timed_out = false;    // no start record in time: the game was ended
    bool quit_failed = false;  // the game had to be ended after the close request
    bool environment_changed = false;
};

// One classified start.
struct SeriesStart {
    std::int32_t position = 0;  // 1-based
    std::int32_t arm = kArmWithout;
    std::optional<std::int64_t> time_ms;  // rounded, never negative
    bool valid = false;                   // classified; false when discarded
    std::string discard_reason;           // empty for a classified start
    bool killed = false;
    std::optional<bool> first_start_since_boot;
    std::optional<bool> definitions_changed;
    std::optional<StartOpenCost> open_cost;
    std::string start_class;  // "warm", "cold", "unclear"; empty when discarded
    std::optional<bool> input_during_start;
    std::optional<StartCrash> crash;
    std::vector<StartRecordPlugin> plugins;
};

// Milliseconds of opening per file that tell a warm start from a cold one: at or below the
// warm limit warm, at or above the cold limit cold, unclear between. A plugin times only its
// own opens, which are few and small; the game's first opens include its large archives, so
// its limits are five times higher. The defaults are the real game's; a stand-in game whose
// file opens cost more gives its own.
struct OpenCostLimits {
    double game_warm = 0.2;
    double game_cold = 1.0;
    double plugin_warm = 0.04;
    double plugin_cold = 0.2;
};

struct BenchmarkSeries {
    std::string plugin_id;
    std::int32_t target = 5;  // valid warm starts wanted per arm
    std::int32_t first_arm = kArmWithout;
    std::vector<std::int32_t> arm_order;  // planned arm of each start, 2 × target entries
    std::vector<SeriesStart> starts;
    std::array<std::int32_t, 2> valid_warm{};  // by arm
    std::int32_t not_counted_count = 0;        // discarded and unclear starts
    std::int32_t cold_count = 0;
    std::int32_t crash_count = 0;
    bool finished = false;    // never reset once set
    std::string stop_reason;  // empty while running or when it ended normally
    OpenCostLimits open_cost_limits;

    BenchmarkSeries() = default;
    // Plans the arms: first, other, other, first, first, other, ...
    BenchmarkSeries(std::string plugin_id, std::int32_t target, std::int32_t first_arm);

    // The arm of the next start, or none when no further start is needed.
    std::optional<std::int32_t> next_arm() const;
    // Classifies the start just made, counts it and settles the stop state.
    SeriesStart& add_start(const StartOutcome& outcome);
    // Ends a running series with the reason; a finished one keeps its first reason.
    void stop(std::string_view reason);
    // The starts the series is expected to make in all, for the progress display.
    std::uint32_t planned_starts() const;
    // Finished with both arms at their target.
    bool complete() const;
};

// The classification of one start made with the arm, position left 0; stop_out receives the
// stop reason the start causes, or is emptied.
SeriesStart classify_start(const StartOutcome& outcome, std::int32_t arm,
                           const BenchmarkSeries& series, std::string& stop_out);

// The stop reason a discard reason causes at once, or empty.
std::string stop_reason_of(std::string_view discard_reason);

// "with" for 1, "without" otherwise; never translated (it is part of TREVN_BENCHMARK and of
// the report).
const char* arm_name(std::int32_t arm);

// The player's texts of a reason a start did not count ("unclear" included) and of a stop
// reason, translated; an id without a text comes back unchanged.
std::string not_counted_text(std::string_view reason);
std::string stop_reason_text(std::string_view reason);

}  // namespace trevn::manager
