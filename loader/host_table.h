#pragma once
// The host table, TrevnHost: the one C interface through which plugins reach the loader.
// Every operation checks its handle and arguments, reaches the plugin's declarations through
// the handle, answers a TrevnResult and logs a refusal under the plugin's (or module's) id;
// no exception ever leaves an operation.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "loader/changes/change_registry.h"
#include "loader/plugin_handle.h"
#include "loader/services.h"
#include "trevn/trevn.h"

namespace trevn {

struct LoaderLog;

// Fills the table once: size 248, interface version 2, the loader's version, the game info
// and the 28 operations.
void init_host_table(TrevnHost& table, const TrevnGameInfo* game);

// A registry status as a TrevnResult: 0 to 8 keep their number, 9 is "not found" (11),
// anything else "internal error" (10).
TrevnResult result_from_change_status(ChangeStatus status);

// The text of a result, "unknown" for a value outside the table.
const char* host_result_name(TrevnResult result);

// The common end of every change operation: stores the change id (or 0) in the plugin's
// cell, logs a refusal as operation + " " + label + " refused: " + the result's text.
TrevnResult report_change_result(const TrevnPlugin* handle, std::string_view operation,
                                 const std::string& label, ChangeStatus status, uint64_t id,
                                 uint64_t* change_cell);

// A name or text that a plugin passes, copied under the guard, so that a bad pointer is a
// refusal instead of a fault inside the loader: nothing for null, for a text that cannot be
// read and for one longer than the limit (names, ids, event names: kMaxNameBytes; free texts such
// as log lines: kMaxTextBytes). Every interface the loader offers plugins reads their texts
// through it.
inline constexpr size_t kMaxNameBytes = 4096;
inline constexpr size_t kMaxTextBytes = 1 << 20;
std::optional<std::string> plugin_text(const char* text, size_t limit = kMaxNameBytes);

// The symbol's name (with " (absent on this game build)" when it is), or
// "symbol <id> (not declared)".
std::string symbol_label(const TrevnPlugin* handle, TrevnSymbol symbol);
// The address as 16 upper-case hexadecimal digits.
std::string address_label(const void* address);

// A line of the loader's log under the handle's id.
void plugin_log(const TrevnPlugin* handle, TrevnLogLevel level, std::string_view text);

// The first exception an operation of the plugin interface caught, logged once per process;
// later ones are not logged. When a subscriber threw it (`subscriber` not null), the line
// names the subscriber and the event, since it kept the subscribers after it from being
// called. Shared with the loader's services.
void log_api_failure_once(bool out_of_memory, const SubscriberFailure* subscriber = nullptr);
// The same with the once-flag and the log given. A line the log's lock keeps out (the lock held
// this moment) leaves the flag clear, so that a later failure writes it.
void log_api_failure_once(std::atomic<bool>& logged, LoaderLog& log, bool out_of_memory,
                          const SubscriberFailure* subscriber);

// Runs the body of an operation; an exception of the loader's code, or of a subscriber that a
// publish called, becomes the operation's failure answer: `on_memory` for an allocation
// failure, `on_other` for any other one.
template <class T, class Body>
T api_guarded(T on_memory, T on_other, Body body) noexcept {
    try {
        return body();
    } catch (const SubscriberFailure& subscriber) {
        log_api_failure_once(subscriber.out_of_memory(), &subscriber);
        return subscriber.out_of_memory() ? on_memory : on_other;
    } catch (const std::bad_alloc&) {
        log_api_failure_once(true);
        return on_memory;
    } catch (...) {
        log_api_failure_once(false);
        return on_other;
    }
}

}  // namespace trevn
