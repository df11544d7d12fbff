/*
 * Checks the planning and judging of a benchmark series with made-up start records, so no game is
 * started. The tests build a loader record, wrap it in a StartOutcome and hand it on in one of two
 * ways. classify_start judges a single outcome against a series it does not change, while
 * add_start also gives the start its position and moves the counters. Those counters then decide
 * next_arm, planned_starts and whether the series is finished, so the order of the add calls
 * within a test is part of what it checks.
 */
#include "manager/benchmark/benchmark_series.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "manager/benchmark/tests/start_records.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

using test::cold_start;
using test::crash_before_menu;
using test::kCompared;
using test::warm_start;

using test::H;
using test::W;

// A start of the arm that counts for nothing: its open cost lies between warm and cold.
StartOutcome unclear_start(std::int32_t arm) {
    // Both possible sources of the open cost have to be unclear, because the arm decides which one
    // is used. The game's 200 files in 100 ms are 0.5 ms per file, and the participant's 10 files
    // in 1 ms are 0.1 ms per file. The two have separate limits, and each value lies between warm
    // and cold on its own scale. The entry has no participant to change when the plugin did not
    // run, as in the arm without.
    BenchmarkRecord record = test::loader_record(arm, 1000.0);
    record.game_first_opens = BenchmarkGameOpens{200, 100.0};
    if (BenchmarkPluginEntry* compared = test::loader_entry(record, kCompared);
        compared->participant) {
        compared->participant->open_cost = BenchmarkOpenCost{10, 1.0};
    }
    return test::outcome_of(record);
}

// Adds a start of the arm the series asks for next, made by `make`.
const SeriesStart& add(BenchmarkSeries& series,
                       const std::function<StartOutcome(std::int32_t arm)>& make) {
    // The arm is asked for before the start is made, so the outcome fits the plan and is not
    // discarded as an arm mismatch. On a finished series next_arm is empty: the expectation then
    // fails, and W only lets the helper run on without reading an empty optional.
    const std::optional<std::int32_t> arm = series.next_arm();
    EXPECT_TRUE(arm);
    return series.add_start(make(arm.value_or(W)));
}

// Fixes the time at 1000 ms so that the function has the signature add expects and can be passed
// by name.
StartOutcome warm_of(std::int32_t arm) {
    return warm_start(arm, 1000.0);
}

// The order repeats in blocks of four: first, other, other, first. It holds two starts per unit of
// target, so target 3 gives six and breaks off in the middle of the second block: H, W, W, H, then
// H, W. Both arms still get three starts.
TEST(BenchmarkSeries, PlansTheArmsFirstOtherOtherFirst) {
    const struct {
        std::int32_t target;
        std::int32_t first;
        std::vector<std::int32_t> order;
    } cases[] = {
        {5, W, {W, H, H, W, W, H, H, W, W, H}},
        {5, H, {H, W, W, H, H, W, W, H, H, W}},
        {3, H, {H, W, W, H, H, W}},
    };
    for (const auto& c : cases) {
        const BenchmarkSeries series(kCompared, c.target, c.first);
        EXPECT_EQ(series.arm_order, c.order);
        EXPECT_EQ(series.next_arm(), c.first);
        EXPECT_EQ(series.planned_starts(), c.order.size());
    }
}

// The series has to stay open up to the tenth start and close with it. With only warm starts, five
// per arm, nothing is repeated, so the plan stays at 10 and an empty stop reason marks a regular
// end.
TEST(BenchmarkSeries, TenWarmStartsInPlannedOrderComplete) {
    BenchmarkSeries series(kCompared, 5, H);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(series.finished);
        const SeriesStart& start = add(series, warm_of);
        EXPECT_EQ(start.position, i + 1);
        EXPECT_EQ(start.arm, series.arm_order[static_cast<std::size_t>(i)]);
        EXPECT_EQ(start.start_class, "warm");
    }
    EXPECT_TRUE(series.finished);
    EXPECT_TRUE(series.complete());
    EXPECT_EQ(series.stop_reason, "");
    EXPECT_EQ(series.valid_warm[W], 5);
    EXPECT_EQ(series.valid_warm[H], 5);
    EXPECT_FALSE(series.next_arm());
    EXPECT_EQ(series.planned_starts(), 10u);
}

// Four unclear starts are used in all, which is as many as a series bears: a fifth would end it
// before the order could be checked to the end.
TEST(BenchmarkSeries, ExtraStartsFollowThePatternThenAlternate) {
    // Target 3 without first: without, with, with, without, without, with.
    BenchmarkSeries series(kCompared, 3, W);
    // These two take the first W and the first H of the plan. The four warm starts after them fill
    // the remaining H, W, W, H, which leaves both arms at 2 of 3.
    add(series, unclear_start);
    add(series, unclear_start);
    for (int i = 0; i < 4; ++i) add(series, warm_of);
    ASSERT_EQ(series.valid_warm, (std::array<std::int32_t, 2>{2, 2}));
    // One past the plan (index 6 of the pattern is the other arm), then opposite the last.
    EXPECT_EQ(series.next_arm(), H);
    // The sixth start was H, and H is still asked for as the seventh, so here the pattern decides
    // and not the alternation. From the eighth start on the arm is the opposite of the last one.
    add(series, unclear_start);
    EXPECT_EQ(series.next_arm(), W);
    add(series, unclear_start);
    EXPECT_EQ(series.next_arm(), H);
    // Eight starts are made and each arm lacks one warm start: 8 + 2 = 10.
    EXPECT_EQ(series.planned_starts(), 10u);

    // Once one arm is done, only the short one.
    add(series, warm_of);
    EXPECT_EQ(series.next_arm(), W);
    add(series, warm_of);
    EXPECT_TRUE(series.complete());
    EXPECT_FALSE(series.next_arm());
}

// With one arm complete, the alternation must not ask for it again, since further starts of it
// would add nothing the series needs.
TEST(BenchmarkSeries, OnlyTheShortArmAfterThePlan) {
    BenchmarkSeries series(kCompared, 3, W);
    add(series, warm_of);
    add(series, unclear_start);  // a start "with"
    // The rest of the plan is H, W, W, H. Together with the first warm W this makes three for W
    // and two for H, as the second start was lost.
    for (int i = 0; i < 4; ++i) add(series, warm_of);
    ASSERT_EQ(series.valid_warm, (std::array<std::int32_t, 2>{3, 2}));
    // Six starts made and one missing give 7. The unclear start below raises the number made to
    // seven while one is still missing, which gives 8.
    EXPECT_EQ(series.planned_starts(), 7u);
    EXPECT_EQ(series.next_arm(), H);
    add(series, unclear_start);
    // H follows H here: the short arm is repeated for as long as it lacks a warm start.
    EXPECT_EQ(series.next_arm(), H);
    EXPECT_EQ(series.planned_starts(), 8u);
}

// How a start of arm `arm` is changed before it is classified; the base is a warm start
// the loader recorded.
struct ClassifyCase {
    const char* name;
    std::int32_t arm;
    std::function<void(BenchmarkRecord&)> change;  // null: no record at all
    // Changes the outcome around the record, such as a timeout or a crash. It runs after the
    // record is wrapped, and also when there is no record.
    std::function<void(StartOutcome&)> flags;
    const char* discard;  // empty: valid
    // The reason classify_start gives for ending the whole series, empty when it may go on. It is
    // independent of discard: a valid start can end the series, and a discarded one can leave it
    // running.
    const char* stop;
};

// Several cases carry more than one problem at once, and only the reason that ranks highest may be
// reported. The cases show a changed environment before a timeout, safe mode before the arm, and
// both the arm and a missing participant before learning.
TEST(BenchmarkSeries, ClassifiesInPriorityOrder) {
    const auto keep = [](BenchmarkRecord&) {};
    const auto none = [](StartOutcome&) {};
    // Looks the entry up anew at each call. Pointers into the plugin list must not be kept across
    // learning, which appends to that list and can move its entries.
    const auto compared = [](BenchmarkRecord& record) {
        return test::loader_entry(record, kCompared);
    };
    // Adds a second loaded plugin that is a participant and reports that it is learning. This
    // discards a start although the compared plugin itself has nothing wrong with it.
    const auto learning = [](BenchmarkRecord& record) {
        BenchmarkPluginEntry learner;
        learner.id = "tidy-log";
        learner.state = PluginState::loaded;
        learner.participant = test::participant("tidy-log", std::nullopt);
        learner.participant->learning = "index.rebuild";
        record.plugins.push_back(learner);
    };
    const ClassifyCase cases[] = {
        {"environment changed beats a timeout", H, nullptr,
         [](StartOutcome& o) {
             // Both flags are set, and each alone would stop the series, so the expected reason
             // shows which is looked at first.
             o.environment_changed = true;
             o.timed_out = true;
         },
         "environment_changed", "environment_changed"},
        {"timeout", H, nullptr, [](StartOutcome& o) { o.timed_out = true; }, "timeout", "timeout"},
        {"crash without a record", H, nullptr,
         [](StartOutcome& o) {
             // Without a record the start is discarded as a crash, yet the series may go on. A
             // single crash does not end it at this point; the second one is counted in add_start.
             o.crash = StartCrash{"plugin", kCompared, true};
         },
         "crash", ""},
        {"no record", H, nullptr, none, "no_record", ""},
        {"a record without time", W, [](BenchmarkRecord& r) { r.ready_qpc = 0; }, none, "no_record",
         ""},
        {"safe mode beats the arm", H,
         [&](BenchmarkRecord& r) {
             // The entry is skipped, has no participant, and another plugin is learning. Each of
             // these would give a reason of its own, but safe mode explains them and has to win.
             compared(r)->state = PluginState::skipped;
             compared(r)->reason = "safe_mode";
             compared(r)->participant.reset();
             learning(r);
         },
         none, "safe_mode", "safe_mode"},
        {"the other arm", H, [](BenchmarkRecord& r) { r.arm_with = false; }, none, "arm_mismatch",
         "plugin_not_loaded"},
        {"another plugin armed", W, [](BenchmarkRecord& r) { r.arm_plugin = "fast-mapx"; }, none,
         "arm_mismatch", "plugin_not_loaded"},
        {"the plugin missing", H,
         [](BenchmarkRecord& r) {
             std::erase_if(r.plugins, [](auto& e) { return e.id == kCompared; });
         },
         none, "arm_mismatch", "plugin_not_loaded"},
        {"without: turned off by the player", W,
         [&](BenchmarkRecord& r) { compared(r)->by_arm = false; }, none, "arm_mismatch",
         "plugin_not_loaded"},
        {"with: failed", H,
         [&](BenchmarkRecord& r) {
             // The plugin was there but did not load, so the start did not measure the arm it was
             // meant for. That is a mismatch of the arm and not a missing participant.
             compared(r)->state = PluginState::failed;
             compared(r)->participant.reset();
         },
         none, "arm_mismatch", "plugin_not_loaded"},
        {"the arm beats learning", H,
         [&](BenchmarkRecord& r) {
             compared(r)->state = PluginState::skipped;
             learning(r);
         },
         none, "arm_mismatch", "plugin_not_loaded"},
        {"with: not a participant", H,
         [&](BenchmarkRecord& r) {
             // The plugin stays loaded and the arm is right, so only the missing participant is
             // left to report, ahead of the learning one.
             compared(r)->participant.reset();
             learning(r);
         },
         none, "not_participant", "plugin_not_participant"},
        {"another participant learning", H, learning, none, "plugin_learning", ""},
        {"learning counts in the arm without too", W, learning, none, "plugin_learning", ""},
        {"a crash after the menu", H, keep,
         [](StartOutcome& o) {
             // The record is complete, so the time stays valid and the start is warm. The crash
             // still ends the series.
             o.crash = StartCrash{"", "", false};
         },
         "", "crashed"},
        {"a game that had to be ended", W, keep, [](StartOutcome& o) { o.quit_failed = true; }, "",
         "quit_failed"},
        {"a plain warm start", W, keep, none, "", ""},
    };
    // One empty series serves all cases: classify_start takes it as const, so no case can
    // influence the next.
    const BenchmarkSeries series(kCompared, 5, W);
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartOutcome outcome;
        if (c.change) {
            BenchmarkRecord record = test::loader_record(c.arm, 1000.0);
            c.change(record);
            outcome = test::outcome_of(record);
        }
        c.flags(outcome);
        // A value that is no reason shows that classify_start sets stop in all these cases, also
        // to empty when the series may go on.
        std::string stop = "left over";
        const SeriesStart start = classify_start(outcome, c.arm, series, stop);
        EXPECT_EQ(start.discard_reason, c.discard);
        EXPECT_EQ(start.valid, *c.discard == '\0');
        // The class is filled only for valid starts; a discarded one has no class at all.
        EXPECT_EQ(start.start_class, start.valid ? "warm" : "");
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(start.killed, outcome.timed_out || outcome.quit_failed);
        EXPECT_EQ(start.crash.has_value(), outcome.crash.has_value());
        // The position stays 0 because add_start assigns it, not classify_start.
        EXPECT_EQ(start.position, 0);
    }
}

TEST(BenchmarkSeries, CopiesTheRecordIntoTheStart) {
    BenchmarkRecord record = test::loader_record(H, 1234.5);
    record.first_start_since_boot = true;
    // An unknown value has to stay unknown in the start and must not turn into false.
    record.definitions_changed = std::nullopt;
    record.input_during_start = true;
    const BenchmarkSeries series(kCompared, 5, H);
    std::string stop;
    const SeriesStart start = classify_start(test::outcome_of(record), H, series, stop);
    EXPECT_EQ(start.time_ms, std::optional<std::int64_t>(1235));  // to the nearest
    EXPECT_EQ(start.first_start_since_boot, std::optional<bool>(true));
    EXPECT_EQ(start.definitions_changed, std::nullopt);
    EXPECT_EQ(start.input_during_start, std::optional<bool>(true));
    EXPECT_EQ(start.plugins.size(), 2u);

    // A negative time (clocks that disagree) counts as 0.
    record.ready_qpc = record.entry_qpc - 20000;
    // The time comes from ready_qpc minus entry_qpc. Only ready_qpc is moved, to 20000 ticks
    // before the entry, and the result is held at 0 instead of going below it.
    EXPECT_EQ(classify_start(test::outcome_of(record), H, series, stop).time_ms,
              std::optional<std::int64_t>(0));
}

// The cost is the time divided by the number of files, and plugin and game have different limits.
// At 0.2 ms per file a plugin is already cold while the game is still warm. In the arm with, the
// compared plugin's cost comes first, then another participant's, then the game's; in the arm
// without, the game's is used even if a participant reports one. Costs of the other source are set
// to contradict the expected class, so a wrong choice shows.
TEST(BenchmarkSeries, ClassesByMillisecondsPerFile) {
    const struct {
        const char* name;
        std::int32_t arm;
        std::optional<BenchmarkOpenCost> compared_cost;  // arm "with" only
        std::optional<BenchmarkOpenCost> other_cost;     // a second participant's
        std::optional<BenchmarkGameOpens> game;
        const char* expected;
        const char* source;  // the reporting plugin, "" for the game, null for no cost
    } cases[] = {
        {"plugin 10 files in 0.4 ms", H, BenchmarkOpenCost{10, 0.4}, std::nullopt,
         BenchmarkGameOpens{10, 100.0}, "warm", kCompared},
        {"plugin 10 files in 1 ms", H, BenchmarkOpenCost{10, 1.0}, std::nullopt,
         BenchmarkGameOpens{10, 0.1}, "unclear", kCompared},
        {"plugin 10 files in 2 ms", H, BenchmarkOpenCost{10, 2.0}, std::nullopt,
         BenchmarkGameOpens{10, 0.1}, "cold", kCompared},
        {"another participant's cost", H, std::nullopt, BenchmarkOpenCost{10, 2.0},
         BenchmarkGameOpens{10, 0.1}, "cold", "tidy-log"},
        {"the compared plugin's cost first", H, BenchmarkOpenCost{10, 0.1},
         BenchmarkOpenCost{10, 2.0}, std::nullopt, "warm", kCompared},
        {"no participant's cost: the game's", H, std::nullopt, std::nullopt,
         BenchmarkGameOpens{10, 10.0}, "cold", ""},
        {"game 10 files in 2 ms", W, std::nullopt, BenchmarkOpenCost{10, 9.0},
         BenchmarkGameOpens{10, 2.0}, "warm", ""},
        {"game 10 files in 5 ms", W, std::nullopt, std::nullopt, BenchmarkGameOpens{10, 5.0},
         "unclear", ""},
        {"game 10 files in 10 ms", W, std::nullopt, std::nullopt, BenchmarkGameOpens{10, 10.0},
         "cold", ""},
        {"0 files", W, std::nullopt, std::nullopt, BenchmarkGameOpens{0, 0.0}, "unclear", ""},
        {"no cost at all", W, std::nullopt, std::nullopt, std::nullopt, "unclear", nullptr},
    };
    const BenchmarkSeries series(kCompared, 5, W);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BenchmarkRecord record = test::loader_record(c.arm, 1000.0);
        // Only the arm with has a participant in the compared entry. An empty cost in the case
        // also clears what the base record carried, so the next source is reached.
        if (c.arm == H)
            test::loader_entry(record, kCompared)->participant->open_cost = c.compared_cost;
        BenchmarkPluginEntry other;
        other.id = "tidy-log";
        other.state = PluginState::loaded;
        other.participant = test::participant("tidy-log", c.other_cost);
        // The other participant goes in front of the compared plugin, so that the compared
        // plugin's cost wins by its rank and not by its place in the list.
        record.plugins.insert(record.plugins.begin(), other);
        record.game_first_opens = c.game;
        std::string stop;
        const SeriesStart start = classify_start(test::outcome_of(record), c.arm, series, stop);
        // Cold and unclear starts are valid too. They are just not counted as warm, and so is a
        // start with no cost at all.
        EXPECT_TRUE(start.valid);
        EXPECT_EQ(start.start_class, c.expected);
        // Zero files still give a cost, of class unclear, whereas a missing report leaves the
        // field empty. The assertion also guards the reads below.
        ASSERT_EQ(start.open_cost.has_value(), c.source != nullptr);
        if (c.source == nullptr) continue;
        EXPECT_EQ(start.open_cost->plugin, c.source);
        EXPECT_EQ(start.open_cost->by_plugin, *c.source != '\0');
    }
}

// The two crashes have a warm start between them, so they are counted over the whole series and
// need not follow each other.
TEST(BenchmarkSeries, TheSecondCrashStops) {
    BenchmarkSeries series(kCompared, 5, W);
    add(series, [](std::int32_t) { return crash_before_menu(); });
    EXPECT_FALSE(series.finished);
    add(series, warm_of);
    add(series, [](std::int32_t) { return crash_before_menu(); });
    EXPECT_TRUE(series.finished);
    EXPECT_EQ(series.stop_reason, "crashed");
    EXPECT_EQ(series.crash_count, 2);
    EXPECT_EQ(series.not_counted_count, 1);  // the stopping start is not counted again
    EXPECT_FALSE(series.next_arm());
}

// Starts without a record, with an unclear cost and with a crash share one counter. Only one crash
// is among them, because a second would end the series with another reason before the fifth.
TEST(BenchmarkSeries, TheFifthStartNotCountedStops) {
    BenchmarkSeries series(kCompared, 5, W);
    add(series, [](std::int32_t) { return StartOutcome{}; });  // no record
    add(series, unclear_start);
    add(series, [](std::int32_t) { return crash_before_menu(); });
    add(series, unclear_start);
    EXPECT_FALSE(series.finished);
    EXPECT_EQ(series.not_counted_count, 4);
    add(series, unclear_start);
    EXPECT_TRUE(series.finished);
    EXPECT_EQ(series.stop_reason, "too_many_discarded");
}

// Cold starts are counted apart from the others that do not count. Eight lost starts, four of each
// kind, leave the series open, and the ninth, the fifth cold one, ends it.
TEST(BenchmarkSeries, TheFifthColdStartStopsFourOfEachGoOn) {
    BenchmarkSeries series(kCompared, 5, W);
    for (int i = 0; i < 4; ++i) {
        add(series, [](std::int32_t arm) { return cold_start(arm, 1000.0); });
        add(series, unclear_start);
    }
    EXPECT_FALSE(series.finished);
    EXPECT_EQ(series.cold_count, 4);
    EXPECT_EQ(series.not_counted_count, 4);
    add(series, [](std::int32_t arm) { return cold_start(arm, 1000.0); });
    EXPECT_EQ(series.stop_reason, "too_many_discarded");
}

TEST(BenchmarkSeries, AStartThatStopsStillCountsItsWarmTime) {
    const struct {
        const char* name;
        std::function<void(StartOutcome&)> flags;
        const char* stop;
    } cases[] = {
        {"a crash after the menu",
         [](StartOutcome& o) {
             o.crash = StartCrash{"plugin", "x", false};
         },
         "crashed"},
        {"a game that had to be ended", [](StartOutcome& o) { o.quit_failed = true; },
         "quit_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BenchmarkSeries series(kCompared, 5, H);
        StartOutcome outcome = warm_start(H, 1000.0);
        c.flags(outcome);
        // H is the first arm of this series, so the start fits the plan without asking next_arm.
        const SeriesStart& start = series.add_start(outcome);
        EXPECT_TRUE(start.valid);
        EXPECT_EQ(series.valid_warm[H], 1);
        EXPECT_TRUE(series.finished);
        EXPECT_EQ(series.stop_reason, c.stop);
        // A finished series plans nothing more: the number falls from 10 to the one start made.
        EXPECT_EQ(series.planned_starts(), 1u);
    }
}

TEST(BenchmarkSeries, TheFirstStopReasonStays) {
    BenchmarkSeries series(kCompared, 5, W);
    series.add_start(warm_start(W, 1000.0));
    // Nine of the ten warm starts are still missing here, so the series is finished but not
    // complete.
    series.stop("player");
    series.stop("environment_changed");
    EXPECT_EQ(series.stop_reason, "player");
    EXPECT_FALSE(series.complete());

    BenchmarkSeries crashed(kCompared, 5, W);
    crashed.add_start(crash_before_menu());
    crashed.add_start(crash_before_menu());
    // The second crash has already ended the series by itself, and a stop from outside must not
    // replace that reason either.
    crashed.stop("player");
    EXPECT_EQ(crashed.stop_reason, "crashed");
}

// The number is the starts made plus the warm ones still missing. Unclear gives 1 + 10 = 11, cold
// gives 2 + 10 = 12, and the warm start moves one from missing to made: 3 + 9 = 12.
TEST(BenchmarkSeries, PlannedStartsGrowWithStartsThatDidNotCount) {
    BenchmarkSeries series(kCompared, 5, W);
    EXPECT_EQ(series.planned_starts(), 10u);
    add(series, unclear_start);  // a start without
    EXPECT_EQ(series.planned_starts(), 11u);
    add(series, [](std::int32_t arm) { return cold_start(arm, 1000.0); });  // with: counted
    EXPECT_EQ(series.planned_starts(), 12u);
    add(series, warm_of);
    EXPECT_EQ(series.planned_starts(), 12u);
}

TEST(BenchmarkSeries, ReasonTextsAreTranslated) {
    EXPECT_STREQ(arm_name(W), "without");
    EXPECT_STREQ(arm_name(H), "with");
    // Maps the reason a start was discarded to the reason the series ends. Empty means that this
    // discard alone does not end it.
    EXPECT_EQ(stop_reason_of("arm_mismatch"), "plugin_not_loaded");
    EXPECT_EQ(stop_reason_of("crash"), "");
    EXPECT_EQ(stop_reason_of("unclear"), "");

    EXPECT_EQ(not_counted_text("unclear"), "unclear (open cost between warm and cold)");
    EXPECT_EQ(not_counted_text("safe_mode"), "safe mode");
    EXPECT_EQ(stop_reason_text("start_failed"), "eu4.exe could not be started.");
    EXPECT_EQ(stop_reason_text("player"), "You stopped the series.");
    // A reason the texts do not know is shown as it is, so it stays visible instead of becoming an
    // empty line.
    EXPECT_EQ(not_counted_text("something_new"), "something_new");
    EXPECT_EQ(stop_reason_text("something_new"), "something_new");

    // The language is shared by the whole process, so it is set back to English below; other tests
    // compare English texts.
    i18n::set_current_language(i18n::Language::german);
    EXPECT_EQ(stop_reason_text("crashed"), i18n::tr("The game crashed."));
    // Comparing with tr alone would also pass if the text had no translation, since both sides
    // could then be English.
    EXPECT_NE(stop_reason_text("crashed"), "The game crashed.");
    EXPECT_NE(not_counted_text("no_record"), "no start record");
    EXPECT_EQ(stop_reason_text("something_new"), "something_new");
    i18n::set_current_language(i18n::Language::english);
}

}  // namespace
}  // namespace trevn::manager
