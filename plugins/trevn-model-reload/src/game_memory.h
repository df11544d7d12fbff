#pragma once
// The reload's game access on the game's own memory and functions, at the places the
// plugin's symbols give for the running build. Every read, write and call runs under a guard
// that catches access violations only: a stale pointer costs one operation its result, while
// any other exception in the game's code (a stack overflow, a corrupted heap, a failed
// security check, a C++ throw) goes on to the crash handler instead of leaving the game to
// run on damaged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game_access.h"
#include "game_symbols.h"

namespace model_reload {

// Copies n bytes from or to a game address; false for a null address or an access violation.
bool read_guarded(std::uint64_t address, void* destination, std::size_t n);
bool write_guarded(std::uint64_t address, const void* source, std::size_t n);

// Calls one game function; true when it returned, false when an access violation left it.
bool call_guarded(std::uint64_t function, std::uint64_t a, std::uint64_t b, std::uint64_t c);
bool call_guarded(std::uint64_t function, std::uint64_t a);
bool call_guarded_index(std::uint64_t function, std::uint64_t object, std::uint32_t index);
// province_graphics_clear(record), then create_province_sprites(record, null, map, true),
// under one guard.
bool call_guarded_clear(std::uint64_t clear, std::uint64_t sprites, std::uint64_t record,
                        std::uint64_t map);

// The bounds that keep a walk over damaged game memory short.
inline constexpr std::uint32_t kMaxBuckets = 0x400000;
inline constexpr std::uint32_t kMaxNodes = 0x100000;
inline constexpr std::uint64_t kMaxStringSize = 4096;
inline constexpr std::uint64_t kMaxAnimationBytes = 0x40000;  // 4096 entries of 64 bytes
inline constexpr std::uint64_t kMaxConsoleAnswer = 0x100000;
inline constexpr std::int32_t kMaxProvinces = 0x10000;
inline constexpr std::uint32_t kMaxUnitSlots = 64;
inline constexpr std::uint64_t kMaxListEntries = 0x10000;

// The game's layouts (the same in every known build).
namespace layout {
inline constexpr std::uint64_t kStringSize = 32;
inline constexpr std::uint64_t kStringLength = 16;
inline constexpr std::uint64_t kStringCapacity = 24;
inline constexpr std::uint64_t kStringInline = 16;  // capacities below it keep the text inline
inline constexpr std::uint64_t kTokenId = 0x8;
inline constexpr std::uint64_t kKey = 0x10;
inline constexpr std::uint64_t kScale = 0x30;
inline constexpr std::uint64_t kCullSq = 0x34;
inline constexpr std::uint64_t kFile = 0xA0;
inline constexpr std::uint64_t kAnimationsFirst = 0xC0;
inline constexpr std::uint64_t kAnimationsLast = 0xC8;
inline constexpr std::uint64_t kAnimationEntry = 64;
inline constexpr std::uint64_t kAnimationHash = 0x10;
inline constexpr std::uint64_t kAnimationName = 0x20;
inline constexpr std::uint64_t kNodeNext = 8;
inline constexpr std::uint64_t kConsoleResult = 40;
inline constexpr std::uint64_t kConsoleAnswer = 8;
inline constexpr std::uint64_t kProvinceRecord = 0x1400;
inline constexpr std::uint64_t kEnvoyEntry = 24;
inline constexpr std::uint64_t kEnvoyEntryGraphics = 8;
inline constexpr std::uint64_t kEnvoyRecord = 200;
inline constexpr std::uint64_t kEnvoyProvince = 0x48;
inline constexpr std::uint64_t kEnvoyEntity = 0x50;
inline constexpr std::uint64_t kEnvoyOwnerValid = 0x65;
inline constexpr std::uint64_t kTradeGoodsRecord = 144;
inline constexpr std::uint64_t kTradeGoodsType = 0x10;
inline constexpr std::uint64_t kTradeGoodsEntity = 0x78;
inline constexpr std::uint64_t kAmbientEntity = 8;
inline constexpr std::uint64_t kAmbientRemove = 0x10;
}  // namespace layout

class GameMemory : public Game {
public:
    explicit GameMemory(const GameSymbols& symbols) : symbols_(symbols) {}

    bool mesh_types(std::vector<MeshType>& out) override;
    bool set_scale(std::uint64_t handle, float scale) override;
    bool set_cull_distance(std::uint64_t handle, float squared_distance) override;
    bool set_file(std::uint64_t handle, std::string_view file) override;
    bool set_animation_file(std::uint64_t handle, std::uint64_t index,
                            std::string_view name) override;
    bool reload_mesh_type(std::uint64_t handle) override;
    ConsoleAnswer& run_console(ConsoleAnswer& out, const std::vector<std::string>& tokens) override;
    MapObjectCounts& recreate_map_objects(MapObjectCounts& out) override;

private:
    bool assign_text(std::uint64_t string, std::string_view text);
    bool recreate_envoys(std::uint64_t provinces, std::int32_t count, MapObjectCounts& out);
    bool recreate_trade_goods(std::uint64_t map, MapObjectCounts& out);
    bool remove_ambient_objects(std::uint64_t map, MapObjectCounts& out);

    GameSymbols symbols_;
};

}  // namespace model_reload
