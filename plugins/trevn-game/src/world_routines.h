#pragma once
// Routines the world reads share: a country by its tag and a province by its id in game
// memory, placeholder rulers, the game's own answers for a modifier value or what lies under
// a point (called under a guard), constants returned by the game's virtual functions, and the
// vectors the game's allocator filled. Main thread only, behind the read gate, except
// read_memory.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "trevn/trevn_game.h"
#include "world_layout.h"

namespace trevn_game {

// The country of a tag (three characters 0-9, A-Z, a-z, any case): 1 for a malformed tag, 11
// for none, 10 when the game's tables disagree or fault. Also gives the country's tag value.
TrevnResult find_country(const WorldLayout& layout, std::string_view tag, uint64_t& country,
                         uint64_t& tag_value);

// The entry of a province: 11 for id 0 (the game's dummy), a negative id or one past the
// entries; 10 on a fault or an entry that holds another id.
TrevnResult province_entry(const WorldLayout& layout, int32_t id, uint64_t& entry);

// The element count of a vector in a game object; false on a fault or an end before the begin.
bool vector_length(uint64_t object, uint32_t begin, uint32_t end, uint32_t shift, uint64_t& count);

// The country's ruler, heir or consort (kind 0-2): 11 when the slot is null or holds the
// game's placeholder, which is compared by address and never read.
TrevnResult monarch_of_kind(const WorldLayout& layout, uint64_t country, uint32_t kind,
                            uint64_t& monarch);

// The game's value of a modifier in a modifier object, through its own function.
TrevnResult modifier_value(const WorldLayout& layout, uint64_t modifiers, int32_t id, int32_t& out);

// The session's graphical map, checked by its class: 10 when anything on the way is off.
TrevnResult graphical_map(const WorldLayout& layout, uint64_t& map);

// An array the root points to (its pointer at data_at) with its int32 count (at count_at):
// 10 on a fault, a null root, a count below zero or above cap, or a count without an array.
TrevnResult root_array(const WorldLayout& layout, uint32_t data_at, uint32_t count_at, int32_t cap,
                       uint64_t& data, int32_t& count);

// A pending entry by its identity: 11 when no entry of the root matches it.
struct PendingEntryKey {
    int32_t id = 0;
    uint64_t event = 0;
    uint64_t scope = 0;
};
TrevnResult find_pending_entry(const WorldLayout& layout, const PendingEntryKey& key,
                               uint64_t& entry);
// The root's pending entries: where their array begins and how many it holds (at most 4,096).
TrevnResult pending_entry_array(const WorldLayout& layout, uint64_t& entries, int32_t& count);
// The identity of the pending entry at `at`; false on a fault.
bool read_pending_key(const WorldLayout& layout, uint64_t at, PendingEntryKey& key);

// The province under a point of the window's client area (0 when none); 2 without the game's
// function.
TrevnResult province_at(const WorldLayout& layout, int32_t x, int32_t y, int32_t& province);
// The army or fleet under a point: 11 for nothing or another kind of object.
TrevnResult unit_at(const WorldLayout& layout, int32_t x, int32_t y, TrevnGameUnitRef& unit);

// The constant a virtual function of the object returns when its code is `xor eax, eax; ret`
// or `mov eax, imm32; ret` inside the game image; false for any other code (never called).
bool code_constant(const WorldLayout& layout, uint64_t object, uint32_t slot, uint64_t& out);

// A vector the game filled with its own allocator: freed by the game's deallocation and
// emptied, or left as it is when its block does not look like the game's.
struct GameVector {
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t capacity_end = 0;
};
void free_game_vector(const WorldLayout& layout, GameVector& vector);

// Reads the process's own memory without raising a fault (for the crash notes); true only
// when every byte was read.
bool read_memory(uint64_t source, void* destination, size_t bytes);

// The game functions the world reads call. A function that faulted may have left the game's
// state half-changed: its first fault is logged once at warning and the operation that
// calls it answers 10 from then on, without calling it again.
struct WorldCalls {
    std::atomic<bool> province_from_point{false};
    std::atomic<bool> selectable_at_point{false};
    std::atomic<bool> modifier_value{false};
    std::atomic<bool> deallocation{false};
    std::atomic<bool> exploration_regions{false};
    std::atomic<bool> camera_pan{false};
};

// The game's exploration_regions(country, navy, coast, sea): fills the two vectors with the
// game's allocator. False when the call faulted (or faulted before): the vectors may then be
// half built and are left to leak rather than handed to the game's deallocation.
bool call_exploration_regions(const WorldLayout& layout, uint64_t country, uint64_t navy,
                              GameVector& coast, GameVector& sea);

}  // namespace trevn_game
