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

}  // namespace overlay
