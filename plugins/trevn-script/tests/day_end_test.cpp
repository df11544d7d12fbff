// The day end: dates of the game's hours, the checks of a subscription, and the detour of the
// game's day with subscribers that are suspended, not loaded or throw.
#include "day_end.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <algorithm>
#include <string>
#include <vector>

#include "plugins/common/tests/fake_tables.h"
#include "plugins/common/tests/plugin_host.h"
#include "script_state.h"

namespace trevn_script {
namespace {

using trevn::kit::testing::FakeControlTable;
using trevn::kit::testing::PluginHost;

// Turns a date into the game's hours, with 365 days in each year and no leap day. The base
// 43800000 is 5000 such years of 24-hour days, so hour 0 is 1 January of year -5000. For
// 1444.1.31, days is 365 * 1444 + 30 = 527090 and the result is 56450160.
int32_t hours_of(int year, int month, int day) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = 365 * year + day - 1;
    for (int m = 1; m < month; ++m) days += kMonthDays[m - 1];
    return 43800000 + 24 * days;
}

TEST(DayEndDate, DaysMonthsYearsAndFlags) {
    struct Case {
        int32_t hours;
        int year, month, day;
        uint32_t flags;
    };
    // Flag 1 marks the first day of a month and flag 2 the first day of a year, so 1 January has 3
    // and 1 February has 1. Adding 23 hours stays within the day. One hour before 1 March 1445 is
    // 28 February, and the day before year 0 lies in year -1. Hour -5 must round down to the
    // previous day, not towards zero.
    const Case cases[] = {
        {hours_of(1444, 1, 1), 1444, 1, 1, 3},
        {hours_of(1444, 1, 1) + 24, 1444, 1, 2, 0},
        {hours_of(1444, 2, 1), 1444, 2, 1, 1},
        {hours_of(1444, 12, 31) + 23, 1444, 12, 31, 0},
        {hours_of(1445, 3, 1) - 1, 1445, 2, 28, 0},
        {43800000, 0, 1, 1, 3},
        {43800000 - 24, -1, 12, 31, 0},
        {-5, -5001, 12, 31, 0},  // negative hours stay a valid date
    };
    for (const Case& c : cases) {
        const TrevnScriptDayEnd day = day_end_date(c.hours);
        EXPECT_EQ(day.size, 20u);
        EXPECT_EQ(day.year, c.year) << c.hours;
        EXPECT_EQ(day.month, c.month) << c.hours;
        EXPECT_EQ(day.day, c.day) << c.hours;
        EXPECT_EQ(day.flags, c.flags) << c.hours;
    }
    // At the ends of int32 only the ranges are checked: the month and day must stay valid even
    // there.
    for (int32_t hours : {INT32_MIN, INT32_MAX}) {
        const TrevnScriptDayEnd day = day_end_date(hours);
        EXPECT_GE(day.month, 1);
        EXPECT_LE(day.month, 12);
        EXPECT_GE(day.day, 1);
        EXPECT_LE(day.day, 31);
    }
}

void noop(void*, const TrevnScriptDayEnd*) {}

TEST(DayEndRegistry, ChecksAnswerInTheirOrder) {
    DayEndRegistry registry;
    // A made-up address that only has to be non-null; it points at no plugin.
    TrevnPlugin* caller = reinterpret_cast<TrevnPlugin*>(0x2000);
    OwnerFacts gameplay;
    gameplay.known = true;
    gameplay.id = "a";
    gameplay.affects_gameplay = true;
    OwnerFacts other = gameplay;
    other.affects_gameplay = false;
    EXPECT_EQ(registry.subscribe(nullptr, gameplay, noop, nullptr).code, 1);
    EXPECT_EQ(registry.subscribe(caller, gameplay, nullptr, nullptr).code, 1);
    EXPECT_EQ(registry.subscribe(caller, OwnerFacts{}, noop, nullptr).code, 1);
    EXPECT_EQ(registry.subscribe(caller, other, noop, nullptr).code, 3);
    // The same caller and function are taken 64 times, so repeats are not merged and each uses a
    // place. The 65th gets 7.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(registry.subscribe(caller, gameplay, noop, nullptr).code, 0);
    EXPECT_EQ(registry.subscribe(caller, gameplay, noop, nullptr).code, 7);
    registry.mark_day_ended();
    EXPECT_EQ(registry.subscribe(caller, gameplay, noop, nullptr).code, 8);
    // The gameplay check comes before the ended-day check, so this owner still gets 3 and not 8.
    EXPECT_EQ(registry.subscribe(caller, other, noop, nullptr).code, 3);
}

// The plugins of the control table's plugin_of, by handle.
struct Owner {
    const char* id;
    const char* state;
    uint32_t affects_gameplay;
    uint32_t suspended;
};
std::vector<Owner> g_owners;

// Handles are index + 1. A null handle wraps round to the largest value and fails the range check
// like any other unknown handle.
int32_t plugin_of(TrevnPlugin* handle, TrevnControlPlugin* out) {
    const auto index = reinterpret_cast<uintptr_t>(handle) - 1;
    if (index >= g_owners.size()) return 0;
    out->id = g_owners[index].id;
    out->state = g_owners[index].state;
    out->early = 1;
    out->affects_gameplay = g_owners[index].affects_gameplay;
    out->suspended = g_owners[index].suspended;
    return 1;
}

// The 1 is added so that the first owner's handle is not null.
TrevnPlugin* handle(size_t index) {
    return reinterpret_cast<TrevnPlugin*>(index + 1);
}

// The game's day and the subscribers write to the same list, which makes their order visible to
// the tests.
std::vector<std::string> g_calls;

// The context must be a C string, as it is the label put before the month and day.
void record_day(void* context, const TrevnScriptDayEnd* day) {
    g_calls.push_back(std::string(static_cast<const char*>(context)) + " " +
                      std::to_string(day->month) + "." + std::to_string(day->day));
}
void throw_always(void*, const TrevnScriptDayEnd*) {
    throw std::runtime_error("no");
}

uint8_t g_game_state[0x2000];
// Stands in for the game's own day and moves the date on by 24 hours. A subscriber that sees the
// new date therefore proves that the date was read after this ran.
void game_daily_tick(void* game_state) {
    int32_t hours = 0;
    std::memcpy(&hours, static_cast<uint8_t*>(game_state) + 0x1DD0, 4);
    hours += 24;
    std::memcpy(static_cast<uint8_t*>(game_state) + 0x1DD0, &hours, 4);
    g_calls.push_back("game");
}

class DayEndTick : public ::testing::Test {
protected:
    PluginHost host;
    FakeControlTable control;

    void SetUp() override {
        // Renewed before the reference below is taken; otherwise the setup would go into the old
        // state, and subscriptions or an ended day would leak between tests.
        renew_script_state();
        g_calls.clear();
        g_owners = {{"a", "loaded", 1, 0},
                    {"b", "loaded", 1, 0},
                    {"held", "loaded", 1, 1},
                    {"failed", "failed", 1, 0},
                    {"quiet", "loaded", 0, 0}};
        control.table.plugin_of = plugin_of;
        ScriptState& state = script_state();
        state.control = &control.table;
        state.date_offset = 0x1DD0;
        state.day_end_present = true;
        // The original is set by hand, so on_daily_tick can be called directly without patching a
        // function.
        state.daily_tick_hook.original = reinterpret_cast<void*>(&game_daily_tick);
        // Starting on 31 January makes the first tick cross into a new month: the two ticks give
        // 2.1 and 2.2.
        const int32_t start = hours_of(1444, 1, 31);
        std::memcpy(g_game_state + 0x1DD0, &start, 4);
    }
    TrevnResult subscribe(size_t owner, TrevnScriptDayEndFn fn, const char* context) {
        return day_end_api().subscribe(handle(owner), fn, const_cast<char*>(context));
    }
};

TEST_F(DayEndTick, SubscribersRunInOrderAfterTheGamesDayWithItsDate) {
    EXPECT_EQ(subscribe(0, record_day, "a"), 0);
    EXPECT_EQ(subscribe(0, throw_always, nullptr), 0);
    // Suspended and failed plugins may subscribe; whether they are called is decided when a day
    // ends.
    EXPECT_EQ(subscribe(2, record_day, "held"), 0);
    EXPECT_EQ(subscribe(3, record_day, "failed"), 0);
    EXPECT_EQ(subscribe(1, record_day, "b"), 0);
    EXPECT_EQ(subscribe(4, record_day, "quiet"), 3);
    // Index 9 gives handle 10, beyond the five owners, so plugin_of does not know it.
    EXPECT_EQ(subscribe(9, record_day, "unknown"), 1);
    // Plugin a subscribed twice but is named once, and the plugins that will be skipped are listed
    // too.
    EXPECT_EQ(day_end_summary(), "day end: a, held, failed, b");
    on_daily_tick(g_game_state);
    // The second day shows that the throwing and the failed subscriber are each logged once, not
    // daily.
    on_daily_tick(g_game_state);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"game", "a 2.1", "b 2.1", "game", "a 2.2",
                                                 "b 2.2"}));
    EXPECT_EQ(subscribe(0, record_day, "late"), 8);

    const std::vector<std::string> lines = host.lines();
    auto count = [&](const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };
    EXPECT_EQ(count("WARN  day end: a subscriber of a threw a C++ exception; the other "
                    "subscribers ran (logged once)"),
              1);
    EXPECT_EQ(count("WARN  day end: a subscriber of failed is skipped: its plugin is not loaded "
                    "(logged once)"),
              1);
    EXPECT_EQ(count("WARN  quiet: day end refused: the plugin has affects_gameplay = false; only "
                    "gameplay plugins run at the day end (trevn-game.day is for the others)"),
              1);
    EXPECT_EQ(count("WARN  an unknown plugin: day end refused: a NULL argument or an unknown "
                    "caller"),
              1);
    EXPECT_EQ(count("WARN  a: day end refused: the game has already ended a day; subscribe in the "
                    "plugin's load"),
              1);
    // Two lines, for record_day and throw_always; the late attempt was refused and adds none.
    EXPECT_EQ(count("info  a subscribed to the day end"), 2);
}

TEST_F(DayEndTick, AThreadChangeIsWarnedOnce) {
    ASSERT_EQ(subscribe(0, record_day, "a"), 0);
    on_daily_tick(g_game_state);
    // The first day ran on the test's thread and each of these runs on a new one. Joining each
    // thread before the next starts keeps the days from overlapping.
    for (int i = 0; i < 2; ++i) {
        std::thread other([] { on_daily_tick(g_game_state); });
        other.join();
    }
    size_t warnings = 0;
    for (const std::string& line : host.lines()) {
        if (line.find("the game's day moved threads") != std::string::npos) ++warnings;
    }
    EXPECT_EQ(warnings, 1u);
    // The warning does not stop the day: all three ticks still reach the game's function.
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "game"), 3);
}

TEST_F(DayEndTick, WithoutSubscribersOnlyTheGamesDayRuns) {
    on_daily_tick(g_game_state);
    EXPECT_EQ(g_calls, std::vector<std::string>{"game"});
    // A day counts as ended even with nobody subscribed, so a later subscription is refused all
    // the same.
    EXPECT_TRUE(script_state().day_end.day_ended());
    EXPECT_EQ(day_end_summary(), "day end: no subscriber");
}

}  // namespace
}  // namespace trevn_script
