#include "plugins/common/fnv1a.h"

#include <gtest/gtest.h>

namespace trevn::kit {
namespace {

// The published FNV-1a 64 test vectors, and numbers fed as little-endian bytes.
TEST(Fnv1a, KnownValues) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);

    Fnv1a64 numbers;
    numbers.add_u32(0x64636261);             // "abcd"
    numbers.add_u64(0x6c6b6a6968676665ull);  // "efghijkl"
    EXPECT_EQ(numbers.value, fnv1a64("abcdefghijkl"));
    static_assert(fnv1a64("a") == 0xaf63dc4c8601ec8cull, "usable at compile time");
}

}  // namespace
}  // namespace trevn::kit
