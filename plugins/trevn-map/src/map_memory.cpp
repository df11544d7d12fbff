/*
 * Copies game memory through one guarded call and builds the two readings the plugin needs on it,
 * the session's current mode and the map's province count. Both follow pointers one step at a time
 * and give up at the first read that fails.
 */
#include "map_memory.h"

#include <cstring>

#include "core/base/guarded_call.h"

namespace trevn_map {
namespace {

constexpr int32_t kMostProvinces = 100000;

struct MemoryCopy {
    uintptr_t address;
    void* out;
    size_t size;
};

// Has the plain function shape that call_guarded takes, so the arguments travel in a MemoryCopy.
void copy_game_bytes(void* argument) {
    const auto* copy = static_cast<const MemoryCopy*>(argument);
    std::memcpy(copy->out, reinterpret_cast<const void*>(copy->address), copy->size);
}

}  // namespace

// A copy that faults part way may leave some bytes in `out`; use it only after true.
bool read_game_memory(uintptr_t address, void* out, size_t size) noexcept {
    if (address == 0) return false;
    MemoryCopy copy{address, out, size};
    return trevn::call_guarded(&copy_game_bytes, &copy, nullptr);
}

std::optional<CurrentMode> read_current_mode(const GamePlaces& places) noexcept {
    uintptr_t root = 0;
    if (!read_game_value(places.root_pointer, root) || root == 0) return std::nullopt;
    CurrentMode current;
    if (!read_game_value(root + places.session_offset, current.session) || current.session == 0) {
        return std::nullopt;
    }
    if (!read_game_value(current.session + places.map_mode_offset, current.mode)) {
        return std::nullopt;
    }
    return current;
}

int32_t map_province_count(const GamePlaces& places) noexcept {
    uintptr_t map = 0;
    if (!read_game_value(places.map_pointer, map) || map == 0) return 0;
    uint64_t range[2] = {};  // begin, end
    if (!read_game_memory(map + places.map_provinces, range, sizeof range)) return 0;
    if (range[1] < range[0]) return 0;
    // Exact for whole records: the magic is the inverse of the record size's odd factor.
    const uint64_t count = ((range[1] - range[0]) >> places.province_shift) * places.province_magic;
    // Compared as 64 bits, before the narrowing. A range that is no whole number of records gives
    // a product far above the bound, hence 0.
    return count > static_cast<uint64_t>(kMostProvinces) ? 0 : static_cast<int32_t>(count);
}

}  // namespace trevn_map
