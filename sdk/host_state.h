#pragma once
// The host table and the plugin's own handle, kept by trevn_plugin_load for the life of the
// process and read afterwards from any thread.
#include <string_view>

#include "trevn/trevn.h"

namespace trevn {

// Null until trevn_plugin_load accepted a table.
const TrevnHost* kept_table() noexcept;
TrevnPlugin* own_handle() noexcept;
void keep_host(const TrevnHost* table, TrevnPlugin* self) noexcept;
// Back to the state before trevn_plugin_load, for the SDK's own tests.
void forget_host() noexcept;

// A C text the host handed over, or "" for a null pointer.
inline std::string_view text_or_empty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace trevn
