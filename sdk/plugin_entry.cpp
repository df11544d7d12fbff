// The body of trevn_plugin_load, the result texts and checks, the host handle and its log.
#include <iterator>

#include "sdk/host_state.h"
#include "trevn/trevn.hpp"

namespace trevn {
namespace {

// The interface version this SDK speaks, and the smallest table that holds every slot up to
// publish (the loader's own table is 248 bytes).
constexpr uint32_t kInterfaceVersion = 2;
// Only a lower bound: slots past this size may be absent, so code that uses one has to compare the
// table's size first, as Host::module does.
constexpr uint32_t kSmallestTable = 240;

// The version must match exactly while the size is only a minimum, so a table that has grown at
// its end still passes: 248 bytes is accepted, 232 is not. The null test has to stay first.
bool usable_table(const TrevnHost* host) {
    return host != nullptr && host->api_version == kInterfaceVersion &&
           host->size >= kSmallestTable;
}

}  // namespace

// The code is the index into the names, so their order is part of the interface: a name inserted
// in the middle would shift the text of every later code. With 16 names, 15 is the last known
// code; 16 and negative codes give "unknown result".
const char* result_name(int code) noexcept {
    static const char* const kNames[] = {
        "ok",
        "invalid argument",
        "not declared in symbols.toml or settings.toml",
        "wrong kind of symbol or setting",
        "conflict with another change",
        "unsafe site",
        "bytes mismatch",
        "out of memory",
        "wrong phase",
        "unsupported",
        "internal error",
        "not found",
        "already exists",
        "suspended in this session",
        "over the limit",
        "turned off by the player",
    };
    if (code < 0 || code >= static_cast<int>(std::size(kNames))) return "unknown result";
    return kNames[code];
}

void check(TrevnResult result, const char* operation, std::string_view name) {
    if (result == TREVN_OK) return;
    const char* text = result_name(result);
    if (name.empty()) throw Error(result, trevn::format("{}: {}", operation, text));
    throw Error(result, trevn::format("{} {}: {}", operation, name, text));
}

TrevnResult load_plugin(const TrevnHost* host, TrevnPlugin* self) noexcept {
    if (!usable_table(host)) return TREVN_ERROR_UNSUPPORTED;
    // Kept before create_plugin so that the plugin's constructor and load() can already reach
    // Host::table(), and so that log_load_failure finds a table. It stays kept when loading fails.
    keep_host(host, self);
    try {
        Plugin* plugin = create_plugin();  // never deleted, also when load() fails
        Host own{};
        plugin->load(own);
        return TREVN_OK;
    } catch (const Error& error) {
        log_load_failure(error.what());
        // An Error carrying TREVN_OK would otherwise report a failed load as a success.
        return error.code != TREVN_OK ? error.code : TREVN_ERROR_INTERNAL;
    } catch (const std::exception& error) {
        log_load_failure(error.what());
    } catch (...) {
        log_load_failure("an unknown exception");
    }
    return TREVN_ERROR_INTERNAL;
}

void log_load_failure(const char* text) noexcept {
    const TrevnHost* table = kept_table();
    if (table == nullptr) return;
    try {
        std::string line = trevn::format("load() failed: {}", text);
        table->log(own_handle(), TREVN_LOG_ERROR, line.c_str());
    } catch (...) {
        // Formatting can itself throw, for instance when memory runs out; this fixed text needs no
        // allocation, which keeps the noexcept promise.
        table->log(own_handle(), TREVN_LOG_ERROR, "load() failed");
    }
}

const TrevnHost& Host::table() {
    const TrevnHost* table = kept_table();
    if (table == nullptr)
        throw Error(TREVN_ERROR_WRONG_PHASE, "trevn::Host used before trevn_plugin_load");
    return *table;
}

TrevnPlugin* Host::handle() const noexcept {
    return self != nullptr ? self : own_handle();
}

// Without a table the line is dropped, since throwing as table() does would end the process here.
void Host::write_log(TrevnLogLevel level, const char* text) const noexcept {
    const TrevnHost* table = kept_table();
    if (table != nullptr) table->log(handle(), level, text);
}

}  // namespace trevn
