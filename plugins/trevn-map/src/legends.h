#pragma once
// Legends of map modes: up to 32 entries of a colour and a label, kept in the mode's record
// for the life of the process and shown in a window of the overlay while the mode is on the
// map.
#include <cstdint>
#include <string>
#include <vector>

#include "mode_registry.h"
#include "trevn/trevn_map.h"

namespace trevn_map {

// The checked entries, or the reason they are refused.
struct CheckedLegend {
    std::vector<LegendEntry> entries;
    std::string reason;  // empty when accepted
};
CheckedLegend check_legend(const TrevnMapLegendEntry* entries, uint32_t count, uint32_t entry_size);

// Slot 7 of trevn-map.modes.
TrevnResult set_legend(TrevnMapMode* mode, const TrevnMapLegendEntry* entries, uint32_t count,
                       uint32_t entry_size);

// "#RRGGBB" of a colour's low 24 bits, upper case.
std::string hex_colour_text(uint32_t colour);

// The frame step's part, on the game's main thread with the overlay's panel service present:
// a legend changed since it was last drawn becomes the rows of the mode's window (made at the
// first need, titled with the mode's label). Answers whether the rows were set anew.
bool sync_legend_window(ModeRecord& record);

}  // namespace trevn_map
