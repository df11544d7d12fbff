/*
 * Runs parse_benchmark_arm over a table of accepted and refused texts, checking the parsed arm or
 * the exact error, and turns each accepted arm back into text.
 */
#include "loader/benchmark_arm.h"

#include <gtest/gtest.h>

#include <string>

namespace trevn {
namespace {

TEST(BenchmarkArm, ParsesWithAndWithoutFollowedByAPluginId) {
    const std::string expected_form = "expected with:<plugin id> or without:<plugin id>";
    auto not_an_id = [](const std::string& rest) {
        return "'" + rest + "' is not a plugin id ([a-z0-9-]+, at most 64 characters)";
    };
    // plugin_or_error holds the expected plugin id when parses is true and the whole error text
    // otherwise; `with` is not checked for refused rows.
    struct Case {
        std::string text;
        bool parses;
        bool with;
        std::string plugin_or_error;
    };
    // An id of 64 characters passes and one of 65 fails. "with:" gets as far as the id check with
    // an empty id, while "with" lacks the colon and gets the expected-form error.
    const Case cases[] = {
        {"with:trevn-game", true, true, "trevn-game"},
        {"without:abc", true, false, "abc"},
        {"with:" + std::string(64, 'a'), true, true, std::string(64, 'a')},
        {"with:" + std::string(65, 'a'), false, false, not_an_id(std::string(65, 'a'))},
        {"with:", false, false, not_an_id("")},
        {"without:", false, false, not_an_id("")},
        {"with:Trevn", false, false, not_an_id("Trevn")},
        {"without:trevn", false, false, "id 'trevn' is reserved for the loader"},
        {"with:-a", false, false, not_an_id("-a")},
        {"with:a b", false, false, not_an_id("a b")},
        {"", false, false, expected_form},
        {"with", false, false, expected_form},
        {"without", false, false, expected_form},
        {"With:abc", false, false, expected_form},
        {"without-abc", false, false, expected_form},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<BenchmarkArm> arm = parse_benchmark_arm(c.text, error);
        // ASSERT rather than EXPECT: the lines below dereference arm, which must not happen when
        // it is empty.
        ASSERT_EQ(arm.has_value(), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(arm->with, c.with) << c.text;
            EXPECT_EQ(arm->plugin, c.plugin_or_error) << c.text;
            EXPECT_EQ(benchmark_arm_text(*arm), c.text);
        } else {
            EXPECT_EQ(error, c.plugin_or_error) << c.text;
        }
    }
}

}  // namespace
}  // namespace trevn
