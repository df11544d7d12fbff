#pragma once
// What a finished series comes to: per arm the warm times with their median, minimum and
// maximum, the difference between the arms, the cold starts, the starts that did not count,
// and notes on what the series does not measure.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/benchmark/benchmark_series.h"

namespace trevn::manager {

struct ArmStats {
    std::vector<std::int64_t> times_ms;  // in start order
    std::optional<double> median_ms;
    std::optional<std::int64_t> min_ms;
    std::optional<std::int64_t> max_ms;
};

// With minus without.
struct ResultDifference {
    double ms = 0.0;
    double percent = 0.0;  // of the median without, two decimals
    bool ranges_overlap = false;
};

struct ColdStart {
    std::int32_t position = 0;
    std::int32_t arm = kArmWithout;
    std::int64_t time_ms = 0;
    std::string kind;  // "after_boot", "after_definitions_update", "open_cost"
};

struct NotCountedStart {
    std::int32_t position = 0;
    std::string reason;  // the discard reason, or "unclear"
};

struct SeriesResult {
    std::array<ArmStats, 2> warm;  // by arm
    std::optional<ResultDifference> warm_difference;
    std::vector<ColdStart> cold_starts;
    std::optional<ResultDifference> cold_difference;  // never with overlapping ranges
    std::vector<NotCountedStart> not_counted;
    std::vector<std::int32_t> input_during_start;  // positions
    std::int32_t extra_starts_used = 0;
    std::vector<std::string> not_measured;  // notes, in a fixed order
};

SeriesResult series_result(const BenchmarkSeries& series);

// The player's text of a note; the labels name the arms as the series view shows them.
std::string note_text(std::string_view note, std::string_view without_label,
                      std::string_view with_label);
// The player's text of a cold start's kind.
std::string cold_kind_text(std::string_view kind);

// Milliseconds as seconds with one decimal: "1.2 s".
std::string seconds_text(double ms);
// "+0.2 s (+15.9 %)"; a negative value takes the minus sign U+2212.
std::string difference_text(double ms, double percent);

}  // namespace trevn::manager
