#include "game_date.h"

namespace trevn_game {
namespace {

constexpr int64_t kYearZero = 43800000;  // 1 January of year 0
constexpr int32_t kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Division rounding toward minus infinity, for the years before year 0.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

TrevnGameDate date_from_hours(int32_t hours) {
    // In 64 bits: hours - kYearZero leaves the int32 range near INT32_MIN.
    const int64_t days = floor_div(int64_t{hours} - kYearZero, 24);
    const int64_t year = floor_div(days, 365);
    int64_t day = days - 365 * year;
    int32_t month = 0;
    while (day >= kMonthDays[month]) {
        day -= kMonthDays[month];
        ++month;
    }
    return TrevnGameDate{sizeof(TrevnGameDate), static_cast<int32_t>(year), month + 1,
                         static_cast<int32_t>(day) + 1, 0};
}

}  // namespace trevn_game
