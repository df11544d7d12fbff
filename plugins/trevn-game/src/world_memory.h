#pragma once
// Guarded reads of the game's objects for the world reads: every byte comes through one copy
// that an access violation turns into a failed read, and every walk over the game's strings,
// lists and hash maps has a fixed cap, so a torn structure answers 10 and the game runs on.
// Nothing here writes game memory, calls game code, logs or throws (but std::bad_alloc).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trevn/trevn.h"
#include "world_layout.h"

namespace trevn_game {

inline constexpr uint64_t kGameStringCap = 65536;
inline constexpr uint32_t kListCap = 100000;
inline constexpr uint64_t kHashNodeCap = 65536;

// Copies bytes from a game address; false when the copy raised an access violation.
bool guarded_copy(const void* source, void* destination, size_t bytes);

// A value of type T at a game address; false on a fault.
template <class T>
bool read_value(uintptr_t address, T& out) {
    return guarded_copy(reinterpret_cast<const void*>(address), &out, sizeof out);
}

// The game's string at an address (32 bytes: inline text below capacity 16, else a pointer;
// size at 16, capacity at 24), byte for byte. False on a fault, a size above the capacity
// or above 65,536 bytes.
bool read_game_string(uint64_t address, std::string& out);

// The four bytes handed to plugins for an 8-byte tag value: its letters up to the first zero,
// at most three, the rest zero; zero when the value's valid byte is zero.
uint32_t tag_text(uint64_t tag, const WorldLayout& layout);

// The tag texts of a vector of 8-byte tag values in a game object (its begin pointer at
// begin_at, its end pointer at end_at); false on a fault, an end before the begin, a length
// that is not whole tags or above max_bytes.
bool read_tag_vector(const WorldLayout& layout, uint64_t object, uint32_t begin_at, uint32_t end_at,
                     uint64_t max_bytes, std::vector<uint32_t>& tags);

// The non-null objects of a counted list, in order; false on a fault, a claimed count above
// 100,000 or more than 100,000 nodes walked (null-object nodes count).
bool collect_list(const WorldLayout& layout, uint64_t list, std::vector<uint64_t>& objects);

// The nodes of a hash map's circular node list (head: the place of its sentinel pointer, the
// count 8 bytes after it); true only when the list closes on the sentinel after exactly the
// count, which must not exceed the limit.
bool collect_hash_nodes(uint64_t head, uint64_t limit, std::vector<uint64_t>& nodes);

// The key string at key_offset behind the pointer stored at pointer_place, as UTF-8: 10 on a
// fault or a bad string, 11 for a null pointer or an empty key.
TrevnResult object_key(uint64_t pointer_place, uint32_t key_offset, std::string& out);
// The same two pointers away: the pointer at pointer_place, then the one at link_offset in it.
TrevnResult linked_object_key(uint64_t pointer_place, uint32_t link_offset, uint32_t key_offset,
                              std::string& out);

}  // namespace trevn_game
