#pragma once
// FNV-1a, 64 bits: the keys of messages, map modes and similar tables, where a key must be
// cheap to compute on the game's thread and the same on every run.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trevn::kit {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// A hash fed piece by piece; numbers go in as little-endian bytes.
struct Fnv1a64 {
    std::uint64_t value = kFnvOffsetBasis;

    constexpr void add(std::string_view bytes) noexcept {
        for (const char c : bytes) add_byte(static_cast<unsigned char>(c));
    }
    constexpr void add_u32(std::uint32_t number) noexcept { add_le(number, 4); }
    constexpr void add_u64(std::uint64_t number) noexcept { add_le(number, 8); }

private:
    constexpr void add_byte(unsigned char byte) noexcept {
        value ^= byte;
        value *= kFnvPrime;
    }
    constexpr void add_le(std::uint64_t number, int bytes) noexcept {
        for (int i = 0; i < bytes; ++i) add_byte(static_cast<unsigned char>(number >> (8 * i)));
    }
};

constexpr std::uint64_t fnv1a64(std::string_view bytes) noexcept {
    Fnv1a64 hash;
    hash.add(bytes);
    return hash.value;
}

// For hash maps keyed by a 64-bit key that is itself a hash of texts: FNV-1a over its bytes.
struct Fnv1aKeyHash {
    std::size_t operator()(std::uint64_t key) const noexcept {
        Fnv1a64 hash;
        hash.add_u64(key);
        return static_cast<std::size_t>(hash.value);
    }
};

}  // namespace trevn::kit
