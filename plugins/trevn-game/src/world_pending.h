#pragma once
// The readers of the events that wait for the player's choice and of the game's yearly
// statistics. Codes as the other readers: 0, 1, 2 (group absent), 10 (fault or impossible
// shape), 11 (no such entry or series node).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trevn/trevn_game.h"
#include "world_layout.h"
#include "world_routines.h"

namespace trevn_game {

bool operator==(const PendingEntryKey& a, const PendingEntryKey& b);

// Every pending entry of the root, in the game's order.
TrevnResult list_pending_entries(const WorldLayout& layout, std::vector<PendingEntryKey>& out);
// The record of an entry, the auto-select date's session left at 0. The country is the
// scope's valid override, else its country, else its province's owner, else none.
TrevnResult read_pending_event(const WorldLayout& layout, const PendingEntryKey& key,
                               TrevnGamePendingEvent& out);
// which: 0 the event's debug key, 1 its title key.
TrevnResult read_pending_event_text(const WorldLayout& layout, const PendingEntryKey& key,
                                    uint32_t which, std::string& out);
// Series 0 income, 1 score, 2 nation size, 3 inflation of a country (three letters or digits,
// any case): 8-byte points, the year in the low half and the value in the high half.
TrevnResult read_statistics(const WorldLayout& layout, std::string_view tag, uint32_t series,
                            std::vector<uint64_t>& points);

}  // namespace trevn_game
