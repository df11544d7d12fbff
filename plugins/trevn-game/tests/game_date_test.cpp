#include "game_date.h"

#include <gtest/gtest.h>

#include <climits>

namespace trevn_game {
namespace {

TEST(GameDate, ConvertsHoursWithFloorDivision) {
    struct Case {
        int32_t hours;
        int32_t year, month, day;
    };
    const Case cases[] = {
        {43808760, 1, 1, 1},          // the date the game holds while none is set
        {43800000, 0, 1, 1},          // the first hour of year 0
        {43808760 - 24, 0, 12, 31},   // a day before the unset date
        {43800000 - 24, -1, 12, 31},  // years before 0 count down from -1
        {43800000 - 1, -1, 12, 31},   // the last hour of a day is still that day
        {0, -5000, 1, 1},             // where the game's count begins
        {56456976, 1444, 11, 11},     // the usual start of a campaign
        {56456976 + 23, 1444, 11, 11},
        {56456976 + 24 * 51, 1445, 1, 1},
        {INT32_MIN, -250147, 6, 19},  // no overflow at either end
        {INT32_MAX, 240146, 7, 15},
    };
    for (const Case& c : cases) {
        const TrevnGameDate date = date_from_hours(c.hours);
        EXPECT_EQ(date.size, 24u) << c.hours;
        EXPECT_EQ(date.year, c.year) << c.hours;
        EXPECT_EQ(date.month, c.month) << c.hours;
        EXPECT_EQ(date.day, c.day) << c.hours;
        EXPECT_EQ(date.session, 0u) << c.hours;
    }
}

TEST(GameDate, EveryDayOfAYearIsOneStepOfTheCalendar) {
    // Months of 31, 28, 31, ... days: no leap day, and day 365 wraps to the next year.
    const int32_t start = 43800000 + 24 * 365 * 1444;
    int32_t year = 1444, month = 1, day = 1;
    const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int i = 0; i <= 365; ++i) {
        const TrevnGameDate date = date_from_hours(start + 24 * i);
        ASSERT_EQ(date.year, year) << i;
        ASSERT_EQ(date.month, month) << i;
        ASSERT_EQ(date.day, day) << i;
        if (++day > month_days[month - 1]) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
}

}  // namespace
}  // namespace trevn_game
