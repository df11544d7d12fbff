/*
 * Decides which arm the next start uses, sorts finished starts into warm, cold, unclear or
 * discarded, and settles when the series ends. The caller asks next_arm, makes the start and hands
 * its outcome to add_start, which calls classify_start and then moves the counters, so the two
 * must be called in turn. Classification reads the series without changing it; a stop reason
 * travels back through stop_out and takes effect in add_start. Reasons are kept as short ids,
 * which the tables turn into stop reasons or translated sentences.
 */
#include "manager/benchmark/benchmark_series.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

struct ReasonText {
    const char* id;
    const char* text;
};

struct DiscardStop {
    const char* discard;
    const char* stop;
};

// A reason listed here ends the series at the first such start. crash, no_record and
// plugin_learning have no row: the counters in add_start bound those starts instead.
constexpr DiscardStop kDiscardStops[] = {
    {"environment_changed", "environment_changed"},
    {"timeout", "timeout"},
    {"safe_mode", "safe_mode"},
    {"arm_mismatch", "plugin_not_loaded"},
    {"not_participant", "plugin_not_participant"},
};

// Covers the ids classify_start writes to discard_reason, plus "unclear", which is a start_class.
// A discard reason without a row would reach the player as its raw id.
const ReasonText kNotCountedTexts[] = {
    {"environment_changed", i18n::text_key("the environment changed")},
    {"timeout", i18n::text_key("no menu within 10 minutes")},
    {"crash", i18n::text_key("crashed before the menu")},
    {"no_record", i18n::text_key("no start record")},
    {"safe_mode", i18n::text_key("safe mode")},
    {"arm_mismatch", i18n::text_key("the plugin did not load as the arm needs")},
    {"not_participant", i18n::text_key("the plugin does not take part")},
    {"plugin_learning", i18n::text_key("the plugin was learning")},
    {"unclear", i18n::text_key("unclear (open cost between warm and cold)")},
};

const ReasonText kStopTexts[] = {
    {"player", i18n::text_key("You stopped the series.")},
    {"too_many_discarded",
     i18n::text_key("Too many starts did not count, more than the extra starts allow.")},
    {"quit_failed",
     i18n::text_key("A start did not quit by itself and had to be ended; later starts would "
                    "begin from a changed settings.txt, so the series ended.")},
    {"crashed", i18n::text_key("The game crashed.")},
    {"safe_mode",
     i18n::text_key("Trevn started in safe mode after starts that did not reach the menu.")},
    {"plugin_not_loaded",
     i18n::text_key("The compared plugin did not load as this arm needs (for example it was "
                    "skipped).")},
    {"plugin_not_participant",
     i18n::text_key("The compared plugin does not take part in the benchmark: update it to a "
                    "version that does.")},
    {"timeout", i18n::text_key("A start did not reach the menu within 10 minutes.")},
    {"environment_changed",
     i18n::text_key("Steam, the mods or the compared plugin changed during the series.")},
    // The runner stops with it when eu4.exe cannot be started at all: that is no change of
    // the environment, and the player should not be told it was.
    {"start_failed", i18n::text_key("eu4.exe could not be started.")},
};

template <std::size_t N>
std::string text_of(const ReasonText (&table)[N], std::string_view id) {
    for (const ReasonText& row : table) {
        // id is a string_view, so this compares characters, not pointers. The tables hold keys;
        // translation happens here, at the lookup.
        if (id == row.id) return i18n::tr(row.text);
    }
    return std::string(id);
}

std::int32_t other_arm(std::int32_t arm) {
    return arm == kArmWith ? kArmWithout : kArmWith;
}

// The planned pattern at index i: first, other, other, first.
std::int32_t pattern_arm(std::int32_t first_arm, std::size_t i) {
    // With first arm 0 the arms run 0, 1, 1, 0, 0, 1, and so on. In each full block of four both
    // arms have the same average position, so a steady drift in start times weighs on both alike.
    return i % 4 == 0 || i % 4 == 3 ? first_arm : other_arm(first_arm);
}

// Milliseconds per file at or below the warm limit is warm, at or above the cold limit is
// cold; the gap between them (and a ratio that is not a number) is unclear.
const char* open_cost_class(const std::optional<StartOpenCost>& cost,
                            const OpenCostLimits& limits) {
    // Zero files would mean a division by zero, and tells nothing about warm or cold.
    if (!cost || cost->files == 0) return "unclear";
    const double ratio = cost->ms / static_cast<double>(cost->files);
    // The reporter picks the limits: with the defaults, 8 ms for 50 files is 0.16 ms per file,
    // which is warm for the game's opens (limit 0.2) but unclear for a plugin's (between 0.04 and
    // 0.2).
    const double warm = cost->by_plugin ? limits.plugin_warm : limits.game_warm;
    const double cold = cost->by_plugin ? limits.plugin_cold : limits.game_cold;
    if (ratio <= warm) return "warm";
    if (ratio >= cold) return "cold";
    return "unclear";
}

// In the with arm the compared plugin's own cost comes first, then that of the first participant
// in record order that has one. The without arm goes straight to the game's first opens, which are
// also the fallback when no participant gave a cost. Without those there is no cost, and the start
// ends up unclear.
std::optional<StartOpenCost> open_cost_of(const StartRecord& record, std::int32_t arm,
                                          const std::string& plugin_id) {
    if (arm == kArmWith) {
        const StartRecordPlugin* chosen = nullptr;
        const StartRecordPlugin* compared = record.find_plugin(plugin_id);
        if (compared != nullptr && compared->participant && compared->open_cost) {
            chosen = compared;
        } else {
            for (const StartRecordPlugin& entry : record.plugins) {
                if (entry.participant && entry.open_cost) {
                    chosen = &entry;
                    break;
                }
            }
        }
        if (chosen != nullptr) {
            return StartOpenCost{true, chosen->id, chosen->open_cost->files, chosen->open_cost->ms};
        }
    }
    if (record.game_first_opens) {
        return StartOpenCost{
            false, {}, record.game_first_opens->files, record.game_first_opens->ms};
    }
    return std::nullopt;
}

// Why the record does not show the compared plugin as this arm needs it, or null.
const char* arm_discard(const StartRecord& record, std::int32_t arm, const std::string& plugin_id,
                        const StartRecordPlugin* compared) {
    const bool with = arm == kArmWith;
    // The null test must stay ahead of the checks below, which read through compared.
    if (record.arm_with != with || record.arm_plugin != plugin_id || compared == nullptr) {
        return "arm_mismatch";
    }
    // Being off is not enough for the without arm: the record must say that the arm turned the
    // plugin off. One disabled for another reason is a mismatch.
    if (!with && !(compared->state == "disabled" && compared->by == "arm")) return "arm_mismatch";
    if (with && compared->state != "loaded") return "arm_mismatch";
    if (with && !compared->participant) return "not_participant";
    return nullptr;
}

}  // namespace

BenchmarkSeries::BenchmarkSeries(std::string plugin_id, std::int32_t target, std::int32_t first_arm)
    : plugin_id(std::move(plugin_id)),
      target(target),
      first_arm(first_arm == kArmWith ? kArmWith : kArmWithout) {
    // Doubled in 64 bits so that a large target cannot overflow; a negative target gives an empty
    // plan.
    const std::int64_t count = 2 * static_cast<std::int64_t>(std::max(target, 0));
    arm_order.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        arm_order.push_back(pattern_arm(this->first_arm, static_cast<std::size_t>(i)));
    }
}

// Follows the plan while it lasts, whatever the results so far. After it, starts go to the arms
// still short of warm starts, and none is needed once both have enough.
std::optional<std::int32_t> BenchmarkSeries::next_arm() const {
    if (finished) return std::nullopt;
    const std::size_t made = starts.size();
    if (made < arm_order.size()) return arm_order[made];
    const bool without_short = valid_warm[kArmWithout] < target;
    const bool with_short = valid_warm[kArmWith] < target;
    if (without_short && with_short) {
        // The first extra start carries the pattern on: with target 5 and first arm 0, index 10
        // gives arm 1. Later extras alternate from the last start, which exists because more
        // starts than planned were made.
        if (made == arm_order.size()) return pattern_arm(first_arm, made);
        return other_arm(starts.back().arm);
    }
    if (without_short) return kArmWithout;
    if (with_short) return kArmWith;
    return std::nullopt;
}

// The returned reference points into starts, so the next add_start may invalidate it.
SeriesStart& BenchmarkSeries::add_start(const StartOutcome& outcome) {
    // The arm is worked out again here, not passed in, so it matches the start just made only if
    // nothing was added since the caller asked next_arm.
    const std::int32_t arm = next_arm().value_or(first_arm);
    std::string stop_out;
    SeriesStart start = classify_start(outcome, arm, *this, stop_out);
    start.position = static_cast<std::int32_t>(starts.size()) + 1;

    // Counts crashes before the menu: the first merely discards its start, the second ends the
    // series. A crash after the menu already arrives with stop_out set.
    if (start.discard_reason == "crash" && ++crash_count >= 2) stop_out = "crashed";
    if (start.valid && start.start_class == "warm") ++valid_warm[start.arm];
    // Uncounted and cold starts have separate budgets of kExtraStarts, so four of each are
    // tolerated and the fifth of either kind stops the series. A start that already stops it uses
    // up neither.
    if (stop_out.empty()) {
        if (!start.valid || start.start_class == "unclear") {
            if (++not_counted_count > kExtraStarts) stop_out = "too_many_discarded";
        } else if (start.start_class == "cold") {
            if (++cold_count > kExtraStarts) stop_out = "too_many_discarded";
        }
    }
    starts.push_back(std::move(start));

    if (!stop_out.empty()) {
        finished = true;
        // A stop reason wins over reached targets: if the last warm start needed also crashed
        // after the menu, the series ends as "crashed" and complete() stays false.
        stop_reason = std::move(stop_out);
    } else if (valid_warm[kArmWithout] >= target && valid_warm[kArmWith] >= target) {
        finished = true;
    }
    return starts.back();
}

void BenchmarkSeries::stop(std::string_view reason) {
    if (finished) return;
    finished = true;
    stop_reason = std::string(reason);
}

// Adds to the plan the extra starts each arm will need if its remaining planned starts all turn
// out warm. With target 5 and first arm 0, after three starts with one warm per arm, arm 1 has
// three left in the plan and needs one more, so the result is 11.
std::uint32_t BenchmarkSeries::planned_starts() const {
    const std::size_t made = starts.size();
    if (finished) return static_cast<std::uint32_t>(made);
    std::int64_t planned = static_cast<std::int64_t>(std::max(arm_order.size(), made));
    for (const std::int32_t arm : {kArmWithout, kArmWith}) {
        std::int64_t still_planned = 0;
        for (std::size_t i = made; i < arm_order.size(); ++i) {
            if (arm_order[i] == arm) ++still_planned;
        }
        planned += std::max<std::int64_t>(0, target - still_planned - valid_warm[arm]);
    }
    return static_cast<std::uint32_t>(planned);
}

bool BenchmarkSeries::complete() const {
    return finished && stop_reason.empty();
}

SeriesStart classify_start(const StartOutcome& outcome, std::int32_t arm,
                           const BenchmarkSeries& series, std::string& stop_out) {
    stop_out.clear();
    SeriesStart start;
    start.arm = arm;
    start.crash = outcome.crash;
    // A timeout and a failed quit both mean the game was terminated.
    start.killed = outcome.quit_failed || outcome.timed_out;

    const StartRecord* record = outcome.record ? &*outcome.record : nullptr;
    if (record != nullptr) {
        // The facts are copied before the verdict, so a discarded start still shows its time,
        // plugins and cost.
        if (record->time_ms) {
            // Clamped so that a damaged record cannot make the rounding overflow.
            start.time_ms = std::llround(std::clamp(*record->time_ms, 0.0, 9.0e18));
        }
        start.first_start_since_boot = record->first_start_since_boot;
        start.definitions_changed = record->definitions_changed;
        start.input_during_start = record->input_during_start;
        start.plugins = record->plugins;
        start.open_cost = open_cost_of(*record, arm, series.plugin_id);
    }

    // The first matching reason wins, so the order matters: a changed environment outranks a
    // timeout, and both outrank what the record says.
    const char* discard = nullptr;
    if (outcome.environment_changed) {
        discard = "environment_changed";
    } else if (outcome.timed_out) {
        discard = "timeout";
    } else if (record == nullptr || !record->time_ms) {
        // A record without a time counts as no record; a crash report then tells "crash" from
        // "no_record".
        discard = outcome.crash ? "crash" : "no_record";
    } else {
        const StartRecordPlugin* compared = record->find_plugin(series.plugin_id);
        // Tested before arm_discard, which would call a skipped plugin "arm_mismatch" and so hide
        // safe mode behind the wrong stop reason.
        if (compared != nullptr && compared->state == "skipped" &&
            compared->reason == "safe_mode") {
            discard = "safe_mode";
        } else {
            discard = arm_discard(*record, arm, series.plugin_id, compared);
        }
        if (discard == nullptr) {
            // Looks at every participant, not just the compared plugin: one that is still learning
            // discards the start in either arm.
            for (const StartRecordPlugin& entry : record->plugins) {
                if (entry.participant && !entry.learning.empty()) {
                    discard = "plugin_learning";
                    break;
                }
            }
        }
    }

    if (discard != nullptr) {
        start.discard_reason = discard;
        stop_out = stop_reason_of(discard);
        return start;
    }
    start.valid = true;
    // An unclear start is still valid; add_start counts it with the discarded ones.
    start.start_class = open_cost_class(start.open_cost, series.open_cost_limits);
    // A crash here came after the menu; a game that had to be ended left a changed
    // settings.txt behind. Either way the start counts and the series ends.
    if (outcome.crash) {
        stop_out = "crashed";
    } else if (outcome.quit_failed) {
        stop_out = "quit_failed";
    }
    return start;
}

std::string stop_reason_of(std::string_view discard_reason) {
    for (const DiscardStop& row : kDiscardStops) {
        if (discard_reason == row.discard) return row.stop;
    }
    return {};
}

const char* arm_name(std::int32_t arm) {
    return arm == kArmWith ? "with" : "without";
}

std::string not_counted_text(std::string_view reason) {
    return text_of(kNotCountedTexts, reason);
}

std::string stop_reason_text(std::string_view reason) {
    return text_of(kStopTexts, reason);
}

}  // namespace trevn::manager
