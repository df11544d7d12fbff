#pragma once
// The readers of the running wars. A war is named by
// its handle, the address of the game's war object as the root's list of running wars holds
// it; a handle is looked up in that list again before anything is read at it, so a stale or
// made-up handle answers 11 and is never read. Codes as the other readers: 0, 1, 2 (group
// absent), 10 (fault or impossible shape), 11 (nothing there).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trevn/trevn_game.h"
#include "world_layout.h"

namespace trevn_game {

// At most this many running wars are read.
inline constexpr int32_t kWarCap = 4096;

// The running wars' handles in the game's order; on a failure `handles` is left empty.
TrevnResult list_wars(const WorldLayout& layout, std::vector<uint64_t>& handles);
// 0 when the handle is among the running wars, else 11.
TrevnResult check_war(const WorldLayout& layout, uint64_t handle);
TrevnResult read_war(const WorldLayout& layout, uint64_t handle, TrevnGameWar& out);
TrevnResult read_war_name(const WorldLayout& layout, uint64_t handle, std::string& out);
// Side 0 attackers, 1 defenders (above 1: 1); tag texts in the game's order.
TrevnResult read_war_side(const WorldLayout& layout, uint64_t handle, uint32_t side,
                          std::vector<uint32_t>& tags);
// The date of the first history entry after year 1, or the unset date when none is; 2 on
// builds without the war history.
TrevnResult war_start(const WorldLayout& layout, uint64_t handle, int32_t& hours);

// The same reads of a non-null handle the caller has just taken from list_wars, without
// looking it up again: the frame that reads every running war lists them once, not once more
// per read.
TrevnResult read_listed_war(const WorldLayout& layout, uint64_t handle, TrevnGameWar& out);
TrevnResult read_listed_war_name(const WorldLayout& layout, uint64_t handle, std::string& out);
TrevnResult listed_war_start(const WorldLayout& layout, uint64_t handle, int32_t& hours);

}  // namespace trevn_game
