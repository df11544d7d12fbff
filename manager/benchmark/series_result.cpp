/*
 * Turns the starts of a benchmark series into its result and words that result for the player. One
 * pass sorts the starts into warm times per arm, cold starts and starts that did not count; the
 * medians, ranges and differences between the arms are then computed from these lists. Notes and
 * cold kinds leave series_result as fixed ids, and the text functions further down translate them
 * when they are shown, so the result does not depend on the language.
 */
#include "manager/benchmark/series_result.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// Takes a copy because sorting would lose the start order that times_ms keeps. The list must not
// be empty, so the callers check first. For 1200, 1000, 1500 and 1100 the middle is 2, and the
// result is 1100 / 2 + 1200 / 2 = 1150.
double median_of(std::vector<std::int64_t> times) {
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    if (times.size() % 2 == 1) return static_cast<double>(times[middle]);
    // Halved before adding: two large times cannot overflow.
    return static_cast<double>(times[middle - 1]) / 2.0 + static_cast<double>(times[middle]) / 2.0;
}

// The difference of two medians, with minus without.
ResultDifference difference_of(double with, double without) {
    ResultDifference difference;
    difference.ms = with - without;
    // Adding 0 turns a rounded -0 into 0, which reads and prints as no change.
    if (without > 0.0) {
        // Rounded to two decimals: 1200 with against 1035 without gives 165 / 1035 * 10000 =
        // 1594.2, rounded to 1594, so 15.94. A median of 0 without leaves the percent at 0.
        difference.percent = std::round(difference.ms / without * 10000.0) / 100.0 + 0.0;
    }
    return difference;
}

// An arm without times keeps its optionals empty, which later suppresses the warm difference.
void fill_stats(ArmStats& stats) {
    if (stats.times_ms.empty()) return;
    stats.median_ms = median_of(stats.times_ms);
    const auto [low, high] = std::minmax_element(stats.times_ms.begin(), stats.times_ms.end());
    stats.min_ms = *low;
    stats.max_ms = *high;
}

// The first label that holds wins, so a start after boot counts as that even when the definitions
// changed too. An unknown label counts as false.
const char* cold_kind_of(const SeriesStart& start) {
    if (start.first_start_since_boot.value_or(false)) return "after_boot";
    if (start.definitions_changed.value_or(false)) return "after_definitions_update";
    return "open_cost";
}

std::string one_decimal(double value) {
    return i18n::decimal_text(value, 1);
}

const char* sign_of(double value) {
    return value < 0.0 ? "\xE2\x88\x92" : "+";  // U+2212 MINUS SIGN
}

}  // namespace

SeriesResult series_result(const BenchmarkSeries& series) {
    SeriesResult result;
    std::array<std::vector<std::int64_t>, 2> cold_times;
    for (const SeriesStart& start : series.starts) {
        const std::size_t arm = start.arm == kArmWith ? 1 : 0;
        // The discard reason goes before the class, so an invalid start that is also unclear keeps
        // its own reason. A valid warm or cold start without a time enters no list.
        if (!start.valid) {
            result.not_counted.push_back(NotCountedStart{start.position, start.discard_reason});
        } else if (start.start_class == "unclear") {
            result.not_counted.push_back(NotCountedStart{start.position, "unclear"});
        } else if (start.time_ms && start.start_class == "warm") {
            result.warm[arm].times_ms.push_back(*start.time_ms);
        } else if (start.time_ms && start.start_class == "cold") {
            result.cold_starts.push_back(
                ColdStart{start.position, start.arm, *start.time_ms, cold_kind_of(start)});
            cold_times[arm].push_back(*start.time_ms);
        }
        // Checked apart from the branches above: a start that did not count is listed here too.
        if (start.input_during_start.value_or(false)) {
            result.input_during_start.push_back(start.position);
        }
    }

    for (ArmStats& stats : result.warm) fill_stats(stats);
    const ArmStats& without = result.warm[kArmWithout];
    const ArmStats& with = result.warm[kArmWith];
    if (without.median_ms && with.median_ms) {
        result.warm_difference = difference_of(*with.median_ms, *without.median_ms);
        // Ranges that only touch count as overlapping: 1000 to 1200 and 1200 to 1400 do, because
        // neither minimum is strictly above the other maximum.
        result.warm_difference->ranges_overlap =
            !(*with.min_ms > *without.max_ms || *without.min_ms > *with.max_ms);
    }
    // One cold start in each arm is enough; median_of must not see an empty list.
    if (!cold_times[kArmWithout].empty() && !cold_times[kArmWith].empty()) {
        result.cold_difference =
            difference_of(median_of(cold_times[kArmWith]), median_of(cold_times[kArmWithout]));
    }

    result.extra_starts_used = series.not_counted_count;
    result.not_measured.push_back("time_to_ready");
    if (cold_times[kArmWithout].empty()) result.not_measured.push_back("no_cold_without");
    if (cold_times[kArmWith].empty()) result.not_measured.push_back("no_cold_with");
    // One arm short of the target is enough for the note.
    if (series.valid_warm[kArmWithout] < series.target ||
        series.valid_warm[kArmWith] < series.target) {
        result.not_measured.push_back("below_target");
    }
    if (!series.stop_reason.empty()) result.not_measured.push_back("stopped");
    return result;
}

std::string note_text(std::string_view note, std::string_view without_label,
                      std::string_view with_label) {
    if (note == "time_to_ready") {
        return i18n::tr("times run to trevn-game.ready, not to Running application");
    }
    if (note == "no_cold_without") return i18n::format("no cold start {0}", {without_label});
    if (note == "no_cold_with") return i18n::format("no cold start {0}", {with_label});
    if (note == "below_target") return i18n::tr("fewer valid warm starts than the target");
    if (note == "stopped") return i18n::tr("the series was stopped");
    return std::string(note);
}

std::string cold_kind_text(std::string_view kind) {
    if (kind == "after_boot") return i18n::tr("after boot");
    if (kind == "after_definitions_update") return i18n::tr("after a definitions update");
    if (kind == "open_cost") return i18n::tr("cold by open cost");
    return std::string(kind);
}

std::string seconds_text(double ms) {
    const std::string seconds = one_decimal(ms / 1000.0);
    return i18n::format("{0} s", {seconds});
}

// The signs are set apart from the digits, hence the absolute values: 165 ms and 15.94 percent
// become "+0.2 s (+15.9 %)".
std::string difference_text(double ms, double percent) {
    const std::string seconds = one_decimal(std::fabs(ms) / 1000.0);
    const std::string share = one_decimal(std::fabs(percent));
    return i18n::format("{0}{1} s ({2}{3} %)", {sign_of(ms), seconds, sign_of(percent), share});
}

}  // namespace trevn::manager
