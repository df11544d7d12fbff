/*
 * Calls gameplay plugins after each of the game's days, with the date worked out from the game's
 * hour count. A subscription enters through the service slot, which looks up the caller's facts
 * and lets the registry check and append it under a lock. The first tick closes the registry
 * before the game's own day runs, so the loop over subscribers can read it without the lock. The
 * shared script state holds the registry, the date's offset and the original function, which must
 * be set before the detour runs.
 */
#include "day_end.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

#include "script_state.h"

namespace trevn_script {
namespace {

// 5000 years x 365 days x 24 hours: this hour count is the first hour of 1 January of year 0.
constexpr int64_t kHoursOfYearZero = 43800000;
// February has 28 days in every year, so the months add up to the 365 that the year division uses.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint32_t kProblemThrew = 1;
constexpr uint32_t kProblemAbsent = 2;

// C++ division truncates toward zero, which would put the hours just before year 0 into day 0: -1
// / 24 is 0, while the day wanted is -1.
int64_t floor_div(int64_t value, int64_t by) {
    int64_t quotient = value / by;
    if ((value % by != 0) && ((value < 0) != (by < 0))) --quotient;
    return quotient;
}

using DailyTickFn = void (*)(void* game_state);

void call_subscribers(ScriptState& state, void* game_state) {
    DayEndRegistry& registry = state.day_end;
    const uint32_t count = registry.count();
    // Leaves before the thread check, so the first thread recorded is that of a day end with
    // subscribers.
    if (count == 0) return;
    const trevn::Host host;
    const uint32_t thread = GetCurrentThreadId();
    if (const uint32_t first = registry.moved_from(thread); first != 0) {
        host.log(TREVN_LOG_WARNING,
                 "day end on thread {}, the first was on thread {}; the game's day moved threads",
                 thread, first);
    }
    int32_t hours = 0;
    // Read after the game's own tick, so the subscribers get the date that tick left behind.
    std::memcpy(&hours, static_cast<const uint8_t*>(game_state) + state.date_offset, sizeof hours);
    const TrevnScriptDayEnd day = day_end_date(hours);
    for (uint32_t i = 0; i < count; ++i) {
        const DayEndSubscription& subscription = registry.at(i);
        // Asked again at each day end, so a suspended plugin misses its days silently and is
        // called again once it is no longer suspended.
        const OwnerStatus status = owner_status(state.control, subscription.owner);
        if (status == OwnerStatus::suspended) continue;
        if (status == OwnerStatus::absent) {
            if (registry.first_problem(i, kProblemAbsent)) {
                host.log(TREVN_LOG_WARNING,
                         "day end: a subscriber of {} is skipped: its plugin is not loaded "
                         "(logged once)",
                         owner_id(state.control, subscription.owner, "a plugin"));
            }
            continue;
        }
        // Caught per subscriber, so that one exception does not cost the later ones their day.
        try {
            subscription.callback(subscription.context, &day);
        } catch (...) {
            if (registry.first_problem(i, kProblemThrew)) {
                host.log(TREVN_LOG_WARNING,
                         "day end: a subscriber of {} threw a C++ exception; the other "
                         "subscribers ran (logged once)",
                         owner_id(state.control, subscription.owner, "a plugin"));
            }
        }
    }
}

}  // namespace

DayEndCheck DayEndRegistry::subscribe(TrevnPlugin* caller, const OwnerFacts& owner,
                                      TrevnScriptDayEndFn callback, void* context) {
    if (caller == nullptr || callback == nullptr || !owner.known) {
        return {TREVN_ERROR_INVALID_ARGUMENT, "a NULL argument or an unknown caller"};
    }
    if (!owner.affects_gameplay) {
        return {TREVN_ERROR_WRONG_KIND,
                "the plugin has affects_gameplay = false; only gameplay plugins run at the day "
                "end (trevn-game.day is for the others)"};
    }
    std::lock_guard hold(mutex_);
    // Checked under the mutex that mark_day_ended also takes: a subscription is either complete
    // before the close or refused. That is why a relaxed load is enough.
    if (day_ended_.load(std::memory_order_relaxed)) {
        return {TREVN_ERROR_WRONG_PHASE,
                "the game has already ended a day; subscribe in the plugin's load"};
    }
    const uint32_t count = count_.load(std::memory_order_relaxed);
    if (count >= kMaxSubscriptions) {
        return {TREVN_ERROR_OUT_OF_MEMORY, "64 subscriptions are there already"};
    }
    // Duplicates are not looked for: the same callback subscribed twice takes two slots and is
    // called twice a day.
    subscriptions_[count] = DayEndSubscription{callback, context, caller};
    // Stored after the entry is written. The release pairs with the acquire in count(), so a
    // reader that sees the new count also sees the full entry.
    count_.store(count + 1, std::memory_order_release);
    return {};
}

void DayEndRegistry::mark_day_ended() noexcept {
    // After the first day each tick costs one load here and no lock.
    if (day_ended_.load(std::memory_order_acquire)) return;
    std::lock_guard hold(mutex_);
    day_ended_.store(true, std::memory_order_release);
}

uint32_t DayEndRegistry::moved_from(uint32_t thread) noexcept {
    uint32_t first = 0;
    // 0 stands for no thread yet. When the exchange fails it writes the recorded id into first,
    // which the next lines compare and return.
    if (first_thread_.compare_exchange_strong(first, thread, std::memory_order_acq_rel)) return 0;
    if (first == thread || thread_change_logged_.exchange(true)) return 0;
    return first;
}

// Example: hour 56456976 less the base is 12656976, or day 527374. That is year 1444 with 314 days
// left; the ten months to October take 304, so d is 10 and the date is 1444.11.11.
TrevnScriptDayEnd day_end_date(int32_t hours) {
    const int64_t days = floor_div(int64_t{hours} - kHoursOfYearZero, 24);
    const int64_t year = floor_div(days, 365);
    int64_t d = days - 365 * year;
    int month = 1;
    while (month < 12 && d >= kMonthDays[month - 1]) {
        d -= kMonthDays[month - 1];
        ++month;
    }
    TrevnScriptDayEnd day{};
    day.size = sizeof day;
    day.year = static_cast<int32_t>(year);
    day.month = month;
    day.day = static_cast<int32_t>(d + 1);
    if (day.day == 1) {
        day.flags = TREVN_SCRIPT_DAY_FIRST_OF_MONTH;
        if (month == 1) day.flags |= TREVN_SCRIPT_DAY_FIRST_OF_YEAR;
    }
    return day;
}

void on_daily_tick(void* game_state) {
    ScriptState& state = script_state();
    // Comes before the original call, so a plugin that tries to subscribe during the game's first
    // day is already refused.
    state.day_end.mark_day_ended();
    reinterpret_cast<DailyTickFn>(state.daily_tick_hook.original)(game_state);
    try {
        call_subscribers(state, game_state);
    } catch (...) {
        // A log line that could not be written: the game's day goes on.
    }
}

TrevnResult day_end_subscribe(TrevnPlugin* caller, TrevnScriptDayEndFn callback,
                              void* context) noexcept {
    // The slot is noexcept, so an exception leaving it would end the process; each is turned into
    // a result code instead.
    try {
        ScriptState& state = script_state();
        const OwnerFacts owner = owner_facts(state.control, caller);
        const DayEndCheck check = state.day_end.subscribe(caller, owner, callback, context);
        const trevn::Host host;
        const std::string id = owner.known ? owner.id : "an unknown plugin";
        if (check.code != TREVN_OK) {
            host.log(TREVN_LOG_WARNING, "{}: day end refused: {}", id, check.reason);
        } else {
            host.log(TREVN_LOG_INFO, "{} subscribed to the day end", id);
        }
        return check.code;
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return TREVN_ERROR_INTERNAL;
    }
}

const TrevnScriptDayEndApi& day_end_api() {
    static const TrevnScriptDayEndApi api{sizeof(TrevnScriptDayEndApi), &day_end_subscribe};
    return api;
}

std::string day_end_summary() {
    ScriptState& state = script_state();
    if (!state.day_end_present) return "day end: not on this build";
    const uint32_t count = state.day_end.count();
    if (count == 0) return "day end: no subscriber";
    std::vector<TrevnPlugin*> owners;
    std::string text = "day end: ";
    for (uint32_t i = 0; i < count; ++i) {
        TrevnPlugin* owner = state.day_end.at(i).owner;
        bool listed = false;
        // Names an owner once however many subscriptions it has, in the order of its first one.
        // The scan is quadratic but bounded by 64 slots.
        for (TrevnPlugin* seen : owners) listed = listed || seen == owner;
        if (listed) continue;
        if (!owners.empty()) text += ", ";
        owners.push_back(owner);
        text += owner_id(state.control, owner, "?");
    }
    return text;
}

}  // namespace trevn_script
