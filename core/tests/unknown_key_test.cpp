/*
 * Checks the edit distance between two keys and that a table holding nothing but allowed keys
 * yields no unknown key.
 */
#include "core/formats/unknown_key.h"

#include <gtest/gtest.h>

namespace {

TEST(UnknownKey, EditDistanceOverBytes) {
    const struct {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {
        {"", "", 0},
        {"", "abc", 3},
        {"abc", "", 3},
        {"name", "name", 0},
        {"name", "Name", 1},
        {"descripton", "description", 1},
        {"defualt", "default", 2},
        {"kitten", "sitting", 3},
        {"api", "xyz", 3},
    };
    // A swap of neighbours costs two edits, as in "defualt" to "default", and a change of case
    // costs one.
    for (const auto& c : cases) {
        EXPECT_EQ(trevn::edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(trevn::edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(UnknownKey, AllKnownKeysGiveNothing) {
    const toml::table table = toml::parse("b = 1\na = 2\n");
    const std::string_view allowed[] = {"a", "b", "c"};
    EXPECT_FALSE(trevn::find_unknown_key(table, allowed).has_value());
}

}  // namespace
