// The guard around the plugin's callbacks: an exception is logged once per callback and goes
// no further, so that it never unwinds through the loader.
#include "sdk/host_state.h"
#include "trevn/trevn.hpp"

namespace trevn {

void report_callback_exception(std::atomic<bool>& logged, const char* kind, std::string_view name,
                               const char* what) noexcept {
    if (logged.exchange(true)) return;
    const TrevnHost* table = kept_table();
    if (table == nullptr) return;
    try {
        std::string line = trevn::format(
            "{} {}: the callback threw ({}); the game continues, later exceptions of this "
            "callback are not logged",
            kind, name, what);
        table->log(own_handle(), TREVN_LOG_ERROR, line.c_str());
    } catch (...) {
        table->log(own_handle(), TREVN_LOG_ERROR, "a callback threw; the game continues");
    }
}

}  // namespace trevn
