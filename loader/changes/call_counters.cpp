/*
 * Collects the call counts of the registry's changes under the table lock and turns each into a
 * line of text. A caller that must not block passes wait as false and gets false when the lock is
 * taken.
 */
#include "loader/changes/call_counters.h"

#include <atomic>

#include "loader/changes/change_registry.h"

namespace trevn {

std::string format_call_counter(const CounterEntry& entry) {
    std::string text = entry.label;
    if (!entry.symbol.empty()) text += " [" + entry.symbol + "]";
    text += ": " + std::to_string(entry.calls) + (entry.calls == 1 ? " call" : " calls");
    return text;
}

bool ChangeRegistry::read_call_counters(std::vector<CounterEntry>& out, bool wait) const {
    if (wait) {
        table_lock_.lock();
    } else if (!table_lock_.try_lock()) {
        return false;
    }
    // Either branch already holds the lock, so it is adopted here and released on return.
    const TableHold held(*this, std::adopt_lock);
    out.clear();
    for (const auto& change : changes_) {
        if (change->counter == nullptr) continue;
        // Game threads raise the count with locked increments; an aligned load sees a whole
        // value.
        const uint64_t calls =
            std::atomic_ref<uint64_t>(change->counter->calls).load(std::memory_order_relaxed);
        // A removed change is still listed if it was called.
        if (change->state == ChangeState::out && calls == 0) continue;
        out.push_back({change->owner, change->label, change->symbol, calls});
    }
    return true;
}

}  // namespace trevn
