#pragma once
// The end of each game day for gameplay plugins: their subscriptions, closed at the game's
// first day, the date of a day from the game's hours, and the detour of the game's whole day.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "plugin_owner.h"
#include "trevn/trevn_script.h"

namespace trevn_script {

struct DayEndCheck {
    TrevnResult code = TREVN_OK;
    std::string reason;
};

struct DayEndSubscription {
    TrevnScriptDayEndFn callback = nullptr;
    void* context = nullptr;
    TrevnPlugin* owner = nullptr;
};

class DayEndRegistry {
public:
    static constexpr uint32_t kMaxSubscriptions = 64;

    // The checks of a subscription in their order, then the append.
    DayEndCheck subscribe(TrevnPlugin* caller, const OwnerFacts& owner,
                          TrevnScriptDayEndFn callback, void* context);

    // The game starts its first day: subscription is closed from here on.
    void mark_day_ended() noexcept;
    bool day_ended() const noexcept { return day_ended_.load(std::memory_order_acquire); }

    // Lock-free reads once a day has ended.
    uint32_t count() const noexcept { return count_.load(std::memory_order_acquire); }
    const DayEndSubscription& at(uint32_t index) const noexcept { return subscriptions_[index]; }

    // The thread of the first day end with subscribers: 0 while it is the same (or the first),
    // else the first thread's id, answered once per process.
    uint32_t moved_from(uint32_t thread) noexcept;
    // True for the first report of the slot's problem (bit 1 a C++ exception, 2 an owner that
    // is not loaded).
    bool first_problem(uint32_t index, uint32_t bit) noexcept {
        return (problems_[index].fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
    }

private:
    std::mutex mutex_;
    std::array<DayEndSubscription, kMaxSubscriptions> subscriptions_{};
    std::atomic<uint32_t> count_{0};
    std::atomic<bool> day_ended_{false};
    std::atomic<uint32_t> first_thread_{0};
    std::atomic<bool> thread_change_logged_{false};
    std::array<std::atomic<uint32_t>, kMaxSubscriptions> problems_{};
};

// The date of the game's hours (years of 365 days), with its flags.
TrevnScriptDayEnd day_end_date(int32_t hours);

// The detour of the game's daily_tick: the game's day, then each subscriber with its date.
void on_daily_tick(void* game_state);

// The service's slot.
TrevnResult day_end_subscribe(TrevnPlugin* caller, TrevnScriptDayEndFn callback,
                              void* context) noexcept;
const TrevnScriptDayEndApi& day_end_api();

// "day end: ..." of the game-ready line.
std::string day_end_summary();

}  // namespace trevn_script
