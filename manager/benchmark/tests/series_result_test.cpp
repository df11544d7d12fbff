/*
 * Checks how the starts of a benchmark series become figures, and how figures and note codes
 * become text. Single starts come from classified and discarded, series_of numbers them and fills
 * the series' counters, and series_result derives medians, differences, cold starts, uncounted
 * starts and notes from that list, so no game has to run. A difference is the H arm minus the W
 * arm, with its percent taken of the W median. The last test calls the text functions directly;
 * they follow the current language, which it switches to French and must put back.
 */
#include "manager/benchmark/series_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "manager/benchmark/tests/start_records.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

using test::H;
using test::W;

// The optional facts (first start since boot, changed definitions, input) stay unset here; a test
// that needs one sets it on the returned start.
SeriesStart classified(std::int32_t arm, std::int64_t ms, const char* start_class) {
    SeriesStart start;
    start.arm = arm;
    start.time_ms = ms;
    start.valid = true;
    start.start_class = start_class;
    return start;
}

// Leaves valid at its default, and series_of then counts the start as not counted.
SeriesStart discarded(const char* reason) {
    SeriesStart start;
    start.discard_reason = reason;
    return start;
}

// A series of these starts, numbered in order.
BenchmarkSeries series_of(std::vector<SeriesStart> starts, std::int32_t target = 5) {
    BenchmarkSeries series("fast-map", target, W);
    for (SeriesStart& start : starts) {
        // Positions begin at 1 and follow the order of the list, discarded starts included, so the
        // second start has position 2 even when it crashed.
        start.position = static_cast<std::int32_t>(series.starts.size()) + 1;
        // The series keeps counters beside its list of starts. They are filled here by the same
        // conditions the tests rely on; a start pushed without them would leave list and counters
        // in disagreement.
        if (start.valid && start.start_class == "warm") ++series.valid_warm[start.arm];
        // An unclear start is valid and has a time, yet it counts for neither warm nor cold, so it
        // lands in the same counter as the discarded ones.
        if (!start.valid || start.start_class == "unclear") ++series.not_counted_count;
        series.starts.push_back(std::move(start));
    }
    return series;
}

// The arms are mixed on purpose: times_ms has to keep the order of the starts within an arm, while
// the median needs them sorted. W gives 1000, 1200, 1100 and the median 1100; H has an even count,
// so its median is the mean of 1250 and 1300, which is 1275.
TEST(SeriesResult, MediansDifferenceAndPercent) {
    const SeriesResult result = series_result(series_of({
        classified(W, 1000, "warm"),
        classified(H, 1300, "warm"),
        classified(H, 1250, "warm"),
        classified(W, 1200, "warm"),
        classified(W, 1100, "warm"),
    }));
    EXPECT_EQ(result.warm[W].times_ms, (std::vector<std::int64_t>{1000, 1200, 1100}));
    EXPECT_EQ(result.warm[W].median_ms, 1100.0);
    EXPECT_EQ(result.warm[W].min_ms, 1000);
    EXPECT_EQ(result.warm[W].max_ms, 1200);
    EXPECT_EQ(result.warm[H].times_ms, (std::vector<std::int64_t>{1300, 1250}));
    EXPECT_EQ(result.warm[H].median_ms, 1275.0);
    ASSERT_TRUE(result.warm_difference);
    EXPECT_EQ(result.warm_difference->ms, 175.0);
    // 175 / 1100 is 15.909 %, kept to two decimals. The ranges 1000 to 1200 and 1250 to 1300 do
    // not meet, hence no overlap below.
    EXPECT_EQ(result.warm_difference->percent, 15.91);
    EXPECT_FALSE(result.warm_difference->ranges_overlap);
}

// Each row gives the warm times of both arms and the expected outcome. An empty ms means that no
// difference can be formed because an arm has no warm start. A base median of 0 still gives a
// difference in milliseconds, but its percent is 0, since nothing can be divided by it. Ranges
// that share just one end value, such as 1100, count as overlapping.
TEST(SeriesResult, WarmDifferenceEdges) {
    const struct {
        const char* name;
        std::vector<std::int64_t> without;
        std::vector<std::int64_t> with;
        std::optional<double> median_without;
        std::optional<double> ms;
        double percent;
        bool overlap;
    } cases[] = {
        {"an even count", {1000, 1001}, {990, 1010}, 1000.5, -0.5, -0.05, true},
        {"a median of 0", {0}, {100}, 0.0, 100.0, 0.0, false},
        {"touching ranges", {1000, 1100}, {1100, 1200}, 1050.0, 100.0, 9.52, true},
        {"with entirely below", {1000, 1100}, {900, 950}, 1050.0, -125.0, -11.9, false},
        {"rounds half away from zero", {4000}, {3999}, 4000.0, -1.0, -0.03, false},
        {"a drop that rounds to no change", {200000}, {199999, 200000}, 200000.0, -0.5, 0.0, true},
        {"no warm start with", {1000}, {}, 1000.0, std::nullopt, 0.0, false},
        {"no warm start at all", {}, {}, std::nullopt, std::nullopt, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SeriesStart> starts;
        for (const std::int64_t ms : c.without) starts.push_back(classified(W, ms, "warm"));
        for (const std::int64_t ms : c.with) starts.push_back(classified(H, ms, "warm"));
        const SeriesResult result = series_result(series_of(starts));
        EXPECT_EQ(result.warm[W].median_ms, c.median_without);
        EXPECT_EQ(result.warm[H].median_ms.has_value(), !c.with.empty());
        EXPECT_EQ(result.warm[H].min_ms.has_value(), !c.with.empty());
        // Has to be an ASSERT: the lines below dereference the difference whenever the row expects
        // one.
        ASSERT_EQ(result.warm_difference.has_value(), c.ms.has_value());
        if (!c.ms) continue;
        EXPECT_EQ(result.warm_difference->ms, *c.ms);
        EXPECT_DOUBLE_EQ(result.warm_difference->percent, c.percent);
        // A plain comparison takes -0.0 and 0.0 as equal, so the sign bit is checked as well. In
        // the row with 200000, -0.5 ms is -0.00025 %, which rounds to zero and must lose its minus
        // sign; otherwise a text could show a drop of nothing.
        EXPECT_EQ(std::signbit(result.warm_difference->percent), c.percent < 0.0);  // never -0
        EXPECT_EQ(result.warm_difference->ranges_overlap, c.overlap);
    }
}

// One series holds every kind of start, so positions show that each list refers to the place in
// the whole series and not within its own list.
TEST(SeriesResult, ColdStartsNotCountedAndInput) {
    SeriesStart boot = classified(W, 9000, "cold");
    boot.first_start_since_boot = true;
    // Both causes are set on this start, and the expected kind is after_boot: the boot takes
    // precedence over the changed definitions.
    boot.definitions_changed = true;
    SeriesStart update = classified(H, 7000, "cold");
    update.first_start_since_boot = false;
    update.definitions_changed = true;
    // Neither boot nor definitions are set on this cold start, which leaves open_cost as its kind.
    SeriesStart by_cost = classified(H, 5000, "cold");
    by_cost.input_during_start = true;
    SeriesStart unclear = classified(W, 1500, "unclear");
    unclear.input_during_start = true;
    SeriesStart quiet = classified(W, 1000, "warm");
    quiet.input_during_start = false;

    const SeriesResult result = series_result(series_of(
        {boot, discarded("crash"), update, unclear, by_cost, quiet, discarded("no_record")}));
    ASSERT_EQ(result.cold_starts.size(), 3u);
    const struct {
        std::int32_t position;
        std::int32_t arm;
        std::int64_t ms;
        const char* kind;
    } cold[] = {{1, W, 9000, "after_boot"},
                {3, H, 7000, "after_definitions_update"},
                {5, H, 5000, "open_cost"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(result.cold_starts[i].position, cold[i].position);
        EXPECT_EQ(result.cold_starts[i].arm, cold[i].arm);
        EXPECT_EQ(result.cold_starts[i].time_ms, cold[i].ms);
        EXPECT_EQ(result.cold_starts[i].kind, cold[i].kind);
    }
    ASSERT_TRUE(result.cold_difference);
    // The cold median with is the mean of 7000 and 5000. 6000 - 9000 is -3000, and -3000 / 9000 is
    // -33.33 %.
    EXPECT_EQ(result.cold_difference->ms, -3000.0);  // 6000 with, 9000 without
    EXPECT_DOUBLE_EQ(result.cold_difference->percent, -33.33);
    EXPECT_FALSE(result.cold_difference->ranges_overlap);

    ASSERT_EQ(result.not_counted.size(), 3u);
    EXPECT_EQ(result.not_counted[0].position, 2);
    EXPECT_EQ(result.not_counted[0].reason, "crash");
    EXPECT_EQ(result.not_counted[1].position, 4);
    EXPECT_EQ(result.not_counted[1].reason, "unclear");
    EXPECT_EQ(result.not_counted[2].reason, "no_record");
    // Two discarded starts and the unclear one make three.
    EXPECT_EQ(result.extra_starts_used, 3);
    // Input is listed by position for uncounted starts too: 4 is the unclear start, 5 the cold
    // one. The quiet start at 6 has the flag set to false and stays out.
    EXPECT_EQ(result.input_during_start, (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(result.warm[W].times_ms, (std::vector<std::int64_t>{1000}));
}

// The order of the notes is part of the result, so whole vectors are compared. time_to_ready
// appears in both cases, even for a series that reached its target.
TEST(SeriesResult, NotMeasuredNotesInOrder) {
    std::vector<SeriesStart> full;
    for (int i = 0; i < 3; ++i) {
        full.push_back(classified(W, 1000, "warm"));
        full.push_back(classified(H, 1000, "warm"));
    }
    BenchmarkSeries complete = series_of(full, 3);
    complete.finished = true;
    EXPECT_EQ(series_result(complete).not_measured,
              (std::vector<std::string>{"time_to_ready", "no_cold_without", "no_cold_with"}));

    // One warm start against a target of 5 gives below_target. The cold start belongs to W, so
    // only the note for the other arm appears.
    BenchmarkSeries stopped = series_of({classified(W, 1000, "warm"), classified(W, 4000, "cold")});
    stopped.stop("player");
    EXPECT_EQ(
        series_result(stopped).not_measured,
        (std::vector<std::string>{"time_to_ready", "no_cold_with", "below_target", "stopped"}));
}

TEST(SeriesResult, TextsOfTimesNotesAndKinds) {
    // The bytes E2 80-style sequence here is UTF-8 for the minus sign U+2212, not a hyphen. The
    // literal is split after it because a hex escape takes in every hex digit that follows, and
    // would swallow the 1 and the 5.
    EXPECT_EQ(difference_text(-1234.0, -5.5),
              "\xE2\x88\x92"
              "1.2 s (\xE2\x88\x92"
              "5.5 %)");
    EXPECT_EQ(difference_text(0.0, 0.0), "+0.0 s (+0.0 %)");
    EXPECT_EQ(difference_text(175.0, 15.91), "+0.2 s (+15.9 %)");
    EXPECT_EQ(seconds_text(12345.0), "12.3 s");

    EXPECT_EQ(note_text("no_cold_without", "without fast-map", "with fast-map"),
              "no cold start without fast-map");
    EXPECT_EQ(note_text("no_cold_with", "without fast-map", "with fast-map"),
              "no cold start with fast-map");
    EXPECT_EQ(note_text("time_to_ready", "", ""),
              "times run to trevn-game.ready, not to Running application");
    // A code without a text of its own comes back unchanged, so a result with an unfamiliar note
    // still shows something.
    EXPECT_EQ(note_text("later", "", ""), "later");
    EXPECT_EQ(cold_kind_text("after_boot"), "after boot");
    EXPECT_EQ(cold_kind_text("later"), "later");

    // The checks from here on use EXPECT, so a failure does not return early and skip the line
    // that sets English again for the tests that follow.
    i18n::set_current_language(i18n::Language::french);
    EXPECT_NE(note_text("stopped", "", ""), "the series was stopped");
    EXPECT_NE(cold_kind_text("open_cost"), "cold by open cost");
    const std::string french = note_text("no_cold_with", "sans X", "avec X");
    EXPECT_NE(french.find("avec X"), std::string::npos) << french;
    EXPECT_NE(difference_text(-1234.0, -5.5).find("\xE2\x88\x92"), std::string::npos);
    i18n::set_current_language(i18n::Language::english);
}

}  // namespace
}  // namespace trevn::manager
