#pragma once
// Another plugin's table of functions, as a feature plugin calls it: a slot is called only
// when the table's size covers it and the slot is set, so that an older or partial table
// never sends the game's thread to a null or foreign address.
#include <cstddef>

#include "trevn/trevn_overlay.h"

namespace trevn::kit {

// Whether `table` is there, its size word covers `slot` and the slot is set.
template <typename Table, typename Fn>
bool has_slot(const Table* table, Fn Table::*slot) {
    if (table == nullptr) return false;
    const auto* base = reinterpret_cast<const unsigned char*>(table);
    const auto* field = reinterpret_cast<const unsigned char*>(&(table->*slot));
    const auto end = static_cast<std::size_t>(field - base) + sizeof(Fn);
    return table->size >= end && table->*slot != nullptr;
}

// The overlay's panel table when it gives every slot a window uses (create_panel, set_rows,
// set_callback, set_open, is_open); else null. The language slot may be missing.
inline const TrevnOverlayPanelApi* usable_panel_table(const TrevnOverlayPanelApi* table) {
    using Api = TrevnOverlayPanelApi;
    const bool usable = has_slot(table, &Api::create_panel) && has_slot(table, &Api::set_rows) &&
                        has_slot(table, &Api::set_callback) && has_slot(table, &Api::set_open) &&
                        has_slot(table, &Api::is_open);
    return usable ? table : nullptr;
}

// The overlay's language code, "en" when the slot is missing or answers null.
inline const char* panel_language_code(const TrevnOverlayPanelApi* table) {
    const char* code =
        has_slot(table, &TrevnOverlayPanelApi::language) ? table->language() : nullptr;
    return code != nullptr ? code : "en";
}

}  // namespace trevn::kit
