#pragma once
// trevn-overlay.panel: the table other plugins call to show windows of rows in the game.
#include <cstdint>

#include "trevn/trevn_overlay.h"

namespace overlay {

// The longest text the service takes, in bytes; texts are measured up to one byte more, so
// an unterminated text is refused instead of read on.
inline constexpr std::size_t kMaxPanelText = TREVN_PANEL_MAX_TEXT;
inline constexpr std::uint32_t kMaxPanelRows = TREVN_PANEL_MAX_ROWS;

// The table registered as trevn-overlay.panel version 1.
const TrevnOverlayPanelApi& panel_api();

}  // namespace overlay
