#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trevn {

// A PE32+ image's signature, file header and optional header with its 16 data directories.
inline constexpr std::size_t kNtHeadersSize = 264;

// Little-endian loads from unaligned bytes (PE fields and values read out of the image).
inline std::uint16_t load_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t load_u64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(load_u32(p)) |
           (static_cast<std::uint64_t>(load_u32(p + 4)) << 32);
}
// A little-endian unsigned number of 1 to 8 bytes.
inline std::uint64_t load_le(const std::uint8_t* p, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | p[i];
    return value;
}

}  // namespace trevn
