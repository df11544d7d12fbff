#pragma once
// Call counters: with profile = true, every change that runs plugin code counts the calls
// that pass through it, and the counts are written to the log when the game exits.
#include <cstdint>
#include <string>

namespace trevn {

// One line of the report.
struct CounterEntry {
    uint32_t owner = 0;
    std::string label;
    std::string symbol;  // empty when the change has none
    uint64_t calls = 0;

    friend bool operator==(const CounterEntry&, const CounterEntry&) = default;
};

// label + " [" + symbol + "]" (when there is one) + ": " + the count + " call" or " calls".
std::string format_call_counter(const CounterEntry& entry);

}  // namespace trevn
