#pragma once
// trevn-overlay.panel: the table other plugins call to show windows of rows in the game.
#include <cstdint>

#include "trevn/trevn_overlay.h"

namespace overlay {

// Titles and rows follow the rules of the plugin kit (plugins/common/panel_rows.h): texts
// are measured up to one byte past 4096, so an unterminated text is refused instead of read
// on.

// The table registered as trevn-overlay.panel version 1.
const TrevnOverlayPanelApi& panel_api();

// For the in-game tests of the windows' places, which make the order in which windows get their
// rows certain: while set, a set_rows call it answers true for changes nothing and answers 0, as
// if the plugin had not made it yet. It is asked on the caller's thread before anything else,
// with no lock of the overlay held, so that it may call set_rows itself later.
using RowsHeldBack = bool (*)(const TrevnOverlayPanel* panel, const void* rows, std::uint32_t count,
                              std::uint32_t stride);
void hold_rows_back(RowsHeldBack held);

}  // namespace overlay
