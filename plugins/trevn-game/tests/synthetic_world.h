#pragma once
// A campaign built in the test process for the world reads: the root and the countries
// database behind their globals, province entries with map parts, countries in the tag
// buckets, game strings and script objects with keys, and a layout with the offsets of the
// known builds pointing at all of it. Blocks live as long as the world.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "synthetic_game.h"
#include "world_layout.h"

namespace trevn_game::testing {

// The layout with the known builds' offsets, its globals left at zero.
WorldLayout known_world_layout();

// An 8-byte tag value: letters, the country index, the kind byte, the valid byte.
uint64_t tag_value(std::string_view letters, int16_t index, uint8_t kind = 0, uint8_t valid = 1);

// The four bytes the reads hand plugins for a tag: its letters (at most four), the rest zero.
uint32_t tag_bytes(std::string_view letters);

struct SyntheticWorld {
    WorldLayout layout = known_world_layout();
    uintptr_t root_global = 0;
    uintptr_t db_global = 0;
    Block root{0x2500};
    Block db{0x800};
    std::vector<std::unique_ptr<Block>> blocks;
    Block* provinces = nullptr;  // the entries, entry 0 the dummy
    Block* pointers = nullptr;   // the root's vector of pointers to them
    int32_t province_count = 0;
    std::vector<Block*> countries;

    SyntheticWorld();
    SyntheticWorld(const SyntheticWorld&) = delete;
    SyntheticWorld& operator=(const SyntheticWorld&) = delete;

    Block& make(size_t size);
    // Entries 0 to count - 1, each with its own id and a land map part named "Province <id>".
    void make_provinces(int32_t count);
    uint8_t* entry(int32_t id);
    Block& map_part(int32_t id);
    // A country with its tag in the bucket its letters hash to, at the next index.
    Block& add_country(std::string_view tag, uint8_t kind = 0);
    // The bucket a tag's letters hash to.
    uint8_t* bucket_of(std::string_view tag);
    // A game string at an object's offset; inline below capacity 16 unless `capacity` says.
    void put_string(uint8_t* object, size_t offset, std::string_view text, uint64_t capacity = 0);
    // A script object with its key string at key_offset.
    Block& keyed(size_t size, size_t key_offset, std::string_view key);
};

// Turns the world read gate on for this thread: the main thread inside the frame work with a
// session open; off again when destroyed.
class OpenGate {
public:
    OpenGate();
    ~OpenGate();
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;
};

}  // namespace trevn_game::testing
