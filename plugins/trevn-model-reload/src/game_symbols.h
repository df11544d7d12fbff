#pragma once
// The game's addresses and offsets the model reload works with, read once at the plugin's
// load from its symbols.toml (absolute addresses for q fields, offsets and counts for d
// fields). Named after the symbol or value each comes from.
#include <cstdint>

namespace model_reload {

struct GameSymbols {
    std::uint64_t graphics = 0;      // the game's pointer to its graphics object
    std::uint32_t bucket_count = 0;  // offset of the 3D-type table's u32 bucket count
    std::uint32_t buckets = 0;       // offset of the pointer to its bucket heads
    std::uint32_t type_id = 0;       // the token id of pdxmesh types
    std::uint64_t mesh_type_vtable = 0;
    std::uint64_t mesh_type_reload = 0;  // void(type)
    std::uint64_t string_assign = 0;     // void*(text, chars, count)
    std::uint64_t manager = 0;           // the game's pointer to its console manager
    std::uint64_t console_dispatch = 0;  // void*(manager, result, tokens)
    std::uint64_t string_free = 0;       // void(text)
    std::uint64_t game_state = 0;        // the game's pointer to its game state
    std::uint32_t graphics_owner = 0;    // offsets along game state -> graphical map
    std::uint32_t application = 0;
    std::uint32_t map = 0;
    std::uint32_t provinces = 0;                // offset of the province graphics array in the map
    std::uint32_t province_count = 0;           // offset of its s32 count
    std::uint32_t units = 0;                    // offset of a province graphics record's unit slots
    std::uint32_t unit_slots = 0;               // how many unit slots a record has
    std::uint64_t province_graphics_clear = 0;  // void(province graphics)
    std::uint64_t create_province_sprites = 0;  // void(province graphics, province, map, bool)
    std::uint32_t envoy_graphics = 0;           // offset of a record's envoy list
    std::uint32_t envoys = 0;                   // offset of an envoy graphics object's envoy array
    std::uint64_t envoy_recreate = 0;           // void(envoy graphics, u32 index)
    std::uint32_t trade_routes = 0;             // offset of the map's trade route pointers
    std::uint32_t trade_goods = 0;              // offset of a trade route's goods array
    std::uint64_t trade_goods_recreate = 0;     // void(trade route, u32 index)
    std::uint32_t ambient_objects = 0;          // offset of the map's visible ambient objects
};

}  // namespace model_reload
