/*
 * Fills a local list from the registry in one call, then logs a header and the entries in list
 * order, stopping at the first line the log refuses.
 */
#include "loader/call_counter_report.h"

#include <string>
#include <vector>

namespace trevn {

void write_call_counters(const ChangeRegistry& registry, const PluginManager* manager,
                         LoaderLog& log) {
    std::vector<CounterEntry> entries;
    if (!registry.read_call_counters(entries, false)) {
        try_log_line(log, TREVN_LOG_WARNING, "trevn",
                     "call counters: the registry was busy at exit; not written");
        return;
    }
    if (!try_log_line(log, TREVN_LOG_INFO, "trevn",
                      "call counters at exit (profile = true): " + std::to_string(entries.size()) +
                          " counted change(s)")) {
        return;
    }
    for (const CounterEntry& entry : entries) {
        // Without a manager, or when it finds no handle for the owner, the entry is still written,
        // under "?", so the lines match the header's count.
        const TrevnPlugin* handle =
            manager != nullptr ? manager->handle_of_owner(entry.owner) : nullptr;
        if (!try_log_line(log, TREVN_LOG_INFO, handle != nullptr ? handle->id : "?",
                          "calls: " + format_call_counter(entry))) {
            return;
        }
    }
}

}  // namespace trevn
